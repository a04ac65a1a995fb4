// The straightforward scalar model: what the explorer's pictures cost when
// written the plain way, one point at a time, the evaluator's formulas as
// written (std::log and std::sin, every iteration stored as a double, no
// shortcut), no vectors, one thread, each drawing through the kit as the
// explorer draws. The yardstick of the whole-process figures in
// docs/performance.md: a key script drawing a picture ten times against
// ten of these pictures plus the model's start-up picture. 1280x1024, the
// default view, headless; the kit draws on one thread.
#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "gravik.h"
#include "pool.h"
#include "velmo.h"

namespace {

constexpr double view_top_x = -2.2, view_top_y = -1.2, view_bot_x = 0.6, view_bot_y = 1.2;

// Gives the value of one pixel. style_type picks the formula, and XMAX and YMAX must be set and
// nonzero, since they scale the pixel to the view.
std::int16_t model_point(int col, int row, double top_x, double top_y, double bot_x, double bot_y)
{
    const double x = top_x + (col * (bot_x - top_x)) / XMAX;
    // Rows count down from bot_y: in the default view row 0 lies at y = 1.2 and row YMAX at y =
    // -1.2.
    const double y = bot_y - (row * (bot_y - top_y)) / YMAX;
    double x2 = 0.0, y2 = 0.0;
    auto iterate = [&] {
        // The new x waits in x3 because the line for y2 still needs the old x2.
        const double x3 = x2 * x2 - y2 * y2 + x;
        y2 = 2.0 * x2 * y2 + y;
        x2 = x3;
    };
    if (style_type == 2) {
        for (int i = 0; i < 4; ++i)
            iterate();
        const double m = x2 * x2 + y2 * y2;
        // The orbit can overflow far from the set; the sine of an infinity is NaN, which has no
        // defined conversion to an integer.
        if (!std::isfinite(m))
            return 0;
        return static_cast<std::int16_t>((std::sin(m) + 1.0) * 128.0);
    }
    if (style_type == 1) {
        for (int i = 0; i < 8; ++i)
            iterate();
        const double m = x2 * x2 + y2 * y2;
        // Written as a negated test so that NaN is caught along with zero; both would spoil the
        // logarithm or its conversion.
        if (!(m > 0.0) || !std::isfinite(m))
            return 255;
        const auto count2 = static_cast<std::int16_t>(std::log(m));
        // count2 is already a whole number, so 25 still gives 250 and 26 is the first to give 255.
        return count2 > 25.5 ? std::int16_t{255} : static_cast<std::int16_t>(count2 * 10);
    }
    int counter = 0;
    for (;;) {
        // Here counter is the number of steps taken. For x = 3, y = 0 the start 0 passes, one step
        // gives 3, and 9 >= 4 stops the loop with counter 1.
        if (x2 * x2 + y2 * y2 >= 4.0)
            break;
        const bool more = counter < pmax;
        ++counter;
        if (!more)
            break;
        iterate();
    }
    // An escape gives 1 to pmax - 1, leaving 0 free to mean that the point did not escape within
    // the limit.
    return static_cast<std::int16_t>(counter <= pmax - 1 ? counter : 0);
}

// Draws the rectangle, both ends inclusive. Only pixels whose column and row are multiples of k
// are evaluated, counted from the screen's corner and not the rectangle's; the rest are written as
// 0. At k = 8 that is one pixel in 64.
void model_rows(int min_col, int max_col, int min_row, int max_row, int k)
{
    std::array<std::uint8_t, grv_max_width> line{};
    for (int row = min_row; row <= max_row; ++row) {
        (void)kbd_key_waiting();
        for (int col = min_col; col <= max_col; ++col) {
            line[static_cast<std::size_t>(col - min_col)] =
                row % k == 0 && col % k == 0
                    ? static_cast<std::uint8_t>(
                          model_point(col, row, view_top_x, view_top_y, view_bot_x, view_bot_y))
                    : 0;
        }
        grv_raster_line(static_cast<std::int16_t>(min_col), static_cast<std::int16_t>(max_col),
                        static_cast<std::int16_t>(row), line.data());
    }
}

// Walks the screen in boxes 5 pixels wide and high, evaluating corners first. A box whose corners
// agree is filled without looking inside; any other is handed to model_rows.
void model_boxes()
{
    std::array<std::array<std::int16_t, 2>, 257> buf{};  // upper, lower
    const int min_col = 0, max_col = XMAX, min_row = 0, max_row = YMAX;
    auto sample = [](int col, int row) {
        return model_point(col, row, view_top_x, view_top_y, view_bot_x, view_bot_y);
    };
    int last_box = 0;
    // A last box that would pass the edge is moved left to end on XMAX. With XMAX 1279 the box at
    // 1275 moves to 1274, so h is 1274 / 5 + 1 = 255.
    for (int col = min_col; col < max_col; col += 5)
        last_box = col + 5 > XMAX ? XMAX - 5 : col;
    const int h = (last_box - min_col) / 5 + 1;
    for (int s = 0; s <= h; ++s)
        buf[static_cast<std::size_t>(s)][0] = sample(min_col + 5 * s, min_row);
    for (int row = min_row + 5; row <= max_row; row += 5) {
        (void)kbd_key_waiting();
        for (int c = min_col; c < max_col; c += 5) {
            const int col = c + 5 > XMAX ? XMAX - 5 : c;
            const auto j = static_cast<std::size_t>((col - min_col) / 5);
            // The corner shared by two neighbouring boxes is evaluated for each of them; only the
            // upper corners are reused, from the row before.
            buf[j][1] = sample(col, row);
            buf[j + 1][1] = sample(col + 5, row);
            if (buf[j][1] == buf[j + 1][1] && buf[j][0] == buf[j + 1][0] &&
                buf[j][1] == buf[j][0] && buf[j + 1][1] == buf[j + 1][0]) {
                grv_set_color(buf[j][0]);
                grv_move_to(static_cast<std::int16_t>(col), static_cast<std::int16_t>(row - 5));
                grv_rect_fill(static_cast<std::int16_t>(col + 5), static_cast<std::int16_t>(row));
            } else {
                // The range takes in the shared edges, so a mixed box costs 6 x 6 = 36
                // evaluations, its corners among them.
                model_rows(col, col + 5, row - 5, row, 1);
            }
            if (col != c)
                break;
        }
        // This row's lower corners become the next row's upper ones.
        for (int s = 0; s <= h; ++s)
            buf[static_cast<std::size_t>(s)][0] = buf[static_cast<std::size_t>(s)][1];
    }
}

// Samples a grid d3max pixels apart and draws each cell as two shaded triangles, the value serving
// as both height and shade. Two rows of samples are enough, since a cell needs only its own row
// and the one before.
void model_relief()
{
    grv_set_color(128);
    for (int y = 0; y <= YMAX; ++y)
        grv_h_line(static_cast<std::int16_t>(y), 0, XMAX);
    std::array<std::array<std::uint8_t, 2>, grv_max_width> buf{};  // previous, current
    auto value = [](int col, int row) {
        const auto v = static_cast<std::uint8_t>(
            model_point(col, row, view_top_x, view_top_y, view_bot_x, view_bot_y));
        // Points that never escaped take the largest value instead of the lowest, so the inside of
        // the set joins the highest counts next to it.
        return v == 0 ? static_cast<std::uint8_t>(pmax - 1) : v;
    };
    auto height = [](int base, int v) {
        // Values up to 255 move a vertex by up to half the screen height. At 1024 rows a value of
        // 51 adds 102.4, cut to 102.
        return static_cast<std::int16_t>(static_cast<double>(YResolution) / 510.0 * v + base);
    };
    const int last_col = XMAX / d3max, last_row = YMAX / d3max;
    for (int col = 0; col <= last_col; ++col)
        buf[static_cast<std::size_t>(col)][0] = value(d3max * col, 0);
    for (int row = 1; row <= last_row; ++row) {
        (void)kbd_key_waiting();
        // The loop below starts at column 1 and reads its left neighbour, so column 0 has to be
        // ready first.
        buf[0][1] = value(0, d3max * row);
        for (int col = 1; col <= last_col; ++col) {
            const auto c = static_cast<std::size_t>(col);
            buf[c][1] = value(d3max * col, d3max * row);
            const auto left = static_cast<std::int16_t>(d3max * (col - 1));
            const auto right = static_cast<std::int16_t>(d3max * col);
            const int up = d3max * row, down = d3max * (row + 1);
            const std::int16_t ul = buf[c - 1][0], ur = buf[c][0], ll = buf[c - 1][1],
                               lr = buf[c][1];
            // Both triangles use the upper right and lower left vertices, so they meet along that
            // diagonal without a gap.
            grv_shaded_triangle(left, height(up, ul), ul, right, height(up, ur), ur, left,
                                height(down, ll), ll);
            grv_shaded_triangle(right, height(down, lr), lr, right, height(up, ur), ur, left,
                                height(down, ll), ll);
        }
        for (int col = 0; col <= last_col; ++col)
            buf[static_cast<std::size_t>(col)][0] = buf[static_cast<std::size_t>(col)][1];
    }
}

// 0 "P", the full-detail pass; 1 "F", the box renderer over the screen; 2
// "3", the relief; 3 the start-up picture (the preview at step 8, then the
// box renderer).
void scalar_model(benchmark::State& state)
{
    setenv("VELMO_VIDEO", "headless", 1);
    unsetenv("VELMO_KEYS");
    if (grv_init(0x107) != 0) {
        state.SkipWithError("no headless screen");
        return;
    }
    // The model functions read these globals for scaling and loop bounds, so they are set before
    // the first picture.
    XMAX = static_cast<std::int16_t>(XResolution - 1);
    YMAX = static_cast<std::int16_t>(YResolution - 1);
    style_type = 0;
    (void)set_thread_count(1);
    const auto which = state.range(0);
    for (auto _ : state) {
        switch (which) {
        case 0:
            model_rows(0, XMAX, 0, YMAX, 1);
            break;
        case 1:
            model_boxes();
            break;
        case 2:
            model_relief();
            break;
        default:
            model_rows(0, XMAX, 0, YMAX, 8);
            model_boxes();
            break;
        }
        std::uint8_t pixel = 0;
        // Reading a pixel back inside the timed loop makes drawing still filed with the kit count
        // towards the picture.
        grv_get_raster_line(0, 0, 0, &pixel);
        benchmark::DoNotOptimize(pixel);
    }
    static constexpr std::array<const char*, 4> names = {"P full detail", "F boxes", "3 relief",
                                                         "start-up picture"};
    state.SetLabel(std::string(names[static_cast<std::size_t>(which)]) + ", 1280x1024");
    (void)set_thread_count(threads_available());
}

}  // namespace

// The range has to match the entries of names, which is indexed by the argument.
BENCHMARK(scalar_model)->DenseRange(0, 3)->Unit(benchmark::kMillisecond)->UseRealTime();
