// The box renderer: a grid of 6x6 blocks, 5 pixels apart, of which only the
// corners are evaluated. A block whose four corners agree is filled in one
// call; the others are drawn pixel by pixel as the row renderer draws them.
// A band evaluates all it needs in two batches before it draws.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>

#include "gravik.h"
#include "point_batch.h"
#include "velmo.h"

namespace {

// One slot per box column of the widest region (1280 columns) plus the
// right corner of the last box.
constexpr int slots = 257;
// The two values of a slot.
constexpr std::size_t upper = 0;
constexpr std::size_t lower = 1;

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

// A detailed block: 6 by 6 pixels, drawn as the row renderer draws the
// region col .. col + 5, top .. top + 5 at step 1 (a poll before each row,
// stopping at a waiting key, and one row write per row), from values
// evaluated beforehand, row after row.
constexpr int block_side = 6;
constexpr int block_pixels = block_side * block_side;

void draw_block(std::int16_t col, std::int16_t top, const std::int16_t* values) {
    std::array<std::uint8_t, block_side> line{};
    for (int r = 0; r < block_side; ++r) {
        if (kbd_key_waiting()) return;
        for (int c = 0; c < block_side; ++c) {
            line[static_cast<std::size_t>(c)] =
                static_cast<std::uint8_t>(values[r * block_side + c]);
        }
        grv_raster_line(col, static_cast<std::int16_t>(col + block_side - 1),
                        static_cast<std::int16_t>(top + r), line.data());
    }
}

// A band's bottom corners on row `bottom`, appended to a batch at `at`.
template <std::size_t n, std::size_t m>
void add_corners(int at, int bottom, const std::array<std::int16_t, n>& corner_cols,
                 int corner_count, std::array<std::int16_t, m>& pixel_cols,
                 std::array<std::int16_t, m>& pixel_rows) {
    for (int i = 0; i < corner_count; ++i) {
        const auto p = static_cast<std::size_t>(at + i);
        pixel_cols[p] = corner_cols[static_cast<std::size_t>(i)];
        pixel_rows[p] = static_cast<std::int16_t>(bottom);
    }
}

}  // namespace

std::int16_t box_gen_mand(double top_x, double top_y, double bot_x, double bot_y,
                          std::int16_t min_col, std::int16_t max_col,
                          std::int16_t min_row, std::int16_t max_row) {
    std::array<std::int16_t, slots> cols{};
    const int boxes = box_columns(min_col, max_col, cols);

    // Corner store: results compared as 16-bit values, so 0 and 256 differ
    // although both show as colour 0.
    // buf[s][upper]: the band's top row at slot s; buf[s][lower]: its bottom row.
    std::array<std::array<std::int16_t, 2>, slots> buf{};

    // The highest slot read: the right corners of the band's last box.
    int h = -1;
    if (boxes > 0) h = (cols[static_cast<std::size_t>(boxes - 1)] - min_col) / 5 + 1;

    // A band's bottom corners, each column once. A box's left corner is the
    // right corner of the box before it, but for the moved box. Every band
    // has the same columns.
    std::array<std::int16_t, 2 * slots> corner_cols{};
    std::array<int, slots> left_at{};
    std::array<int, slots> right_at{};
    int corner_count = 0;
    for (int b = 0; b < boxes; ++b) {
        const auto bi = static_cast<std::size_t>(b);
        if (b == 0 || cols[bi] != cols[bi - 1] + 5) {
            corner_cols[static_cast<std::size_t>(corner_count)] = cols[bi];
            left_at[bi] = corner_count++;
        } else {
            left_at[bi] = right_at[bi - 1];
        }
        corner_cols[static_cast<std::size_t>(corner_count)] =
            static_cast<std::int16_t>(cols[bi] + 5);
        right_at[bi] = corner_count++;
    }

    // What is evaluated in one batch: the top row of corners (every 5
    // columns from min_col, without the right-edge change) with the first
    // band's bottom corners; then each band's detailed blocks, all 36
    // pixels of each, with the next band's bottom corners. Evaluating ahead
    // of the draw changes nothing but the time a key may waste.
    constexpr int most = block_pixels * slots + 2 * slots;
    std::array<std::int16_t, most> pixel_cols{};
    std::array<std::int16_t, most> pixel_rows{};
    std::array<std::int16_t, most> pixels{};
    std::array<std::int16_t, 2 * slots> corners{};
    std::array<bool, slots> uniform{};

    for (int s = 0; s <= h; ++s) {
        pixel_cols[static_cast<std::size_t>(s)] = static_cast<std::int16_t>(min_col + 5 * s);
        pixel_rows[static_cast<std::size_t>(s)] = min_row;
    }
    const bool first_band = min_row + 5 <= max_row;
    if (first_band) {
        add_corners(h + 1, min_row + 5, corner_cols, corner_count, pixel_cols, pixel_rows);
    }
    point_batch(pixel_cols.data(), pixel_rows.data(), h + 1 + (first_band ? corner_count : 0),
                top_x, top_y, bot_x, bot_y, pixels.data());
    for (int s = 0; s <= h; ++s) {
        buf[static_cast<std::size_t>(s)][upper] = pixels[static_cast<std::size_t>(s)];
    }
    if (first_band) {
        for (int i = 0; i < corner_count; ++i) {
            corners[static_cast<std::size_t>(i)] = pixels[static_cast<std::size_t>(h + 1 + i)];
        }
    }

    for (int row = min_row + 5; row <= max_row; row += 5) {
        if (kbd_key_waiting()) return 0;
        const auto bottom = static_cast<std::int16_t>(row);
        const auto top = static_cast<std::int16_t>(row - 5);

        // Which blocks are uniform, box by box as the corner store changes:
        // the moved box at the right edge shares its slots with the box
        // before it and overwrites their lower values.
        int detailed = 0;
        for (int b = 0; b < boxes; ++b) {
            const auto bi = static_cast<std::size_t>(b);
            const auto j = static_cast<std::size_t>((cols[bi] - min_col) / 5);
            buf[j][lower] = corners[static_cast<std::size_t>(left_at[bi])];
            buf[j + 1][lower] = corners[static_cast<std::size_t>(right_at[bi])];
            uniform[bi] = buf[j][lower] == buf[j + 1][lower] &&
                          buf[j][upper] == buf[j + 1][upper] &&
                          buf[j][lower] == buf[j][upper] &&
                          buf[j + 1][lower] == buf[j + 1][upper];
            if (!uniform[bi]) {
                for (int r = 0; r < block_side; ++r) {
                    for (int c = 0; c < block_side; ++c) {
                        const auto p = static_cast<std::size_t>(detailed * block_pixels +
                                                                r * block_side + c);
                        pixel_cols[p] = static_cast<std::int16_t>(cols[bi] + c);
                        pixel_rows[p] = static_cast<std::int16_t>(top + r);
                    }
                }
                ++detailed;
            }
        }
        // The detailed blocks of the band and the next band's corners, all
        // in one batch.
        const bool next_band = row + 5 <= max_row;
        const int corners_at = detailed * block_pixels;
        if (next_band) add_corners(corners_at, row + 5, corner_cols, corner_count, pixel_cols,
                                   pixel_rows);
        point_batch(pixel_cols.data(), pixel_rows.data(),
                    corners_at + (next_band ? corner_count : 0), top_x, top_y, bot_x, bot_y,
                    pixels.data());
        if (next_band) {
            for (int i = 0; i < corner_count; ++i) {
                corners[static_cast<std::size_t>(i)] =
                    pixels[static_cast<std::size_t>(corners_at + i)];
            }
        }

        int next_detailed = 0;
        for (int b = 0; b < boxes; ++b) {
            const auto bi = static_cast<std::size_t>(b);
            const std::int16_t col = cols[bi];
            const auto right = static_cast<std::int16_t>(col + 5);
            const auto j = static_cast<std::size_t>((col - min_col) / 5);
            if (uniform[bi]) {
                grv_set_color(buf[j][upper]);
                grv_move_to(col, top);
                grv_rect_fill(right, bottom);
            } else {
                // A key that arrives now leaves the rest of the band's
                // detailed blocks as they were, and the next band's poll
                // stops the renderer.
                const auto at = static_cast<std::ptrdiff_t>(next_detailed) * block_pixels;
                draw_block(col, top, pixels.data() + at);
                ++next_detailed;
            }
        }

        // This band's bottom corners are the next band's top corners.
        for (int s = 0; s <= h; ++s) {
            buf[static_cast<std::size_t>(s)][upper] = buf[static_cast<std::size_t>(s)][lower];
        }
    }
    return 1;
}
