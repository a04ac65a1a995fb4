// The row renderer: which pixels are sampled, that every pixel of the region
// is written and nothing outside it, the poll before every row, and colour
// indices as the low 8 bits of the point values.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <numbers>

#include "explorer_support.h"

namespace {

using namespace explorer_support;

struct region_case {
    std::int16_t vesa;
    int min_col, max_col, min_row, max_row;
    std::int16_t k;
    view v;
};

class gen_mand_test : public ::testing::Test {
protected:
    void TearDown() override { style_type = 0; }
};

TEST_F(gen_mand_test, draws_exactly_what_the_plain_rules_give)
{
    const region_case table[] = {
        // The whole 640x480 screen at step 5: one pixel in 25 evaluated.
        {0x101, 0, 639, 0, 479, 5, default_view},
        // Samples anchored at the screen's origin: columns and rows 16..40.
        {0x101, 13, 40, 13, 40, 4, default_view},
        {0x101, 13, 40, 13, 40, -4, default_view},
        {0x100, 100, 147, 3, 9, 3, {-0.8, 0.1, -0.7, 0.2}},
        {0x100, 0, 99, 0, 99, 1, {-0.75, 0.05, -0.74, 0.06}},
        // A step of -32768: only column 0 of row 0 is a multiple.
        {0x100, 0, 30, 0, 3, -32768, default_view},
        // The whole width of the widest screen fills the line buffer.
        {0x107, 0, 1279, 1020, 1023, 1, default_view},
    };
    for (const region_case& c : table) {
        SCOPED_TRACE(::testing::Message() << "region " << c.min_col << ".." << c.max_col << " x "
                                          << c.min_row << ".." << c.max_row << " step " << c.k);
        open_headless(c.vesa);
        const int width = XResolution;
        screen want = pattern(width, YResolution, 3);
        screen_load(want);
        grv_reset_counts();
        ASSERT_EQ(
            gen_mand(c.v.top_x, c.v.top_y, c.v.bot_x, c.v.bot_y,
                     static_cast<std::int16_t>(c.min_col), static_cast<std::int16_t>(c.max_col),
                     static_cast<std::int16_t>(c.min_row), static_cast<std::int16_t>(c.max_row),
                     c.k),
            1);
        reference_rows(want, width, c.v, c.min_col, c.max_col, c.min_row, c.max_row, c.k);
        EXPECT_TRUE(same_screen(screen_copy(), want, width));
        // One poll and one row write per row, nothing else.
        const grv_call_counts n = grv_counts();
        const unsigned long rows = static_cast<unsigned long>(c.max_row - c.min_row + 1);
        EXPECT_EQ(n.key_polls, rows);
        EXPECT_EQ(n.raster_line, rows);
        EXPECT_EQ(n.key_reads + n.rect_fill + n.h_line + n.v_line + n.set_color, 0u);
    }
}

TEST_F(gen_mand_test, step_5_samples_only_multiples_of_5)
{
    // A plain statement of the fact, independent of the reference above:
    // off the grid everything is 0, on it the point value.
    open_headless(0x101);
    ASSERT_EQ(gen_mand(-2.2, -1.2, 0.6, 1.2, 0, 639, 0, 479, 5), 1);
    int samples = 0;
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x) {
            const bool grid = x % 5 == 0 && y % 5 == 0;
            samples += grid;
            const auto want = grid ? static_cast<std::uint8_t>(point(static_cast<std::int16_t>(x),
                                                                     static_cast<std::int16_t>(y),
                                                                     -2.2, -1.2, 0.6, 1.2))
                                   : std::uint8_t{0};
            ASSERT_EQ(grv_pixel(x, y), want) << x << ", " << y;
        }
    EXPECT_EQ(samples, 128 * 96);
}

TEST_F(gen_mand_test, a_waiting_key_stops_before_the_first_row_and_stays)
{
    open_headless(0x100);
    const screen before = pattern(640, 400, 9);
    screen_load(before);
    const std::uint8_t key[] = {'x'};
    kbd_use_bytes(key, 1, true);
    EXPECT_EQ(gen_mand(-2.2, -1.2, 0.6, 1.2, 0, 639, 0, 399, 4), 0);
    EXPECT_TRUE(same_screen(screen_copy(), before, 640));
    EXPECT_TRUE(kbd_key_waiting());
    EXPECT_EQ(kbd_read_key(), 'x');
}

TEST_F(gen_mand_test, a_key_arriving_stops_at_the_next_row)
{
    open_headless(0x100);
    screen want = pattern(640, 400, 5);
    screen_load(want);
    grv_reset_counts();
    kbd_key_arrives_at_poll(4, 'R');  // rows 10, 11, 12 are drawn, 13 finds it
    EXPECT_EQ(gen_mand(-2.2, -1.2, 0.6, 1.2, 20, 300, 10, 200, 1), 0);
    reference_rows(want, 640, default_view, 20, 300, 10, 12, 1);
    EXPECT_TRUE(same_screen(screen_copy(), want, 640));
    EXPECT_EQ(grv_counts().raster_line, 3u);
    EXPECT_EQ(kbd_read_key(), 'R');
}

TEST_F(gen_mand_test, an_empty_row_range_neither_polls_nor_draws)
{
    open_headless(0x100);
    const std::uint8_t key[] = {'x'};
    kbd_use_bytes(key, 1, true);  // a poll would find it and return 0
    const screen before = screen_copy();
    EXPECT_EQ(gen_mand(-2.2, -1.2, 0.6, 1.2, 0, 639, 11, 10, 4), 1);
    const grv_call_counts n = grv_counts();
    EXPECT_EQ(n.key_polls, 0u);
    EXPECT_EQ(n.raster_line, 0u);
    EXPECT_TRUE(same_screen(screen_copy(), before, 640));
}

TEST_F(gen_mand_test, colours_are_the_low_8_bits_of_the_values)
{
    open_headless(0x100);
    // Style 2 gives 256 only where the sine is exactly 1.0: find a real c
    // whose orbit has |z|^2 = pi/2 after 4 steps (|z|^2 grows with c here).
    auto m4 = [](double c) {
        double z = 0.0;
        for (int i = 0; i < 4; ++i)
            z = z * z - 0.0 * 0.0 + c;
        return z * z;
    };
    double lo = 0.0;
    double hi = 0.5;
    for (int i = 0; i < 200; ++i) {
        const double mid = lo + (hi - lo) / 2;
        (m4(mid) < std::numbers::pi / 2 ? lo : hi) = mid;
    }
    struct pixel_case {
        std::int16_t style;
        double x, y;
        std::int16_t value;
        std::uint8_t colour;
    };
    const pixel_case table[] = {
        {2, hi, 0.0, 256, 0}, {1, 0.25, 0.0, -10, 246}, {1, -0.75, 0.1, -20, 236}};
    for (const pixel_case& c : table) {
        style_type = c.style;
        // Column 0 of row 0 is the point (top_x, bot_y) itself.
        const double y = c.y;
        ASSERT_EQ(point(0, 0, c.x, -1.0, 1.0, y), c.value);
        grv_set_color(77);
        grv_move_to(0, 0);
        grv_rect_fill(3, 3);
        EXPECT_EQ(gen_mand(c.x, -1.0, 1.0, y, 0, 0, 0, 0, 1), 1);
        EXPECT_EQ(grv_pixel(0, 0), c.colour) << "value " << c.value;
        EXPECT_EQ(grv_pixel(1, 0), 77);
    }
}

}  // namespace
