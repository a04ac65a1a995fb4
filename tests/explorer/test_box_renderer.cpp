// The box renderer against a plain re-statement of its rules, pixel for
// pixel, and the geometry facts of the whole screen.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <ostream>
#include <random>
#include <vector>

#include "explorer_support.h"
#include "gravik_inspect.h"
#include "velmo.h"

namespace {

using explorer_support::open_headless;
using explorer_support::screen_copy;
using explorer_support::view;

int width() { return XResolution; }
int height() { return YResolution; }

using explorer_support::paint_pattern;

// What the renderer must do, said the plain way: the same box columns and
// slots (the moved box at the right edge sharing the slot of the box before
// it), corners compared as 16-bit results, uniform blocks filled, the others
// drawn pixel by pixel a row at a time with a poll before each row, as the
// row renderer does. `key_at` is the poll (counted from 1) from which a key
// is waiting; 0 for none.
struct reference_result {
    int result = 1;
    int fills = 0;
    int detailed = 0;  // blocks handed to the row renderer
    int polls = 0;
};

reference_result reference(std::vector<std::uint8_t>& img, const view& v, int min_col, int max_col,
                           int min_row, int max_row, int key_at = 0)
{
    reference_result r;
    auto poll = [&] {
        ++r.polls;
        return key_at != 0 && r.polls >= key_at;
    };
    auto put = [&](int x, int y, int c) {
        if (x >= 0 && x < width() && y >= 0 && y < height())
            img[static_cast<std::size_t>(y * width() + x)] = static_cast<std::uint8_t>(c);
    };
    auto p = [&](int c, int row) {
        return point(static_cast<std::int16_t>(c), static_cast<std::int16_t>(row), v.top_x, v.top_y,
                     v.bot_x, v.bot_y);
    };

    std::vector<int> cols;
    for (int c = min_col; c < max_col; c += 5) {
        if (c + 5 > XMAX) {
            cols.push_back(XMAX - 5);
            break;
        }
        cols.push_back(c);
    }
    std::vector<std::int16_t> up(257), lo(257);
    int h = cols.empty() ? -1 : (cols.back() - min_col) / 5 + 1;
    for (int s = 0; s <= h; ++s)
        up[static_cast<std::size_t>(s)] = p(min_col + 5 * s, min_row);

    for (int row = min_row + 5; row <= max_row; row += 5) {
        if (poll()) {
            r.result = 0;
            return r;
        }
        for (int c : cols) {
            const auto j = static_cast<std::size_t>((c - min_col) / 5);
            lo[j] = p(c, row);
            lo[j + 1] = p(c + 5, row);
            if (lo[j] == lo[j + 1] && up[j] == up[j + 1] && lo[j] == up[j]) {
                ++r.fills;
                for (int y = row - 5; y <= row; ++y)
                    for (int x = c; x <= c + 5; ++x)
                        put(x, y, up[j] & 255);
            } else {
                ++r.detailed;
                for (int y = row - 5; y <= row; ++y) {
                    if (poll())
                        break;
                    for (int x = c; x <= c + 5; ++x)
                        put(x, y, p(x, y) & 255);
                }
            }
        }
        for (int s = 0; s <= h; ++s)
            up[static_cast<std::size_t>(s)] = lo[static_cast<std::size_t>(s)];
    }
    return r;
}

// Runs the renderer and the reference on the same patterned screen and
// compares everything that can be seen from outside.
void check_against_reference(const view& v, int min_col, int max_col, int min_row, int max_row,
                             unsigned seed)
{
    paint_pattern(seed);
    std::vector<std::uint8_t> expected = screen_copy();
    const reference_result ref = reference(expected, v, min_col, max_col, min_row, max_row);
    const std::int16_t got =
        box_gen_mand(v.top_x, v.top_y, v.bot_x, v.bot_y, static_cast<std::int16_t>(min_col),
                     static_cast<std::int16_t>(max_col), static_cast<std::int16_t>(min_row),
                     static_cast<std::int16_t>(max_row));
    const grv_call_counts n = grv_counts();
    SCOPED_TRACE(::testing::Message()
                 << "view " << v.top_x << ' ' << v.top_y << ' ' << v.bot_x << ' ' << v.bot_y
                 << " region " << min_col << ".." << max_col << " x " << min_row << ".." << max_row
                 << " style " << style_type);
    EXPECT_EQ(got, 1);
    EXPECT_EQ(n.rect_fill, static_cast<unsigned long>(ref.fills));
    EXPECT_EQ(n.set_color, static_cast<unsigned long>(ref.fills));
    EXPECT_EQ(n.move_to, static_cast<unsigned long>(ref.fills));
    EXPECT_EQ(n.raster_line, 6UL * static_cast<unsigned long>(ref.detailed));
    EXPECT_EQ(n.key_polls, static_cast<unsigned long>(ref.polls));
    const std::vector<std::uint8_t> actual = screen_copy();
    std::size_t differ = 0, first = 0;
    for (std::size_t i = 0; i < actual.size(); ++i)
        if (actual[i] != expected[i] && differ++ == 0)
            first = i;
    EXPECT_EQ(differ, 0U) << "first at column " << first % static_cast<std::size_t>(width())
                          << " row " << first / static_cast<std::size_t>(width());
}

view random_view(std::mt19937& rng)
{
    std::uniform_real_distribution<double> cx(-1.9, 0.4), cy(-1.1, 1.1), e(-3.0, 0.3);
    const double half = std::pow(10.0, e(rng));
    const double x = cx(rng), y = cy(rng);
    return {x - half * 1.4, y - half, x + half * 1.4, y + half};
}

// The default view and one wholly inside the main cardioid.
using explorer_support::default_view;
constexpr view inside_view{-0.2, -0.05, -0.1, 0.05};

struct mode_case {
    std::int16_t mode;
    int views;
};
void PrintTo(const mode_case& c, std::ostream* os)
{
    *os << "mode " << c.mode << ", " << c.views << " views";
}

class BoxAgainstReference : public ::testing::TestWithParam<mode_case> {};

TEST_P(BoxAgainstReference, RandomViewsAndRegionsInAllStyles)
{
    open_headless(GetParam().mode);
    std::mt19937 rng(1234u + static_cast<unsigned>(GetParam().mode));
    for (int i = 0; i < GetParam().views; ++i) {
        style_type = static_cast<std::int16_t>(i % 3);
        const view v = i == 0 ? default_view : random_view(rng);
        // The whole screen, a selection-box region, one touching the right
        // edge, and a random one.
        check_against_reference(v, 0, XMAX, 0, YMAX, static_cast<unsigned>(i));
        std::uniform_int_distribution<int> side(5, 49), any_col(0, XMAX), any_row(0, YMAX);
        const int scale = 2 * side(rng);
        const int bx = std::uniform_int_distribution<int>(0, XMAX - scale)(rng);
        const int by = std::uniform_int_distribution<int>(0, YMAX - scale)(rng);
        check_against_reference(v, bx, bx + scale, by, by + scale, 7u);
        const int edge = XMAX - std::uniform_int_distribution<int>(6, 60)(rng);
        check_against_reference(v, edge, XMAX, by, by + scale, 9u);
        int a = any_col(rng), b = any_col(rng), c = any_row(rng), d = any_row(rng);
        if (a > b)
            std::swap(a, b);
        if (c > d)
            std::swap(c, d);
        check_against_reference(v, a, b, c, d, 11u);
    }
}

INSTANTIATE_TEST_SUITE_P(Modes, BoxAgainstReference,
                         ::testing::Values(mode_case{0x100, 9}, mode_case{0x103, 4}),
                         [](const auto& info) { return std::to_string(info.param.mode); });

TEST(BoxGeometry, WholeScreenOf640x400)
{
    open_headless(0x100);
    paint_pattern(3);
    const std::vector<std::uint8_t> before = screen_copy();
    const view v = inside_view;
    ASSERT_EQ(box_gen_mand(v.top_x, v.top_y, v.bot_x, v.bot_y, 0, XMAX, 0, YMAX), 1);
    const grv_call_counts n = grv_counts();
    // Every block is inside the set: 128 boxes in each of 79 bands, one
    // colour, one position and one fill each, one poll per band.
    EXPECT_EQ(n.rect_fill, 128UL * 79UL);
    EXPECT_EQ(n.set_color, 128UL * 79UL);
    EXPECT_EQ(n.move_to, 128UL * 79UL);
    EXPECT_EQ(n.raster_line, 0UL);
    EXPECT_EQ(n.key_polls, 79UL);
    const std::vector<std::uint8_t> after = screen_copy();
    for (int y = 0; y < 400; ++y)
        for (int x = 0; x < 640; ++x) {
            const auto i = static_cast<std::size_t>(y * 640 + x);
            if (y <= 395) {
                ASSERT_EQ(after[i], 0) << x << ',' << y;
            } else {
                ASSERT_EQ(after[i], before[i]) << x << ',' << y;
            }
        }
}

// On the real axis every row gives the same values, and the set ends at
// 0.25. Placing that end between columns 636 and 637 makes the moved box at
// 634 visible in the counts: it overwrites the lower values of slots 126 and
// 127 with the samples at 634 and 639, so from the second band on the box at
// 630 (uniform on its own columns 630..635) sees the escaping sample of
// column 639 among its top corners and goes to the row renderer.
TEST(BoxGeometry, MovedBoxAt634SharesTheSlotsOfTheBoxAt630)
{
    open_headless(0x100);
    const double d = 0.001;
    const double top_x = 0.25 - 636.5 * d;
    const view v{top_x, 0.0, top_x + 639 * d, 0.0};
    ASSERT_EQ(point(636, 0, v.top_x, v.top_y, v.bot_x, v.bot_y), 0);
    ASSERT_NE(point(637, 0, v.top_x, v.top_y, v.bot_x, v.bot_y), 0);
    ASSERT_NE(point(639, 0, v.top_x, v.top_y, v.bot_x, v.bot_y),
              point(637, 0, v.top_x, v.top_y, v.bot_x, v.bot_y));
    paint_pattern(5);
    ASSERT_EQ(box_gen_mand(v.top_x, v.top_y, v.bot_x, v.bot_y, 0, XMAX, 0, YMAX), 1);
    const grv_call_counts n = grv_counts();
    // First band: 127 fills and the box at 634; then 126 fills, the box at
    // 630 and the box at 634 in each of the 78 other bands.
    EXPECT_EQ(n.rect_fill, 127UL + 78UL * 126UL);
    EXPECT_EQ(n.raster_line, 6UL * (1UL + 78UL * 2UL));
    // Every pixel of rows 0..395 shows its own value: the box at 634 ends
    // on column 639.
    for (int y = 0; y <= 395; ++y)
        for (int x = 630; x < 640; ++x)
            ASSERT_EQ(
                grv_pixel(x, y),
                point(static_cast<std::int16_t>(x), 0, v.top_x, v.top_y, v.bot_x, v.bot_y) & 255)
                << x << ',' << y;
}

TEST(BoxGeometry, FirstSelectionBoxRegion)
{
    open_headless(0x101);
    // Columns 0..10, rows 0..10: bands ending at 5 and 10, boxes at 0 and 5.
    check_against_reference(default_view, 0, 10, 0, 10, 1u);
    EXPECT_EQ(grv_counts().key_polls - grv_counts().raster_line, 2UL);
    EXPECT_EQ(grv_counts().rect_fill + grv_counts().raster_line / 6, 4UL);
}

TEST(BoxGeometry, RegionLessThanSixRowsDrawsNothingAndDoesNotPoll)
{
    open_headless(0x100);
    const std::uint8_t key[1] = {'x'};
    kbd_use_bytes(key, 1, true);  // a key waiting would stop any band
    paint_pattern(2);
    const std::vector<std::uint8_t> before = screen_copy();
    EXPECT_EQ(box_gen_mand(-2.2, -1.2, 0.6, 1.2, 0, XMAX, 100, 104), 1);
    EXPECT_EQ(grv_counts().key_polls, 0UL);
    EXPECT_TRUE(explorer_support::same_screen(screen_copy(), before, XResolution));
}

TEST(BoxGeometry, NoColumnsStillPollsEveryBand)
{
    open_headless(0x100);
    paint_pattern(4);
    const std::vector<std::uint8_t> before = screen_copy();
    EXPECT_EQ(box_gen_mand(-2.2, -1.2, 0.6, 1.2, 200, 200, 0, 30), 1);
    EXPECT_EQ(box_gen_mand(-2.2, -1.2, 0.6, 1.2, 300, 100, 0, 30), 1);
    EXPECT_EQ(grv_counts().key_polls, 12UL);
    EXPECT_EQ(grv_counts().rect_fill + grv_counts().raster_line, 0UL);
    EXPECT_TRUE(explorer_support::same_screen(screen_copy(), before, XResolution));

    const std::uint8_t key[1] = {'x'};
    kbd_use_bytes(key, 1, true);
    grv_reset_counts();
    EXPECT_EQ(box_gen_mand(-2.2, -1.2, 0.6, 1.2, 200, 200, 0, 30), 0);
    EXPECT_EQ(grv_counts().key_polls, 1UL);
    EXPECT_TRUE(kbd_key_waiting());  // never taken
}

TEST(BoxInterrupt, KeyWaitingAtTheCallDrawsNothing)
{
    open_headless(0x100);
    const std::uint8_t key[1] = {'+'};
    kbd_use_bytes(key, 1, true);
    paint_pattern(6);
    const std::vector<std::uint8_t> before = screen_copy();
    EXPECT_EQ(box_gen_mand(-2.2, -1.2, 0.6, 1.2, 0, XMAX, 0, YMAX), 0);
    EXPECT_EQ(grv_counts().key_polls, 1UL);
    EXPECT_TRUE(explorer_support::same_screen(screen_copy(), before, XResolution));
    EXPECT_EQ(kbd_read_key(), '+');
}

// Seen from the view's right side the real axis is outside the set on the
// left half of the screen and inside it on the right, so the first band has
// detailed blocks followed by uniform ones.
TEST(BoxInterrupt, KeyArrivingDuringABand)
{
    open_headless(0x100);
    const view v{0.3, -0.02, 0.2, 0.02};
    for (int key_at : {2, 4, 9, 1 + 128 + 3}) {
        SCOPED_TRACE(key_at);
        paint_pattern(8);
        std::vector<std::uint8_t> expected = screen_copy();
        const reference_result ref = reference(expected, v, 0, XMAX, 0, YMAX, key_at);
        ASSERT_EQ(ref.result, 0);
        kbd_key_arrives_at_poll(static_cast<unsigned long>(key_at), 'r');
        EXPECT_EQ(box_gen_mand(v.top_x, v.top_y, v.bot_x, v.bot_y, 0, XMAX, 0, YMAX), 0);
        const grv_call_counts n = grv_counts();
        EXPECT_EQ(n.key_polls, static_cast<unsigned long>(ref.polls));
        EXPECT_EQ(n.rect_fill, static_cast<unsigned long>(ref.fills));
        EXPECT_TRUE(explorer_support::same_screen(screen_copy(), expected, XResolution));
        EXPECT_TRUE(kbd_key_waiting());
        EXPECT_EQ(kbd_read_key(), 'r');
    }
}

TEST(BoxInterrupt, KeyAtTheFirstDetailedBlockLeavesAllDetailButFillsTheRest)
{
    open_headless(0x100);
    const view v{0.3, -0.02, 0.2, 0.02};
    paint_pattern(8);
    const std::vector<std::uint8_t> before = screen_copy();
    std::vector<std::uint8_t> uninterrupted = before;
    const reference_result whole = reference(uninterrupted, v, 0, XMAX, 0, 5);
    ASSERT_GT(whole.fills, 0);
    ASSERT_GT(whole.detailed, 0);
    // Poll 1 is the band's; poll 2 is the first detailed block's first row.
    kbd_key_arrives_at_poll(2, 'r');
    EXPECT_EQ(box_gen_mand(v.top_x, v.top_y, v.bot_x, v.bot_y, 0, XMAX, 0, 10), 0);
    const grv_call_counts n = grv_counts();
    EXPECT_EQ(n.raster_line, 0UL);  // no detailed block wrote a row
    EXPECT_EQ(n.rect_fill, static_cast<unsigned long>(whole.fills));
    EXPECT_EQ(n.key_polls, 1UL + static_cast<unsigned long>(whole.detailed) + 1UL);
    // The band's fills are there, its detailed blocks kept what they showed.
    std::vector<std::uint8_t> expected = before;
    (void)reference(expected, v, 0, XMAX, 0, 10, 2);
    EXPECT_TRUE(explorer_support::same_screen(screen_copy(), expected, XResolution));
    EXPECT_NE(screen_copy(), before);
}

TEST(BoxCorners, InsideTheSetIsOneFillOfColourZero)
{
    open_headless(0x100);
    paint_pattern(1);
    const view v = inside_view;
    ASSERT_EQ(box_gen_mand(v.top_x, v.top_y, v.bot_x, v.bot_y, 20, 25, 30, 35), 1);
    EXPECT_EQ(grv_counts().rect_fill, 1UL);
    EXPECT_EQ(grv_counts().raster_line, 0UL);
    for (int y = 30; y <= 35; ++y)
        for (int x = 20; x <= 25; ++x)
            EXPECT_EQ(grv_pixel(x, y), 0);
}

// The sine style on the real axis, x > 0: the squared modulus after four
// steps grows with x. Finds an x where it is pi/2 + 2 pi k closely enough
// for the result 256, by bisection on the same arithmetic as point.
double squared_modulus_after_four(double x)
{
    double x2 = 0.0, y2 = 0.0;
    for (int i = 0; i < 4; ++i) {
        const double x3 = x2 * x2 - y2 * y2 + x;
        y2 = 2.0 * x2 * y2 + 0.0;
        x2 = x3;
    }
    return x2 * x2 + y2 * y2;
}

double x_for_modulus(double target)
{
    double lo = 0.0, hi = 1.0;
    for (int i = 0; i < 200; ++i) {
        const double mid = lo + (hi - lo) / 2.0;
        (squared_modulus_after_four(mid) < target ? lo : hi) = mid;
    }
    return lo;
}

TEST(BoxCorners, ZeroAnd256DifferInTheSineStyle)
{
    open_headless(0x100);
    style_type = 2;
    const double pi = std::acos(-1.0);
    // A point with result 256 at column 0 (column 0 maps to top_x exactly).
    double x256 = x_for_modulus(pi / 2.0);
    int tries = 0;
    while (point(0, 0, x256, 0.0, 1.0, 0.0) != 256 && tries++ < 1000)
        x256 = std::nextafter(x256, 1.0);
    ASSERT_EQ(point(0, 0, x256, 0.0, 1.0, 0.0), 256);
    // Column 5 near the point where the sine is -1: result 0.
    const double x0 = x_for_modulus(3.0 * pi / 2.0);
    const view v{x256, 0.0, x256 + (x0 - x256) * XMAX / 5.0, 0.0};
    ASSERT_EQ(point(5, 0, v.top_x, v.top_y, v.bot_x, v.bot_y), 0);
    ASSERT_EQ(point(5, 5, v.top_x, v.top_y, v.bot_x, v.bot_y), 0);
    ASSERT_EQ(point(0, 5, v.top_x, v.top_y, v.bot_x, v.bot_y), 256);
    paint_pattern(2);
    ASSERT_EQ(box_gen_mand(v.top_x, v.top_y, v.bot_x, v.bot_y, 0, 5, 0, 5), 1);
    EXPECT_EQ(grv_counts().rect_fill, 0UL);
    EXPECT_EQ(grv_counts().raster_line, 6UL);  // evaluated pixel by pixel
}

// No caller passes these; the renderer must end and stay in its store.
TEST(BoxLimits, ColumnsBeyondTheScreenOrTooWideStillEnd)
{
    open_headless(0x100);
    // max_col past XMAX: the moved box is the band's last.
    check_against_reference(default_view, 600, 700, 0, 20, 3u);
    check_against_reference(default_view, 638, 900, 0, 20, 3u);
    // Regions wider than the store: drawn as far as the store reaches.
    paint_pattern(1);
    EXPECT_EQ(box_gen_mand(-2.2, -1.2, 0.6, 1.2, -2000, XMAX, 0, 10), 1);
    EXPECT_EQ(grv_counts().rect_fill + grv_counts().raster_line / 6, 2UL * 256UL);
    EXPECT_EQ(box_gen_mand(-2.2, -1.2, 0.6, 1.2, INT16_MIN, INT16_MAX, INT16_MAX - 12, INT16_MAX),
              1);
    // A region narrower than a box at the right edge: the moved box starts
    // left of min_col and still takes slot 0.
    check_against_reference(default_view, 635, XMAX, 0, 10, 3u);
}

}  // namespace
