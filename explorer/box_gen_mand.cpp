// The box renderer: a grid of 6x6 blocks, 5 pixels apart, of which only the
// corners are evaluated. A block whose four corners agree is filled in one
// call; the others go to the row renderer pixel by pixel.
#include <array>
#include <cstdint>

#include "gravik.h"
#include "velmo.h"

namespace {

// One slot per box column of the widest region (1280 columns) plus the
// right corner of the last box.
constexpr int slots = 257;

// The box columns of a band, left to right, and their number. Every band
// uses the same list. A box that would pass XMAX moves to XMAX - 5 and is
// the last, so the list ends even when max_col lies beyond the screen.
// A box whose slot pair would not fit the store ends the list: that happens
// only for regions wider than 1280 columns, which no caller passes.
int box_columns(std::int16_t min_col, std::int16_t max_col,
                std::array<std::int16_t, slots>& cols) {
    int count = 0;
    for (int col = min_col; col < max_col; col += 5) {
        bool last = false;
        if (col + 5 > XMAX) {
            col = XMAX - 5;
            last = true;
        }
        const int j = (col - min_col) / 5;
        if (j < 0 || j + 1 >= slots) break;
        cols[static_cast<std::size_t>(count++)] = static_cast<std::int16_t>(col);
        if (last) break;
    }
    return count;
}

}  // namespace

std::int16_t box_gen_mand(double top_x, double top_y, double bot_x, double bot_y,
                          std::int16_t min_col, std::int16_t max_col,
                          std::int16_t min_row, std::int16_t max_row) {
    std::array<std::int16_t, slots> cols{};
    const int boxes = box_columns(min_col, max_col, cols);

    // Corner store: results compared as 16-bit values, so 0 and 256 differ
    // although both show as colour 0.
    std::array<std::int16_t, slots> upper{};
    std::array<std::int16_t, slots> lower{};

    // The highest slot read: the right corners of the band's last box.
    int h = -1;
    if (boxes > 0) h = (cols[static_cast<std::size_t>(boxes - 1)] - min_col) / 5 + 1;

    // Top row of corners, every 5 columns from min_col, without the
    // right-edge change.
    for (int s = 0; s <= h; ++s) {
        upper[static_cast<std::size_t>(s)] =
            point(static_cast<std::int16_t>(min_col + 5 * s), min_row, top_x, top_y,
                  bot_x, bot_y);
    }

    for (int row = min_row + 5; row <= max_row; row += 5) {
        if (kbd_key_waiting()) return 0;
        const auto bottom = static_cast<std::int16_t>(row);
        const auto top = static_cast<std::int16_t>(row - 5);

        for (int b = 0; b < boxes; ++b) {
            const std::int16_t col = cols[static_cast<std::size_t>(b)];
            const auto right = static_cast<std::int16_t>(col + 5);
            const auto j = static_cast<std::size_t>((col - min_col) / 5);

            // The moved box at the right edge shares its slots with the box
            // before it and overwrites their lower values.
            lower[j] = point(col, bottom, top_x, top_y, bot_x, bot_y);
            lower[j + 1] = point(right, bottom, top_x, top_y, bot_x, bot_y);

            if (lower[j] == lower[j + 1] && upper[j] == upper[j + 1] &&
                lower[j] == upper[j] && lower[j + 1] == upper[j + 1]) {
                grv_set_color(upper[j]);
                grv_move_to(col, top);
                grv_rect_fill(right, bottom);
            } else {
                // Its result does not matter: a key that arrives now leaves
                // the rest of the band's detailed blocks as they were, and
                // the next band's poll stops the renderer.
                gen_mand(top_x, top_y, bot_x, bot_y, col, right, top, bottom, 1);
            }
        }

        // This band's bottom corners are the next band's top corners.
        for (int s = 0; s <= h; ++s) {
            upper[static_cast<std::size_t>(s)] = lower[static_cast<std::size_t>(s)];
        }
    }
    return 1;
}
