// The relief view: clear_screen, and d3_gen_mand against the triangles its
// rules call for, drawn by the test with the same kit.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <ostream>
#include <random>
#include <vector>

#include "explorer_support.h"
#include "gravik_inspect.h"
#include "pool.h"
#include "velmo.h"

namespace {

using explorer_support::open_headless;
using explorer_support::screen_copy;
using explorer_support::view;

// Draws reliefs on a headless screen and checks them by pixels and by counts of triangles, lines
// and key polls. For the pixel comparison, draw_reference and d3_gen_mand each draw the same view
// over the same cleared background, and the two screen copies must agree. A mode has to be opened
// first, since the loops and heights depend on the screen size. Counts are reset after clearing,
// so that they cover the relief alone. The view here lies inside the main cardioid, where the
// default style gives 0 at every node.
constexpr view inside_view{-0.2, -0.05, -0.1, 0.05};

// The relief the plain way: every node evaluated where it is needed (twice
// for most), 0 taken as 255, the height in floating point as
// YResolution / 510.0 * v + base truncated, and the two triangles of each
// cell in painter's order.
void draw_reference(const view& v)
{
    // Results can be negative, and the mask brings them into 0 to 255: -10 becomes 246. A 0 then
    // takes the top value, so inside points sink deepest.
    auto value = [&](int col, int row) {
        const int r = point(static_cast<std::int16_t>(col), static_cast<std::int16_t>(row), v.top_x,
                            v.top_y, v.bot_x, v.bot_y) &
                      255;
        return r == 0 ? pmax - 1 : r;
    };
    // A larger value lies lower on the screen. With 480 rows, value 255 adds 240 to the base and
    // value 1 adds 0.94, which truncates to nothing.
    auto screen_row = [](int base, int val) {
        return static_cast<std::int16_t>(static_cast<double>(YResolution) / 510.0 * val + base);
    };
    // Far grid rows come first, so nearer ones paint over them where they overlap. Reversing the
    // loop would change the picture.
    for (int r = 1; r <= YMAX / d3max; ++r) {
        for (int c = 1; c <= XMAX / d3max; ++c) {
            const int ul = value(d3max * (c - 1), d3max * (r - 1));
            const int ur = value(d3max * c, d3max * (r - 1));
            const int ll = value(d3max * (c - 1), d3max * r);
            const int lr = value(d3max * c, d3max * r);
            const auto left = static_cast<std::int16_t>(d3max * (c - 1));
            const auto right = static_cast<std::int16_t>(d3max * c);
            // A node is drawn one grid step below the row it was evaluated at. The first base is
            // therefore d3max, not 0, and the rows above it are never touched.
            const int up = d3max * r, down = d3max * (r + 1);
            grv_shaded_triangle(left, screen_row(up, ul), static_cast<std::int16_t>(ul), right,
                                screen_row(up, ur), static_cast<std::int16_t>(ur), left,
                                screen_row(down, ll), static_cast<std::int16_t>(ll));
            // This second half shares the edge from upper right to lower left with the first, and
            // wins wherever the two overlap.
            grv_shaded_triangle(right, screen_row(down, lr), static_cast<std::int16_t>(lr), right,
                                screen_row(up, ur), static_cast<std::int16_t>(ur), left,
                                screen_row(down, ll), static_cast<std::int16_t>(ll));
        }
    }
}

TEST(ClearScreen, EveryPixelOneRowAtATime)
{
    open_headless(0x101);
    grv_reset_counts();
    clear_screen(77);
    // The colour is set once for the whole screen, then each of the 480 rows takes one horizontal
    // line.
    EXPECT_EQ(grv_counts().set_color, 1UL);
    EXPECT_EQ(grv_counts().h_line, 480UL);
    for (std::uint8_t p : screen_copy())
        ASSERT_EQ(p, 77);
    // The pixel already holds 77, so the fill can only change it if some other colour had become
    // current.
    grv_move_to(3, 3);
    grv_rect_fill(3, 3);  // the colour stays current
    EXPECT_EQ(grv_pixel(3, 3), 77);
}

TEST(Relief, ViewInsideTheSetSinksByHalfTheScreen)
{
    open_headless(0x101);
    clear_screen(128);
    grv_reset_counts();
    const view v = inside_view;
    ASSERT_EQ(d3_gen_mand(v.top_x, v.top_y, v.bot_x, v.bot_y), 1);
    // At 640 by 480 with a step of 2 there are 319 by 239 cells, each with two triangles.
    EXPECT_EQ(grv_counts().shaded_triangle, 2UL * 319UL * 239UL);
    // The keyboard is polled once per grid row, not once per cell.
    EXPECT_EQ(grv_counts().key_polls, 239UL);
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x) {
            // Each node counts as 255 and sinks by 480 * 255 / 510 = 240 rows. The first base row
            // is 2, so the colour starts at row 242. The last cell ends at column 638, which
            // leaves column 639 as background.
            const int want = y <= 241 || x == 639 ? 128 : 255;
            ASSERT_EQ(grv_pixel(x, y), want) << x << ',' << y;
        }
}

struct mode_case {
    std::int16_t mode;
    int views;
};
// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// mode_case. The mode prints in decimal: 0x100 appears as 256.
void PrintTo(const mode_case& c, std::ostream* os)
{
    *os << "mode " << c.mode << ", " << c.views << " views";
}

class ReliefAgainstReference : public ::testing::TestWithParam<mode_case> {};

TEST_P(ReliefAgainstReference, RandomViewsInAllStyles)
{
    open_headless(GetParam().mode);
    // A fixed seed for each mode makes a failing view repeatable, while different modes get
    // different views.
    std::mt19937 rng(99u + static_cast<unsigned>(GetParam().mode));
    std::uniform_real_distribution<double> cx(-1.9, 0.4), cy(-1.1, 1.1), e(-2.5, 0.3);
    for (int i = 0; i < GetParam().views; ++i) {
        style_type = static_cast<std::int16_t>(i % 3);
        const double half = std::pow(10.0, e(rng));
        const double x = cx(rng), y = cy(rng);
        // The first view is the default one. Its random numbers are drawn anyway, but not used.
        const view v = i == 0 ? view{-2.2, -1.2, 0.6, 1.2}
                              : view{x - half * 1.4, y - half, x + half * 1.4, y + half};
        SCOPED_TRACE(::testing::Message() << "view " << v.top_x << ' ' << v.top_y << ' ' << v.bot_x
                                          << ' ' << v.bot_y << " style " << style_type);
        clear_screen(128);
        draw_reference(v);
        // The copy must be taken before the next clear_screen wipes the reference picture.
        const std::vector<std::uint8_t> expected = screen_copy();
        clear_screen(128);
        ASSERT_EQ(d3_gen_mand(v.top_x, v.top_y, v.bot_x, v.bot_y), 1);
        const std::vector<std::uint8_t> actual = screen_copy();
        EXPECT_TRUE(explorer_support::same_screen(actual, expected, XResolution));
        // Rows 0 and 1 and the last column keep the background.
        for (int x = 0; x <= XMAX; ++x) {
            ASSERT_EQ(grv_pixel(x, 0), 128);
            ASSERT_EQ(grv_pixel(x, 1), 128);
        }
        for (int y = 0; y <= YMAX; ++y)
            ASSERT_EQ(grv_pixel(XMAX, y), 128);
    }
}

// The name is the mode in decimal, so two cases with the same mode would clash, as test names must
// be unique.
INSTANTIATE_TEST_SUITE_P(Modes, ReliefAgainstReference,
                         ::testing::Values(mode_case{0x100, 4}, mode_case{0x103, 3}),
                         [](const auto& info) { return std::to_string(info.param.mode); });

TEST(Relief, KeyWaitingAtTheCallDrawsNoTriangle)
{
    open_headless(0x100);
    const std::uint8_t key[1] = {'3'};
    kbd_use_bytes(key, 1, true);
    clear_screen(128);
    grv_reset_counts();
    EXPECT_EQ(d3_gen_mand(-2.2, -1.2, 0.6, 1.2), 0);
    EXPECT_EQ(grv_counts().shaded_triangle, 0UL);
    // The first poll comes before any drawing, and a waiting key ends the call there with result
    // 0.
    EXPECT_EQ(grv_counts().key_polls, 1UL);
    for (std::uint8_t p : screen_copy())
        ASSERT_EQ(p, 128);
    // The poll only looks at the key. It stays queued for the caller to read.
    EXPECT_TRUE(kbd_key_waiting());
    EXPECT_EQ(kbd_read_key(), '3');
}

// Stopped at the third poll: grid rows 1 and 2 are drawn, whole.
TEST(Relief, KeyArrivingStopsAfterWholeGridRows)
{
    open_headless(0x100);
    const view v = inside_view;
    clear_screen(128);
    grv_reset_counts();
    kbd_key_arrives_at_poll(3, 'q');
    EXPECT_EQ(d3_gen_mand(v.top_x, v.top_y, v.bot_x, v.bot_y), 0);
    // Each poll precedes its grid row, so stopping at the third leaves two full rows of 319 cells:
    // 1276 triangles.
    EXPECT_EQ(grv_counts().shaded_triangle, 2UL * 319UL * 2UL);
    EXPECT_EQ(grv_counts().key_polls, 3UL);
    EXPECT_EQ(kbd_read_key(), 'q');
}

// With several threads each grid row's cells are filed by the thread that
// evaluated it and drawn in tiles by whichever threads are free: the same
// screen, the same counts and the same result as on one thread, on random
// views and styles, with a key arriving part way or none, for thread
// counts from two to more than the cores.
TEST(Relief, ManyThreadsDrawWhatOneThreadDraws)
{
    std::mt19937 rng(2024u);
    std::uniform_real_distribution<double> cx(-1.9, 0.4), cy(-1.1, 1.1), e(-6.0, 0.5);
    std::uniform_int_distribution<int> poll(0, 400);
    for (int i = 0; i < 12; ++i) {
        const std::int16_t mode = i % 3 == 0 ? 0x107 : 0x100;
        const double half = std::pow(10.0, e(rng));
        const double x = cx(rng), y = cy(rng);
        // The first view lies inside the set: its lower grid rows sink
        // below the screen, and their cells draw nothing.
        const view v =
            i == 0 ? inside_view : view{x - half * 1.4, y - half, x + half * 1.4, y + half};
        const std::int16_t style = static_cast<std::int16_t>(i % 3);
        const unsigned long key_at = i % 2 == 0 ? 0 : static_cast<unsigned long>(poll(rng));
        auto draw = [&](int threads, std::int16_t& result, grv_call_counts& counts) {
            open_headless(mode);
            EXPECT_TRUE(set_thread_count(threads));
            style_type = style;
            clear_screen(128);
            grv_reset_counts();
            if (key_at != 0)
                kbd_key_arrives_at_poll(key_at, 'x');
            result = d3_gen_mand(v.top_x, v.top_y, v.bot_x, v.bot_y);
            counts = grv_counts();
            return screen_copy();
        };
        std::int16_t one_result = -1;
        grv_call_counts one_counts{};
        const std::vector<std::uint8_t> one = draw(1, one_result, one_counts);
        for (const int threads : {2, 3, 5, 8, 15, 23}) {
            if (!set_thread_count(threads))
                continue;  // a build without the pool
            SCOPED_TRACE(::testing::Message() << "view " << i << " threads " << threads);
            std::int16_t result = -1;
            grv_call_counts counts{};
            const std::vector<std::uint8_t> many = draw(threads, result, counts);
            EXPECT_EQ(result, one_result);
            EXPECT_EQ(counts.shaded_triangle, one_counts.shaded_triangle);
            EXPECT_EQ(counts.key_polls, one_counts.key_polls);
            EXPECT_TRUE(explorer_support::same_screen(many, one, XResolution));
        }
    }
    style_type = 0;
    EXPECT_TRUE(set_thread_count(threads_available()));
}

// The integer heights the relief uses are the floating form's for every
// mode, every value and every base row.
TEST(Relief, IntegerAndFloatingHeightsAgree)
{
    // Exact quotients are the risky cases: 480 * 17 / 510 is 16, and a floating product slightly
    // below it would truncate to 15. Values start at 1 because the relief replaces 0 by 255.
    for (int yres : {400, 480, 600, 768, 1024}) {
        for (int base = 0; base <= yres + d3max; base += d3max)
            for (int v = 1; v <= 255; ++v)
                ASSERT_EQ(static_cast<int>(static_cast<double>(yres) / 510.0 * v + base),
                          base + yres * v / 510)
                    << yres << ' ' << base << ' ' << v;
        // The deepest possible sink is half the screen height, for example 200 rows out of 400.
        EXPECT_EQ(yres * 255 / 510, yres / 2);
    }
}

}  // namespace
