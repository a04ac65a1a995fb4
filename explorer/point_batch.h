// The batch point evaluator: many pixels at once, each result bit-identical
// to point() for the same column, row, view and style_type. The renderers
// hand it whole lists of pixels so that vector lanes stay busy: a lane that
// finishes takes the next pixel of the list.
#pragma once

#include <cstdint>

// The ways of evaluating a batch. Every one gives the same results; they
// differ only in speed. scalar calls point() pixel by pixel; generic is the
// 2-lane path of every target, written in portable vector types.
enum class point_path : std::int16_t { scalar = 0, sse2 = 1, avx2 = 2, generic = 3 };

[[nodiscard]] bool point_path_available(point_path path);
// scalar and generic always; sse2 on every x86-64 processor; avx2 where the
// processor has it.

[[nodiscard]] point_path best_point_path();
// On x86-64 avx2 where available, else sse2; elsewhere generic. The path in
// use at start.

[[nodiscard]] bool set_point_path(point_path path);
// Makes every later batch use `path` (tests and benchmarks force each path in
// turn). Returns false, changing nothing, when the path is not available.

[[nodiscard]] point_path current_point_path();

void point_batch(const std::int16_t* cols, const std::int16_t* rows, int count, double top_x,
                 double top_y, double bot_x, double bot_y, std::int16_t* results);
// results[i] = point(cols[i], rows[i], top_x, top_y, bot_x, bot_y) for
// i = 0 .. count - 1. Nothing is allocated; count may be 0.

void point_run(std::int16_t first_col, std::int16_t col_step, std::int16_t row, int count,
               double top_x, double top_y, double bot_x, double bot_y, std::int16_t* results);
// One row, evenly spaced columns: results[i] is the value of column
// first_col + i * col_step (wrapped to 16 bits) on `row`.

void point_rows(std::int16_t first_col, std::int16_t col_step, int count, std::int16_t first_row,
                std::int16_t row_step, int rows, double top_x, double top_y, double bot_x,
                double bot_y, std::int16_t* results);
// Several such runs in one batch, so that lanes freed near the end of one
// row go on with the next: results[r * count + i] is the value of column
// first_col + i * col_step on row first_row + r * row_step (both wrapped to
// 16 bits), for r = 0 .. rows - 1.

void point_poster_row(int first_col, int count, int row, int x_max, int y_max, double top_x,
                      double top_y, double bot_x, double bot_y, std::int16_t* results);
// A row of a poster, a picture larger than any screen: results[i] is the
// value of column first_col + i on `row` with point()'s arithmetic, x_max
// and y_max (up to 65534) taking the places of XMAX and YMAX. Where all of
// them fit 16 bits it is point(); the scalar path hands it to the generic
// one.
