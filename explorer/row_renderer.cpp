// The row renderer: a region drawn row by row, every |k|-th column and row
// evaluated and everything else colour 0; the sampled preview, the coarse
// redraws, and the box renderer's non-uniform blocks at step 1. The sample
// rows are evaluated ahead on the worker pool, a few rows to a unit, while
// this thread draws them in order.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>

#include "gravik.h"
#include "point_batch.h"
#include "pool.h"
#include "velmo.h"

namespace {

// Sample rows in one unit: at most 8, as many as one batch took before
// the pool, which keeps lanes freed at the end of a row busy with the next.
constexpr int most_rows_per_unit = 8;
constexpr int unit_values = most_rows_per_unit * grv_max_width;
// The unit drawn, the one before it and those evaluated ahead.
constexpr int stored_units = ahead_window + 1;
std::array<std::int16_t, stored_units * unit_values> values{};

// The job: the same sample columns on every sample row.
struct row_job {
    double top_x, top_y, bot_x, bot_y;
    int first_col, samples, first_row, k2, rows_per_unit, sample_rows;
    std::int16_t col_step;
};
row_job job{};

[[nodiscard]] std::int16_t* unit_values_at(int unit)
{
    return values.data() + static_cast<std::ptrdiff_t>(unit % stored_units) * unit_values;
}

void evaluate_rows(int unit)
{
    const int first = unit * job.rows_per_unit;
    const int rows = std::min(job.rows_per_unit, job.sample_rows - first);
    // The row step wraps to 16 bits as the rows themselves do.
    const auto row_step = static_cast<std::int16_t>(rows > 1 ? job.k2 : 1);
    point_rows(static_cast<std::int16_t>(job.first_col), job.col_step, job.samples,
               static_cast<std::int16_t>(job.first_row + first * job.k2), row_step, rows, job.top_x,
               job.top_y, job.bot_x, job.bot_y, unit_values_at(unit));
}

// The first multiple of k2 at or after `from`.
[[nodiscard]] int first_multiple(int from, int k2) { return from + (k2 - from % k2) % k2; }

}  // namespace

std::int16_t gen_mand(double top_x, double top_y, double bot_x, double bot_y, std::int16_t min_col,
                      std::int16_t max_col, std::int16_t min_row, std::int16_t max_row,
                      std::int16_t k)
{
    // One row of the widest screen; callers keep regions to its width.
    std::array<std::uint8_t, grv_max_width> line{};

    // In int, so that a step of -32768 has a magnitude too.
    const int k2 = k < 0 ? -static_cast<int>(k) : static_cast<int>(k);

    // No caller passes a region wider than the buffer or one that ends left
    // of its start; such a region is cut to the buffer, or drawn as nothing,
    // so the kit never reads past the line.
    const int width = max_col - min_col + 1;
    const int built = width < grv_max_width ? width : grv_max_width;

    // The sample grid is anchored at the screen's origin, not at the
    // region's corner: the region's first sample column, then every k2-th,
    // on every k2-th row. Without a step (0) nothing is sampled.
    int samples = 0;
    int first = 0;
    int first_row = 0;
    int sample_rows = 0;
    if (k2 != 0 && built > 0) {
        first = first_multiple(min_col, k2);
        const int last = min_col + built - 1;
        samples = first <= last ? (last - first) / k2 + 1 : 0;
        first_row = first_multiple(min_row, k2);
        sample_rows = first_row <= max_row ? (max_row - first_row) / k2 + 1 : 0;
    }
    const bool evaluating = samples > 0 && sample_rows > 0;
    if (evaluating) {
        // One thread takes today's batches of 8 rows; more threads take as
        // few rows as make 512 samples, so that the first is drawn soon and
        // every thread has work, while a unit of a sampled preview is still
        // worth handing to another core (with 128, two threads drew the
        // preview slower than one).
        int per_unit = most_rows_per_unit;
        if (thread_count() > 1)
            per_unit = std::clamp((512 + samples - 1) / samples, 1, per_unit);
        // More than one sample means k2 < grv_max_width, so it fits 16 bits.
        job = {top_x,
               top_y,
               bot_x,
               bot_y,
               first,
               samples,
               first_row,
               k2,
               per_unit,
               sample_rows,
               static_cast<std::int16_t>(samples > 1 ? k2 : 1)};
        ahead_start((sample_rows + per_unit - 1) / per_unit, evaluate_rows);
    }

    int waited = -1;  // the unit evaluated for the rows being drawn
    for (int row = min_row; row <= max_row; ++row) {
        // The only look at the keyboard: once per row, before it is built,
        // and the key stays for the command loop.
        if (kbd_key_waiting()) {
            if (evaluating)
                ahead_stop();
            return renderer_done("gen_mand", top_x, top_y, bot_x, bot_y, 0);
        }

        const bool sample_row = k2 != 0 && row % k2 == 0;
        if (built > 0 && (!sample_row || k2 > 1)) {
            std::fill_n(line.begin(), built, std::uint8_t{0});
        }
        if (sample_row && evaluating) {
            const int s = (row - first_row) / k2;
            const int unit = s / job.rows_per_unit;
            if (unit != waited) {
                ahead_wait(unit);
                waited = unit;
            }
            const std::int16_t* row_values =
                unit_values_at(unit) + static_cast<std::ptrdiff_t>(s % job.rows_per_unit) * samples;
            for (int i = 0; i < samples; ++i) {
                line[static_cast<std::size_t>(first - min_col + i * k2)] =
                    static_cast<std::uint8_t>(row_values[i]);
            }
        }
        if (built <= 0)
            continue;
        grv_raster_line(min_col, static_cast<std::int16_t>(min_col + built - 1),
                        static_cast<std::int16_t>(row), line.data());
    }
    if (evaluating)
        ahead_stop();
    return renderer_done("gen_mand", top_x, top_y, bot_x, bot_y, 1);
}
