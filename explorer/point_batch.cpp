// The batch point evaluator: the dispatch to the path in use, the scalar
// path, and the generic 2-lane path that every target builds. The engine
// the vector paths share is point_lanes.h; the x86 paths are
// point_batch_x86.cpp.
#include "point_batch.h"

#include <cstddef>
#include <cstdint>

#include "deep_mode.h"
#include "point_lanes.h"
#include "velmo.h"

using namespace point_lanes;

namespace {

#if defined(__x86_64__)
constexpr bool x86 = true;
#else
constexpr bool x86 = false;
#endif

// Pixel i of a run is column i % per_row of row i / per_row: with per_row 3, i = 7 gives first_col
// + 1 * col_step on row + 2 * row_step. It reads only the 16-bit fields, so a wide job must not
// come here. A job with cols must have rows too.
void scalar_batch(const batch_job& job)
{
    for (int i = 0; i < job.count; ++i) {
        // The sum is taken in int and then cut to 16 bits, as map_columns does, so both wrap
        // alike: 32767 + 1 becomes -32768.
        const std::int16_t col =
            job.cols != nullptr
                ? job.cols[i]
                : static_cast<std::int16_t>(job.first_col + i % job.per_row * job.col_step);
        const std::int16_t row =
            job.rows != nullptr
                ? job.rows[i]
                : static_cast<std::int16_t>(job.row + i / job.per_row * job.row_step);
        job.results[i] = point(col, row, job.top_x, job.top_y, job.bot_x, job.bot_y);
    }
}

// Shared by all batches and not synchronised: change it only while no batch runs on another
// thread.
point_path active_path = best_point_path();

}  // namespace

bool point_path_available(point_path path)
{
    switch (path) {
    case point_path::scalar:
    case point_path::generic:
        return true;
    case point_path::sse2:
        return x86;
    case point_path::avx2:
#if defined(__x86_64__)
        // cpu_has_avx2 is declared for x86-64 alone, so the preprocessor has to choose here; the
        // x86 constant would still leave the call to compile.
        return cpu_has_avx2();
#else
        return false;
#endif
    }
    // Reached only by a value outside the enum, such as a number cast to point_path.
    return false;
}

point_path best_point_path()
{
#if defined(__x86_64__)
    return cpu_has_avx2() ? point_path::avx2 : point_path::sse2;
#else
    return point_path::generic;
#endif
}

bool set_point_path(point_path path)
{
    // This check keeps run_batch from entering code whose instructions the processor lacks.
    if (!point_path_available(path))
        return false;
    active_path = path;
    return true;
}

point_path current_point_path() { return active_path; }

namespace {

// Takes a job fresh from set_job: the vector paths advance job.next and fill col_x, so a used job
// must be set again before another run.
void run_batch(batch_job& job)
{
    if (job.count <= 0)
        return;
    switch (active_path) {
    case point_path::scalar:
        // point() knows only 16-bit pixels: a poster's row takes the
        // generic path, which gives the same values.
        if (job.wide)
            generic_batch(job);
        else
            scalar_batch(job);
        return;
    case point_path::generic:
        generic_batch(job);
        return;
#if defined(__x86_64__)
    case point_path::sse2:
        sse2_batch(job);
        return;
    case point_path::avx2:
        avx2_batch(job);
        return;
#else
    case point_path::sse2:
    case point_path::avx2:
        break;  // never set: not available here
#endif
    }
}

// Everything but the table, which only runs fill.
void set_job(batch_job& job, int count, double top_x, double top_y, double bot_x, double bot_y,
             std::int16_t* results)
{
    // With both lists null the job is a run; point_batch puts its lists in afterwards.
    job.cols = nullptr;
    job.rows = nullptr;
    job.first_col = 0;
    job.col_step = 0;
    job.row = 0;
    job.row_step = 0;
    job.wide = false;
    job.first_wide = 0;
    job.row_wide = 0;
    // Never 0, since the run paths divide by it.
    job.per_row = 1;
    job.count = count;
    job.next = 0;
    job.top_x = top_x;
    job.top_y = top_y;
    job.bot_x = bot_x;
    job.bot_y = bot_y;
    // The same differences that point() takes before it multiplies; another order of operations
    // could round differently and break the bit-for-bit match.
    job.width = bot_x - top_x;
    job.height = bot_y - top_y;
    job.x_max = XMAX;
    job.y_max = YMAX;
    job.results = results;
}

}  // namespace

void point_batch(const std::int16_t* cols, const std::int16_t* rows, int count, double top_x,
                 double top_y, double bot_x, double bot_y, std::int16_t* results)
{
    // A deep view does not use the corners given as doubles, so they are not passed on.
    if (deep_view_drawn)
        return deep_batch(cols, rows, count, results);
    batch_job job;
    set_job(job, count, top_x, top_y, bot_x, bot_y, results);
    job.cols = cols;
    job.rows = rows;
    run_batch(job);
}

void point_rows(std::int16_t first_col, std::int16_t col_step, int count, std::int16_t first_row,
                std::int16_t row_step, int rows, double top_x, double top_y, double bot_x,
                double bot_y, std::int16_t* results)
{
    if (count <= 0 || rows <= 0)
        return;
    if (deep_view_drawn)
        return deep_rows(first_col, col_step, count, first_row, row_step, rows, results);
    batch_job job;
    // per_row may not exceed max_run, the room in col_x. Within it all rows form one job and share
    // one mapping of the columns; count * rows must fit an int.
    if (count <= max_run) {
        set_job(job, count * rows, top_x, top_y, bot_x, bot_y, results);
        job.first_col = first_col;
        job.col_step = col_step;
        job.row = first_row;
        job.row_step = row_step;
        job.per_row = count;
        run_batch(job);
        return;
    }
    // Longer rows than the table holds: each row in pieces of max_run.
    for (int r = 0; r < rows; ++r) {
        // If max_run were 4, a count of 10 would give pieces at 0, 4 and 8 of 4, 4 and 2 pixels.
        for (int at = 0; at < count; at += max_run) {
            const int here = count - at < max_run ? count - at : max_run;
            // Widened before the multiplication, so that the offset of a late row in a large
            // picture does not overflow an int.
            set_job(job, here, top_x, top_y, bot_x, bot_y,
                    results + static_cast<std::ptrdiff_t>(r) * count + at);
            job.first_col = static_cast<std::int16_t>(first_col + at * col_step);
            job.col_step = col_step;
            job.row = static_cast<std::int16_t>(first_row + r * row_step);
            job.row_step = 0;
            job.per_row = here;
            run_batch(job);
        }
    }
}

void point_run(std::int16_t first_col, std::int16_t col_step, std::int16_t row, int count,
               double top_x, double top_y, double bot_x, double bot_y, std::int16_t* results)
{
    // With a single row the row step is never applied, hence 0.
    point_rows(first_col, col_step, count, row, 0, 1, top_x, top_y, bot_x, bot_y, results);
}

void point_poster_row(int first_col, int count, int row, int x_max, int y_max, double top_x,
                      double top_y, double bot_x, double bot_y, std::int16_t* results)
{
    if (deep_view_drawn)
        return deep_poster_row(first_col, count, row, x_max, y_max, results);
    // Each piece has its own first column and result offset, so the cuts do not show in the
    // values. A count of 0 or less does nothing here.
    for (int at = 0; at < count; at += max_run) {
        const int here = count - at < max_run ? count - at : max_run;
        batch_job job;
        set_job(job, here, top_x, top_y, bot_x, bot_y, results + at);
        // Replaces the screen's divisors from set_job, so the view's edges fall on the poster's
        // outermost pixels.
        job.x_max = x_max;
        job.y_max = y_max;
        job.wide = true;
        job.first_wide = first_col + at;
        job.row_wide = row;
        job.per_row = here;
        run_batch(job);
    }
}
