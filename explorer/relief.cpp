// The relief view: the view sampled every d3max pixels, each grid cell drawn
// as two Gouraud-shaded triangles whose corners sink by their node's value.
#include <array>
#include <cstdint>

#include "gravik.h"
#include "point_batch.h"
#include "velmo.h"

namespace {

// A node sinks by floor(YResolution * v / 510) rows below its base row. The
// same rows come out of the floating form (YResolution / 510.0 * v + base,
// truncated) for every mode's height, every value and every base row the
// relief uses; checked here so that the integer form can be used.
constexpr bool heights_agree(int y_resolution) {
    for (int base = 0; base <= y_resolution + d3max; base += d3max) {
        for (int v = 1; v <= 255; ++v) {
            const double sum = static_cast<double>(y_resolution) / 510.0 * v + base;
            if (static_cast<int>(sum) != base + y_resolution * v / 510) return false;
        }
    }
    return true;
}
static_assert(heights_agree(400) && heights_agree(480) && heights_agree(600) &&
              heights_agree(768) && heights_agree(1024));

[[nodiscard]] std::int16_t node_row(int base, std::uint8_t v) {
    return static_cast<std::int16_t>(base + static_cast<int>(YResolution) * v / 510);
}

// The node values of grid columns 0 .. last_col on screen row `row`, into
// buf[c][side], the whole grid row evaluated in one batch: the low 8 bits of
// each result, with 0 shown as pmax - 1 (255), so every node lies in 1..255.
void node_values(int row, int last_col, double top_x, double top_y, double bot_x,
                 double bot_y, std::array<std::array<std::uint8_t, 2>, max_screen_width>& buf,
                 std::size_t side) {
    std::array<std::int16_t, max_screen_width> values{};
    point_run(0, d3max, static_cast<std::int16_t>(row), last_col + 1, top_x, top_y, bot_x,
              bot_y, values.data());
    for (int col = 0; col <= last_col; ++col) {
        const auto v = static_cast<std::uint8_t>(values[static_cast<std::size_t>(col)]);
        buf[static_cast<std::size_t>(col)][side] =
            v == 0 ? static_cast<std::uint8_t>(pmax - 1) : v;
    }
}

}  // namespace

void clear_screen(std::uint8_t color) {
    grv_set_color(color);
    for (int y = 0; y <= YMAX; ++y) grv_h_line(static_cast<std::int16_t>(y), 0, XMAX);
}

std::int16_t d3_gen_mand(double top_x, double top_y, double bot_x, double bot_y) {
    // buf[c][0]: grid column c on the previous grid row, buf[c][1] on the
    // current one. One entry per column of the widest screen; the grid is
    // never wider, and is cut there should XMAX ever be larger.
    std::array<std::array<std::uint8_t, 2>, max_screen_width> buf{};
    int last_col = XMAX / d3max;
    if (last_col > max_screen_width - 1) last_col = max_screen_width - 1;
    const int last_row = YMAX / d3max;

    // The top grid row is only sampled: its cells come with the next row.
    node_values(0, last_col, top_x, top_y, bot_x, bot_y, buf, 0);

    std::array<std::array<std::int16_t, 3>, 3> plot{};  // column, row, colour
    for (int row = 1; row <= last_row; ++row) {
        if (kbd_key_waiting()) return 0;
        const int sample_row = d3max * row;
        const int upper_base = d3max * row;  // one grid step below the sample
        const int lower_base = d3max * (row + 1);

        // The grid row is evaluated before its cells are drawn.
        node_values(sample_row, last_col, top_x, top_y, bot_x, bot_y, buf, 1);
        for (int col = 1; col <= last_col; ++col) {
            const auto c = static_cast<std::size_t>(col);

            const auto left = static_cast<std::int16_t>(d3max * (col - 1));
            const auto right = static_cast<std::int16_t>(d3max * col);
            const std::uint8_t ul = buf[c - 1][0];
            const std::uint8_t ur = buf[c][0];
            const std::uint8_t ll = buf[c - 1][1];
            const std::uint8_t lr = buf[c][1];

            // Upper-left triangle first, split along the diagonal from the
            // upper-right to the lower-left node; the lower-right one keeps
            // corners 1 and 2 and paints over the shared edge.
            plot[0] = {left, node_row(upper_base, ul), ul};
            plot[1] = {right, node_row(upper_base, ur), ur};
            plot[2] = {left, node_row(lower_base, ll), ll};
            grv_shaded_triangle(plot[0][0], plot[0][1], plot[0][2], plot[1][0],
                                plot[1][1], plot[1][2], plot[2][0], plot[2][1],
                                plot[2][2]);
            plot[0] = {right, node_row(lower_base, lr), lr};
            grv_shaded_triangle(plot[0][0], plot[0][1], plot[0][2], plot[1][0],
                                plot[1][1], plot[1][2], plot[2][0], plot[2][1],
                                plot[2][2]);
        }

        // The current grid row becomes the previous one: no node is
        // evaluated twice.
        for (int col = 0; col <= last_col; ++col) {
            buf[static_cast<std::size_t>(col)][0] = buf[static_cast<std::size_t>(col)][1];
        }
    }
    return 1;
}
