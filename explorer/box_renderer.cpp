// The box renderer: a grid of 6x6 blocks, 5 pixels apart, of which only the
// corners are evaluated. A block whose four corners agree is filled in one
// call; the others are drawn pixel by pixel as the row renderer draws them.
// The worker pool evaluates ahead, in the order the bands are drawn: a row
// of corners, then the band above it (its detailed blocks, once both of its
// corner rows are known), then the next row of corners.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>

#include "gravik.h"
#include "point_batch.h"
#include "pool.h"
#include "velmo.h"

namespace {

// One slot per box column of the widest region (a box every 5 columns of
// the widest screen) plus the right corner of the last box.
constexpr int slots = grv_max_width / 5 + 1;
static_assert(slots == 257);

// The box columns of a band, left to right, and their number. Every band
// uses the same list. A box that would pass XMAX moves to XMAX - 5 and is
// the last, so the list ends even when max_col lies beyond the screen.
// A box whose slot pair would not fit the store ends the list: that happens
// only for regions wider than the widest screen, which no caller passes.
int box_columns(std::int16_t min_col, std::int16_t max_col, std::array<std::int16_t, slots>& cols)
{
    int count = 0;
    for (int col = min_col; col < max_col; col += 5) {
        bool last = false;
        if (col + 5 > XMAX) {
            col = XMAX - 5;
            last = true;
        }
        const int j = (col - min_col) / 5;
        if (j < 0 || j + 1 >= slots)
            break;
        cols[static_cast<std::size_t>(count++)] = static_cast<std::int16_t>(col);
        if (last)
            break;
    }
    return count;
}

// A detailed block: 6 by 6 pixels, drawn as the row renderer draws the
// region col .. col + 5, top .. top + 5 at step 1 (a poll before each row,
// stopping at a waiting key, and one row write per row), from values
// evaluated beforehand, its rows `stride` values apart.
constexpr int block_side = 6;

void draw_block(std::int16_t col, std::int16_t top, const std::int16_t* values, int stride)
{
    std::array<std::uint8_t, block_side> line{};
    for (int r = 0; r < block_side; ++r) {
        if (kbd_key_waiting())
            return;
        for (int c = 0; c < block_side; ++c) {
            line[static_cast<std::size_t>(c)] = static_cast<std::uint8_t>(values[r * stride + c]);
        }
        grv_raster_line(col, static_cast<std::int16_t>(col + block_side - 1),
                        static_cast<std::int16_t>(top + r), line.data());
    }
}

// What every band shares: the box columns, and each band's bottom corners,
// each column once. A box's left corner is the right corner of the box
// before it, but for the moved box.
struct box_job {
    double top_x, top_y, bot_x, bot_y;
    std::int16_t min_col, min_row;
    int boxes, h, corner_count;
    std::array<std::int16_t, slots> cols;
    std::array<std::int16_t, 2 * slots> corner_cols;
    std::array<int, slots> left_at, right_at;
};
box_job job{};

// The units of a job, in drawing order: corner row 0 (the region's top
// row, every 5 columns from min_col, without the right-edge change), corner
// row 1, band 0, corner row 2, band 1, ... Band b lies between corner rows
// b and b + 1 and is unit 2b + 2; corner row r > 0 is unit 2r - 1.
[[nodiscard]] constexpr int corner_unit(int row) { return row == 0 ? 0 : 2 * row - 1; }
[[nodiscard]] constexpr int band_unit(int band) { return 2 * band + 2; }

// Corner rows, kept until the bands on both sides of them are evaluated;
// bands, kept until they are drawn (see ahead_window).
constexpr int stored_corner_rows = ahead_window / 2 + 3;
constexpr int stored_bands = ahead_window / 2 + 2;
std::array<std::array<std::int16_t, 2 * slots>, stored_corner_rows> corner_rows{};

// A band as it is drawn: per box, whether it is uniform and its colour
// (compared as 16-bit values, so 0 and 256 differ although both show as
// colour 0), and the band's six rows of values, column `first box's column
// + i` at i, where the detailed blocks lie. Neighbouring detailed blocks
// share a column, evaluated once.
constexpr int grid_width = 5 * slots + 1;
struct band_values {
    std::array<bool, slots> uniform;
    std::array<std::int16_t, slots> fill;
    std::array<std::int16_t, block_side * grid_width> grid;
};
std::array<band_values, stored_bands> bands{};

[[nodiscard]] std::array<std::int16_t, 2 * slots>& corner_row(int row)
{
    return corner_rows[static_cast<std::size_t>(row % stored_corner_rows)];
}

[[nodiscard]] band_values& band(int b) { return bands[static_cast<std::size_t>(b % stored_bands)]; }

void evaluate_corner_row(int row)
{
    // Scratch lists, written before they are read: not cleared first.
    std::array<std::int16_t, 2 * slots> pixel_cols;
    std::array<std::int16_t, 2 * slots> pixel_rows;
    int count = 0;
    if (row == 0) {
        for (int s = 0; s <= job.h; ++s) {
            pixel_cols[static_cast<std::size_t>(count++)] =
                static_cast<std::int16_t>(job.min_col + 5 * s);
        }
    } else {
        for (int i = 0; i < job.corner_count; ++i) {
            pixel_cols[static_cast<std::size_t>(count++)] =
                job.corner_cols[static_cast<std::size_t>(i)];
        }
    }
    std::fill_n(pixel_rows.begin(), count, static_cast<std::int16_t>(job.min_row + 5 * row));
    point_batch(pixel_cols.data(), pixel_rows.data(), count, job.top_x, job.top_y, job.bot_x,
                job.bot_y, corner_row(row).data());
}

// The corner store as a band sees it at its top: for band 0 the top row
// itself, slot by slot; for a later band the slots as the band before it
// left them, box by box (the moved box at the right edge shares its slots
// with the box before it and overwrites their values).
void top_slots(int b, std::array<std::int16_t, slots>& upper)
{
    const auto& top = corner_row(b);
    if (b == 0) {
        for (int s = 0; s <= job.h; ++s)
            upper[static_cast<std::size_t>(s)] = top[static_cast<std::size_t>(s)];
        return;
    }
    for (int i = 0; i < job.boxes; ++i) {
        const auto bi = static_cast<std::size_t>(i);
        const auto j = static_cast<std::size_t>((job.cols[bi] - job.min_col) / 5);
        upper[j] = top[static_cast<std::size_t>(job.left_at[bi])];
        upper[j + 1] = top[static_cast<std::size_t>(job.right_at[bi])];
    }
}

void evaluate_band(int b)
{
    ahead_need(corner_unit(b));
    ahead_need(corner_unit(b + 1));
    std::array<std::int16_t, slots> upper{};
    top_slots(b, upper);
    const auto& bottom = corner_row(b + 1);
    band_values& out = band(b);
    const auto top = static_cast<std::int16_t>(job.min_row + 5 * b);

    if (job.boxes == 0)
        return;
    // The columns of the detailed blocks, each once, as runs from the first
    // box's column: that is min_col but for a lone box moved left of it, so
    // every block lies within the grid. Blocks side by side share a column.
    const std::int16_t base = job.cols[0];
    std::array<std::int16_t, slots> run_first;  // written before it is read
    std::array<std::int16_t, slots> run_last;
    int runs = 0;
    for (int i = 0; i < job.boxes; ++i) {
        const auto bi = static_cast<std::size_t>(i);
        const auto j = static_cast<std::size_t>((job.cols[bi] - job.min_col) / 5);
        const std::int16_t lower_left = bottom[static_cast<std::size_t>(job.left_at[bi])];
        const std::int16_t lower_right = bottom[static_cast<std::size_t>(job.right_at[bi])];
        out.fill[bi] = upper[j];
        out.uniform[bi] = lower_left == lower_right && upper[j] == upper[j + 1] &&
                          lower_left == upper[j] && lower_right == upper[j + 1];
        if (out.uniform[bi])
            continue;
        const auto first = static_cast<std::int16_t>(job.cols[bi] - base);
        const auto last = static_cast<std::int16_t>(first + block_side - 1);
        if (runs > 0 && first <= run_last[static_cast<std::size_t>(runs - 1)] + 1) {
            run_last[static_cast<std::size_t>(runs - 1)] = last;
        } else {
            run_first[static_cast<std::size_t>(runs)] = first;
            run_last[static_cast<std::size_t>(runs)] = last;
            ++runs;
        }
    }
    // Scratch lists, written before they are read: not cleared first.
    std::array<std::int16_t, block_side * grid_width> pixel_cols;
    std::array<std::int16_t, block_side * grid_width> pixel_rows;
    std::array<std::int16_t, block_side * grid_width> results;
    int count = 0;
    for (int r = 0; r < block_side; ++r) {
        for (int n = 0; n < runs; ++n) {
            for (int i = run_first[static_cast<std::size_t>(n)];
                 i <= run_last[static_cast<std::size_t>(n)]; ++i) {
                pixel_cols[static_cast<std::size_t>(count)] = static_cast<std::int16_t>(base + i);
                pixel_rows[static_cast<std::size_t>(count)] = static_cast<std::int16_t>(top + r);
                ++count;
            }
        }
    }
    point_batch(pixel_cols.data(), pixel_rows.data(), count, job.top_x, job.top_y, job.bot_x,
                job.bot_y, results.data());
    // Back in their places, in the order they were listed.
    const std::int16_t* next = results.data();
    for (int r = 0; r < block_side; ++r) {
        for (int n = 0; n < runs; ++n) {
            const int first = run_first[static_cast<std::size_t>(n)];
            const int length = run_last[static_cast<std::size_t>(n)] - first + 1;
            std::copy_n(next, length, out.grid.begin() + r * grid_width + first);
            next += length;
        }
    }
}

void evaluate_unit(int unit)
{
    if (unit == 0)
        evaluate_corner_row(0);
    else if (unit % 2 == 1)
        evaluate_corner_row((unit + 1) / 2);
    else
        evaluate_band(unit / 2 - 1);
}

}  // namespace

std::int16_t box_gen_mand(double top_x, double top_y, double bot_x, double bot_y,
                          std::int16_t min_col, std::int16_t max_col, std::int16_t min_row,
                          std::int16_t max_row)
{
    // The bands: rows min_row .. min_row + 5, then 5 rows further each, as
    // long as a band's bottom row is in the region.
    const int band_count = max_row - min_row >= 5 ? (max_row - min_row) / 5 : 0;
    if (band_count == 0)
        return renderer_done("box_gen_mand", top_x, top_y, bot_x, bot_y, 1);

    job.top_x = top_x;
    job.top_y = top_y;
    job.bot_x = bot_x;
    job.bot_y = bot_y;
    job.min_col = min_col;
    job.min_row = min_row;
    job.boxes = box_columns(min_col, max_col, job.cols);
    // The highest slot read: the right corners of the band's last box.
    job.h = -1;
    if (job.boxes > 0)
        job.h = (job.cols[static_cast<std::size_t>(job.boxes - 1)] - min_col) / 5 + 1;
    job.corner_count = 0;
    for (int b = 0; b < job.boxes; ++b) {
        const auto bi = static_cast<std::size_t>(b);
        if (b == 0 || job.cols[bi] != job.cols[bi - 1] + 5) {
            job.corner_cols[static_cast<std::size_t>(job.corner_count)] = job.cols[bi];
            job.left_at[bi] = job.corner_count++;
        } else {
            job.left_at[bi] = job.right_at[bi - 1];
        }
        job.corner_cols[static_cast<std::size_t>(job.corner_count)] =
            static_cast<std::int16_t>(job.cols[bi] + 5);
        job.right_at[bi] = job.corner_count++;
    }
    ahead_start(band_unit(band_count - 1) + 1, evaluate_unit);

    for (int b = 0; b < band_count; ++b) {
        if (kbd_key_waiting()) {
            ahead_stop();
            return renderer_done("box_gen_mand", top_x, top_y, bot_x, bot_y, 0);
        }
        const auto top = static_cast<std::int16_t>(min_row + 5 * b);
        const auto bottom = static_cast<std::int16_t>(top + 5);
        ahead_wait(band_unit(b));
        const band_values& values = band(b);

        for (int i = 0; i < job.boxes; ++i) {
            const auto bi = static_cast<std::size_t>(i);
            const std::int16_t col = job.cols[bi];
            if (values.uniform[bi]) {
                grv_set_color(values.fill[bi]);
                grv_move_to(col, top);
                grv_rect_fill(static_cast<std::int16_t>(col + 5), bottom);
            } else {
                // A key that arrives now leaves the rest of the band's
                // detailed blocks as they were, and the next band's poll
                // stops the renderer.
                draw_block(col, top, values.grid.data() + (col - job.cols[0]), grid_width);
            }
        }
    }
    ahead_stop();
    return renderer_done("box_gen_mand", top_x, top_y, bot_x, bot_y, 1);
}
