// The relief view: the view sampled every d3max pixels, each grid cell drawn
// as two Gouraud-shaded triangles whose corners sink by their node's value.
#include <array>
#include <atomic>
#include <cstdint>
#include <thread>

#include "gravik.h"
#include "gravik_pool.h"
#include "point_batch.h"
#include "pool.h"
#include "velmo.h"

namespace {

// A node sinks by floor(YResolution * v / 510) rows below its base row. The
// same rows come out of the floating form (YResolution / 510.0 * v + base,
// truncated) for every mode's height, every value and every base row the
// relief uses; checked here so that the integer form can be used.
constexpr bool heights_agree(int y_resolution)
{
    for (int base = 0; base <= y_resolution + d3max; base += d3max) {
        for (int v = 1; v <= 255; ++v) {
            const double sum = static_cast<double>(y_resolution) / 510.0 * v + base;
            if (static_cast<int>(sum) != base + y_resolution * v / 510)
                return false;
        }
    }
    return true;
}
static_assert(heights_agree(400) && heights_agree(480) && heights_agree(600) &&
              heights_agree(768) && heights_agree(1024));

[[nodiscard]] std::int16_t node_row(int base, std::uint8_t v)
{
    return static_cast<std::int16_t>(base + static_cast<int>(YResolution) * v / 510);
}

// The node values of one grid row: the low 8 bits of each result, with 0
// shown as pmax - 1 (255), so every node lies in 1..255. Grid rows are
// evaluated ahead on the worker pool, one to a unit; drawing a grid row
// reads it and the one before.
constexpr int stored_rows = ahead_window + 2;
std::array<std::array<std::uint8_t, grv_max_width>, stored_rows> nodes{};

// Which grid row each place of `nodes` holds, as the relief's number (counted
// up for every relief) and the row: a grid row's cells are filed once both
// its rows are in, which does not wait for the row above to be filed.
std::array<std::atomic<std::uint64_t>, stored_rows> nodes_in{};
std::uint64_t relief_number = 0;
[[nodiscard]] std::uint64_t node_tag(int row)
{
    return (relief_number << 32) | static_cast<std::uint32_t>(row);
}

struct relief_job {
    double top_x, top_y, bot_x, bot_y;
    int last_col;
    bool grouped;  // each grid row's cells filed by the thread that evaluated it
};
relief_job job{};

[[nodiscard]] const std::array<std::uint8_t, grv_max_width>& grid_row(int row)
{
    return nodes[static_cast<std::size_t>(row % stored_rows)];
}

// The cells between grid rows row - 1 and row, in painter's order: upper-left
// triangle first, split along the diagonal from the upper-right to the
// lower-left node; the lower-right one keeps corners 1 and 2 and paints over
// the shared edge.
void draw_cells(int row)
{
    const int upper_base = d3max * row;  // one grid step below the sample
    const int lower_base = d3max * (row + 1);
    const auto& upper = grid_row(row - 1);
    const auto& lower = grid_row(row);
    std::array<std::array<std::int16_t, 3>, 3> plot{};  // column, row, colour
    for (int col = 1; col <= job.last_col; ++col) {
        const auto c = static_cast<std::size_t>(col);
        const auto left = static_cast<std::int16_t>(d3max * (col - 1));
        const auto right = static_cast<std::int16_t>(d3max * col);
        const std::uint8_t ul = upper[c - 1];
        const std::uint8_t ur = upper[c];
        const std::uint8_t ll = lower[c - 1];
        const std::uint8_t lr = lower[c];
        plot[0] = {left, node_row(upper_base, ul), ul};
        plot[1] = {right, node_row(upper_base, ur), ur};
        plot[2] = {left, node_row(lower_base, ll), ll};
        grv_shaded_triangle(plot[0][0], plot[0][1], plot[0][2], plot[1][0], plot[1][1], plot[1][2],
                            plot[2][0], plot[2][1], plot[2][2]);
        plot[0] = {right, node_row(lower_base, lr), lr};
        grv_shaded_triangle(plot[0][0], plot[0][1], plot[0][2], plot[1][0], plot[1][1], plot[1][2],
                            plot[2][0], plot[2][1], plot[2][2]);
    }
}

// A grid row's cells fit one group, and the rows evaluated ahead stay
// within the groups the kit keeps: unit r fills group r - 1 while group
// r - 2 at least has been handed over.
static_assert(2 * (grv_max_width - 1) <= grv_group_most);
static_assert(ahead_window + 1 <= grv_groups_ahead);

void node_values(int row)
{
    std::array<std::int16_t, grv_max_width> values;  // written before it is read
    point_run(0, d3max, static_cast<std::int16_t>(d3max * row), job.last_col + 1, job.top_x,
              job.top_y, job.bot_x, job.bot_y, values.data());
    auto& out = nodes[static_cast<std::size_t>(row % stored_rows)];
    for (int col = 0; col <= job.last_col; ++col) {
        const auto v = static_cast<std::uint8_t>(values[static_cast<std::size_t>(col)]);
        out[static_cast<std::size_t>(col)] = v == 0 ? static_cast<std::uint8_t>(pmax - 1) : v;
    }
    // With several threads the cells are filed here, in a group of their
    // own, and drawn when the drawing thread hands the group over; so the
    // costly part, the triangles' filing, is spread over the threads.
    if (!job.grouped)
        return;
    nodes_in[static_cast<std::size_t>(row % stored_rows)].store(node_tag(row),
                                                                std::memory_order_release);
    if (row >= 1) {
        // Grid rows are taken in order: the row above is being evaluated.
        const auto& above = nodes_in[static_cast<std::size_t>((row - 1) % stored_rows)];
        for (unsigned turns = 1; above.load(std::memory_order_acquire) != node_tag(row - 1);
             ++turns) {
            if (turns % 64 == 0)
                std::this_thread::yield();
            else
                grv_relax();
        }
        grv_group_open(row - 1);
        draw_cells(row);
        grv_group_close();
    }
}

}  // namespace

void clear_screen(std::uint8_t color)
{
    grv_set_color(color);
    for (int y = 0; y <= YMAX; ++y)
        grv_h_line(static_cast<std::int16_t>(y), 0, XMAX);
}

std::int16_t d3_gen_mand(double top_x, double top_y, double bot_x, double bot_y)
{
    // One node per column of the widest screen; the grid is never wider,
    // and is cut there should XMAX ever be larger.
    int last_col = XMAX / d3max;
    if (last_col > grv_max_width - 1)
        last_col = grv_max_width - 1;
    const int last_row = YMAX / d3max;
    job = {top_x, top_y, bot_x, bot_y, last_col, thread_count() > 1};
    ++relief_number;
    if (job.grouped)
        grv_groups_start();
    ahead_start(last_row + 1, node_values);

    // The top grid row is only sampled: its cells come with the next row.
    ahead_wait(0);

    for (int row = 1; row <= last_row; ++row) {
        if (kbd_key_waiting()) {
            ahead_stop();
            return renderer_done("d3_gen_mand", top_x, top_y, bot_x, bot_y, 0);
        }
        // The grid row is evaluated before its cells are drawn; no node is
        // evaluated twice.
        ahead_wait(row);
        if (job.grouped)
            grv_group_draw(row - 1);
        else
            draw_cells(row);
    }
    ahead_stop();
    return renderer_done("d3_gen_mand", top_x, top_y, bot_x, bot_y, 1);
}
