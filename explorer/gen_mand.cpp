// The row renderer: a region drawn row by row, every |k|-th column and row
// evaluated and everything else colour 0; the sampled preview, the coarse
// redraws, and the box renderer's non-uniform blocks at step 1.
#include <algorithm>
#include <array>
#include <cstdint>

#include "gravik.h"
#include "point_batch.h"
#include "velmo.h"

std::int16_t gen_mand(double top_x, double top_y, double bot_x, double bot_y,
                      std::int16_t min_col, std::int16_t max_col, std::int16_t min_row,
                      std::int16_t max_row, std::int16_t k) {
    // One row of the widest screen; callers keep regions to 1280 columns.
    std::array<std::uint8_t, max_screen_width> line{};
    std::array<std::int16_t, max_screen_width> values{};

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
            point_run(static_cast<std::int16_t>(first), step, static_cast<std::int16_t>(row),
                      samples, top_x, top_y, bot_x, bot_y, values.data());
            for (int s = 0; s < samples; ++s) {
                line[static_cast<std::size_t>(first - min_col + s * k2)] =
                    static_cast<std::uint8_t>(values[static_cast<std::size_t>(s)]);
            }
        }
        if (built <= 0) continue;
        grv_raster_line(min_col, static_cast<std::int16_t>(min_col + built - 1),
                        static_cast<std::int16_t>(row), line.data());
    }
    return 1;
}
