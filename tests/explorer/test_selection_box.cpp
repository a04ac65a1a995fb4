// The selection box: what it saves, what it draws, and that taking it away
// gives back exactly the picture under it.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "explorer_support.h"
#include "gravik_inspect.h"
#include "velmo.h"

namespace {

using explorer_support::open_headless;
using explorer_support::screen_copy;

std::uint8_t pattern(int x, int y) { return test_support::pattern_pixel(x, y, 0); }

void paint_pattern()
{
    std::vector<std::uint8_t> line(XResolution);
    for (int y = 0; y < YResolution; ++y) {
        for (int x = 0; x < XResolution; ++x)
            line[static_cast<std::size_t>(x)] = pattern(x, y);
        grv_raster_line(0, XMAX, static_cast<std::int16_t>(y), line.data());
    }
    for (auto& row : buf2)
        row.fill(0xA5);  // marks the bytes never used
    grv_reset_counts();
}

bool on_outline(int x, int y, int bx, int by, int scale)
{
    const bool in = x >= bx && x <= bx + scale - 1 && y >= by && y <= by + scale - 1;
    return in && (x == bx || x == bx + scale - 1 || y == by || y == by + scale - 1);
}

// The whole screen after frame(bx, by, scale, color), pixel by pixel.
void expect_outline(int bx, int by, int scale, int color)
{
    for (int y = 0; y < YResolution; ++y)
        for (int x = 0; x < XResolution; ++x) {
            const int want = on_outline(x, y, bx, by, scale) ? color : pattern(x, y);
            ASSERT_EQ(grv_pixel(x, y), want) << x << ',' << y;
        }
}

TEST(Frame, FirstBoxSavesTenRowsOfElevenPixelsAndDrawsTheOutline)
{
    open_headless(0x100);
    paint_pattern();
    frame(0, 0, 10, 128);
    const grv_call_counts n = grv_counts();
    EXPECT_EQ(n.get_raster_line, 10UL);
    EXPECT_EQ(n.set_color, 1UL);
    EXPECT_EQ(n.h_line, 2UL);
    EXPECT_EQ(n.v_line, 2UL);
    EXPECT_EQ(n.raster_line, 0UL);
    for (int i = 0; i < buf2_side; ++i)
        for (int b = 0; b < buf2_side; ++b) {
            const std::uint8_t want = i < 10 && b <= 10 ? pattern(b, i) : 0xA5;
            ASSERT_EQ(buf2[static_cast<std::size_t>(i)][static_cast<std::size_t>(b)], want)
                << i << ',' << b;
        }
    // Rows 0 and 9 and columns 0 and 9 in colour 128; column 10 and the
    // inside keep their pixels.
    expect_outline(0, 0, 10, 128);
}

struct box_case {
    std::int16_t x, y, scale, color;
};

class FrameRestore : public ::testing::TestWithParam<box_case> {};

TEST_P(FrameRestore, KillFrameGivesBackThePictureExactly)
{
    open_headless(0x101);
    const box_case c = GetParam();
    paint_pattern();
    const std::vector<std::uint8_t> before = screen_copy();
    frame(c.x, c.y, c.scale, c.color);
    expect_outline(c.x, c.y, c.scale, c.color);
    EXPECT_EQ(grv_counts().get_raster_line, static_cast<unsigned long>(c.scale));
    grv_reset_counts();
    kill_frame(c.x, c.y, c.scale);
    const grv_call_counts n = grv_counts();
    EXPECT_EQ(n.raster_line, static_cast<unsigned long>(c.scale));
    EXPECT_EQ(n.set_color + n.h_line + n.v_line + n.get_raster_line, 0UL);
    EXPECT_TRUE(explorer_support::same_screen(screen_copy(), before, XResolution));
    // Exactly rows 0..scale-1 and bytes 0..scale of buf2 are used.
    for (int i = 0; i < buf2_side; ++i)
        for (int b = 0; b < buf2_side; ++b) {
            const bool used = i < c.scale && b <= c.scale;
            const std::uint8_t want = used ? pattern(c.x + b, c.y + i) : 0xA5;
            ASSERT_EQ(buf2[static_cast<std::size_t>(i)][static_cast<std::size_t>(b)], want)
                << i << ',' << b;
        }
}

// The first box, an odd side, the largest side the command loop uses, the
// bottom right corner of the screen, and colour 0 as after the relief view.
INSTANTIATE_TEST_SUITE_P(Boxes, FrameRestore,
                         ::testing::Values(box_case{0, 0, 10, 128}, box_case{13, 7, 11, 3},
                                           box_case{100, 50, 98, 128},
                                           box_case{639 - 98, 479 - 97, 98, 255},
                                           box_case{200, 300, 40, 0}));

TEST(Frame, TwoFramesWithoutAKillBringTheFirstOutlineBack)
{
    open_headless(0x100);
    paint_pattern();
    frame(20, 20, 30, 128);
    const std::vector<std::uint8_t> with_first = screen_copy();
    frame(30, 30, 30, 7);
    kill_frame(30, 30, 30);
    EXPECT_TRUE(explorer_support::same_screen(screen_copy(), with_first, XResolution));
    expect_outline(20, 20, 30, 128);
}

TEST(Frame, ColourStaysCurrent)
{
    open_headless(0x100);
    paint_pattern();
    frame(5, 5, 10, 42);
    grv_move_to(300, 300);
    grv_rect_fill(301, 301);
    EXPECT_EQ(grv_pixel(300, 300), 42);
}

// Sides that buf2 cannot hold are left alone altogether.
TEST(Frame, SideOutsideTheBufferDoesNothing)
{
    open_headless(0x100);
    for (std::int16_t scale : {0, -1, -98, 100, 101, 300, INT16_MIN, INT16_MAX}) {
        SCOPED_TRACE(scale);
        paint_pattern();
        const std::vector<std::uint8_t> before = screen_copy();
        frame(10, 10, scale, 128);
        kill_frame(10, 10, scale);
        const grv_call_counts n = grv_counts();
        EXPECT_EQ(n.get_raster_line + n.raster_line + n.set_color + n.h_line + n.v_line, 0UL);
        EXPECT_TRUE(explorer_support::same_screen(screen_copy(), before, XResolution));
        for (const auto& row : buf2)
            for (std::uint8_t b : row)
                ASSERT_EQ(b, 0xA5);
    }
}

// The kit drops what falls off the screen, so a box partly off it leaves
// the screen as it was once taken away.
TEST(Frame, BoxPartlyOffTheScreenIsTakenAwayCleanly)
{
    open_headless(0x100);
    for (const box_case c : {box_case{630, 390, 40, 9}, box_case{-20, -30, 50, 9},
                             box_case{INT16_MAX - 5, INT16_MAX - 5, 99, 9}}) {
        paint_pattern();
        const std::vector<std::uint8_t> before = screen_copy();
        frame(c.x, c.y, c.scale, c.color);
        kill_frame(c.x, c.y, c.scale);
        EXPECT_TRUE(explorer_support::same_screen(screen_copy(), before, XResolution))
            << c.x << ',' << c.y;
    }
}

}  // namespace
