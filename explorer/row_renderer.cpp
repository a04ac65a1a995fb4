// The row renderer: a region drawn row by row, every |k|-th column and row
// evaluated and everything else colour 0; the sampled preview, the coarse
// redraws, and the box renderer's non-uniform blocks at step 1.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>

#include "gravik.h"
#include "point_batch.h"
#include "velmo.h"

std::int16_t gen_mand(double top_x, double top_y, double bot_x, double bot_y,
                      std::int16_t min_col, std::int16_t max_col, std::int16_t min_row,
                      std::int16_t max_row, std::int16_t k) {
    // One row of the widest screen; callers keep regions to 1280 columns.
    std::array<std::uint8_t, max_screen_width> line{};
    // The values of up to rows_ahead sample rows, evaluated in one batch
    // when the first of them is reached: lanes freed at the end of one row
    // go on with the next. Only a key can waste the rows evaluated ahead.
    constexpr int rows_ahead = 8;
    std::array<std::int16_t, rows_ahead * max_screen_width> values{};
    int ahead_first = 0;   // the first sample row in values
    int ahead_last = -1;   // the last one; none yet

    // In int, so that a step of -32768 has a magnitude too.
    const int k2 = k < 0 ? -static_cast<int>(k) : static_cast<int>(k);

    // No caller passes a region wider than the buffer or one that ends left
    // of its start; such a region is cut to the buffer, or drawn as nothing,
    // so the kit never reads past the line.
    const int width = max_col - min_col + 1;
    const int built = width < max_screen_width ? width : max_screen_width;

    for (int row = min_row; row <= max_row; ++row) {
        // The only look at the keyboard: once per row, before it is built,
        // and the key stays for the command loop.
        if (kbd_key_waiting()) return 0;

        // The sample grid is anchored at the screen's origin, not at the
        // region's corner. Without a step (0) nothing is sampled.
        const bool sample_row = k2 != 0 && row % k2 == 0;
        if (built > 0 && (!sample_row || k2 > 1)) {
            std::fill_n(line.begin(), built, std::uint8_t{0});
        }
        if (sample_row && built > 0) {
            // The row's sample columns, evaluated in one batch: the first
            // multiple of k2 in the region, then every k2-th column.
            const int first = min_col + (k2 - min_col % k2) % k2;
            const int last = min_col + built - 1;
            const int samples = first <= last ? (last - first) / k2 + 1 : 0;
            // More than one sample means k2 < 1280, so it fits 16 bits.
            const auto step = static_cast<std::int16_t>(samples > 1 ? k2 : 1);
            if (row > ahead_last) {
                // This sample row and the next ones of the region. The row
                // step wraps to 16 bits as the rows themselves do.
                const int more = (max_row - row) / k2;
                const int rows = more < rows_ahead - 1 ? more + 1 : rows_ahead;
                const auto row_step = static_cast<std::int16_t>(rows > 1 ? k2 : 1);
                point_rows(static_cast<std::int16_t>(first), step, samples,
                           static_cast<std::int16_t>(row), row_step, rows, top_x, top_y,
                           bot_x, bot_y, values.data());
                ahead_first = row;
                ahead_last = row + (rows - 1) * k2;
            }
            const std::int16_t* row_values =
                values.data() + static_cast<std::ptrdiff_t>((row - ahead_first) / k2) * samples;
            for (int s = 0; s < samples; ++s) {
                line[static_cast<std::size_t>(first - min_col + s * k2)] =
                    static_cast<std::uint8_t>(row_values[s]);
            }
        }
        if (built <= 0) continue;
        grv_raster_line(min_col, static_cast<std::int16_t>(min_col + built - 1),
                        static_cast<std::int16_t>(row), line.data());
    }
    return 1;
}
