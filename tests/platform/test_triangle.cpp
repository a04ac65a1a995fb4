// Shaded triangles: a plain reference that computes every pixel from the
// rounding rule directly, compared with the kit on many random triangles,
// and the rules the relief view relies on, checked on their own.
#include <algorithm>
#include <array>
#include <random>
#include <set>
#include <vector>

#include "kit_test.h"
#include "triangle_reference.h"

namespace {

using namespace triangle_reference;

TEST(Triangle, MatchesTheReferenceOnRandomTriangles)
{
    std::mt19937 random(2024);
    start_headless(0x100);
    model_screen model{640, 400, std::vector<std::uint8_t>(640 * 400, 0)};
    auto value = [&](int low, int high) {
        return low + static_cast<int>(random() % static_cast<unsigned>(high - low + 1));
    };
    for (int i = 0; i < 20000; ++i) {
        std::array<corner, 3> v;
        const int kind = i % 4;
        for (auto& k : v) {
            if (kind == 0) {  // small, like the relief's cells
                k = {value(-4, 643), value(-4, 403), value(0, 255)};
            } else if (kind == 1) {  // large, across the screen's edges
                k = {value(-700, 1300), value(-500, 900), value(-300, 600)};
            } else if (kind == 2) {  // anywhere in the 16-bit range
                k = {value(-32768, 32767), value(-32768, 32767), value(-32768, 32767)};
            } else {  // near one another
                k = {value(300, 310), value(200, 206), value(0, 255)};
            }
        }
        if (kind == 0) {
            v[1] = {v[0].x + value(-3, 3), v[0].y + value(-6, 6), v[1].c};
            v[2] = {v[0].x + value(-3, 3), v[0].y + value(-6, 6), v[2].c};
        }
        draw(v[0], v[1], v[2]);
        reference_triangle(model, v[0], v[1], v[2]);
        if (i % 500 == 499) {
            ASSERT_EQ(screen_copy(), model.pixels) << "after triangle " << i;
        }
    }
    EXPECT_EQ(grv_counts().shaded_triangle, 20000u);
}

// The relief's common case, triangles within three columns and the top row
// on the screen, has a path of its own; triangles whose top is above the
// screen take the general one. Checked often, so that a wrong pixel is
// seen before a later triangle covers it.
TEST(Triangle, NarrowTrianglesOfAnyHeightMatchTheReference)
{
    std::mt19937 random(3);
    start_headless(0x100);
    model_screen model{640, 400, std::vector<std::uint8_t>(640 * 400, 0)};
    for (int i = 0; i < 30000; ++i) {
        const std::array<corner, 3> v = narrow_triangle(random);
        draw(v[0], v[1], v[2]);
        reference_triangle(model, v[0], v[1], v[2]);
        if (i % 50 == 49) {
            ASSERT_EQ(screen_copy(), model.pixels) << "after triangle " << i;
        }
    }
}

// Small triangles across each edge and corner of the screen, each on a
// fresh screen, so that no later triangle hides a clipping error.
TEST(Triangle, SmallTrianglesAtTheScreensEdgesMatchTheReference)
{
    std::mt19937 random(8);
    for (int i = 0; i < 4000; ++i) {
        start_headless(0x100);
        model_screen model{640, 400, std::vector<std::uint8_t>(640 * 400, 0)};
        const int cx = std::array{0, 639, static_cast<int>(random() % 640)}[random() % 3];
        const int cy = std::array{0, 399, static_cast<int>(random() % 400)}[random() % 3];
        std::array<corner, 3> v;
        for (auto& k : v)
            k = {cx + static_cast<int>(random() % 7) - 3, cy + static_cast<int>(random() % 7) - 3,
                 static_cast<int>(random() % 256)};
        draw(v[0], v[1], v[2]);
        reference_triangle(model, v[0], v[1], v[2]);
        ASSERT_EQ(screen_copy(), model.pixels) << "triangle " << i;
    }
}

TEST(Triangle, CornerOrderAndWindingDoNotMatter)
{
    std::mt19937 random(99);
    start_headless(0x100);
    for (int i = 0; i < 300; ++i) {
        std::array<corner, 3> v;
        for (auto& k : v)
            k = {static_cast<int>(random() % 60), static_cast<int>(random() % 60),
                 static_cast<int>(random() % 256)};
        std::vector<std::uint8_t> first;
        std::array<int, 3> order{0, 1, 2};
        do {
            start_headless(0x100);
            draw(v[order[0]], v[order[1]], v[order[2]]);
            if (first.empty())
                first = screen_copy();
            else
                ASSERT_EQ(screen_copy(), first) << "triangle " << i;
        } while (std::next_permutation(order.begin(), order.end()));
    }
}

// What the relief relies on, for any rounding: corners keep their colours,
// every row from the top corner to the bottom one holds one unbroken span
// that reaches the corners of that row.
TEST(Triangle, EveryRowHasOneSpanAndCornersKeepTheirColours)
{
    std::mt19937 random(5);
    for (int i = 0; i < 2000; ++i) {
        start_headless(0x100);
        std::array<corner, 3> v;
        for (auto& k : v)
            k = {static_cast<int>(random() % 80), static_cast<int>(random() % 80),
                 1 + static_cast<int>(random() % 255)};
        if (i % 3 == 0)
            v[1].y = v[0].y;  // a flat edge
        draw(v[0], v[1], v[2]);
        const int top = std::min({v[0].y, v[1].y, v[2].y});
        const int bottom = std::max({v[0].y, v[1].y, v[2].y});
        for (int y = 0; y < 100; ++y) {
            int first = -1, last = -1, count = 0;
            for (int x = 0; x < 100; ++x)
                if (grv_pixel(x, y) != 0) {
                    if (first < 0)
                        first = x;
                    last = x;
                    ++count;
                }
            if (y < top || y > bottom) {
                ASSERT_EQ(count, 0) << "row " << y;
                continue;
            }
            ASSERT_GT(count, 0) << "row " << y;
            ASSERT_EQ(count, last - first + 1) << "row " << y << " has a gap";
        }
        std::set<std::pair<int, int>> seen;
        bool shared = false;
        for (const auto& k : v)
            shared |= !seen.insert({k.x, k.y}).second;
        if (!shared) {
            for (const auto& k : v)
                ASSERT_EQ(grv_pixel(k.x, k.y), k.c) << "corner " << k.x << "," << k.y;
        }
    }
}

TEST(Triangle, DegenerateTrianglesAreDrawn)
{
    start_headless(0x100);
    // All corners on one row: one span from the leftmost to the rightmost,
    // each corner in its colour.
    draw({30, 5, 10}, {10, 5, 50}, {20, 5, 90});
    for (int x = 10; x <= 30; ++x)
        EXPECT_NE(grv_pixel(x, 5), 0) << x;
    EXPECT_EQ(grv_pixel(9, 5), 0);
    EXPECT_EQ(grv_pixel(31, 5), 0);
    EXPECT_EQ(grv_pixel(10, 5), 50);
    EXPECT_EQ(grv_pixel(20, 5), 90);
    EXPECT_EQ(grv_pixel(30, 5), 10);
    EXPECT_EQ(grv_pixel(15, 5), 70);
    // All on one column.
    draw({7, 40, 200}, {7, 20, 100}, {7, 30, 150});
    for (int y = 20; y <= 40; ++y) {
        EXPECT_EQ(grv_pixel(7, y), 100 + 5 * (y - 20)) << y;
        EXPECT_EQ(grv_pixel(6, y), 0);
        EXPECT_EQ(grv_pixel(8, y), 0);
    }
    EXPECT_EQ(grv_pixel(7, 19), 0);
    EXPECT_EQ(grv_pixel(7, 41), 0);
    // One point; colours are the low 8 bits.
    draw({100, 100, 0x1ff}, {100, 100, 0x1ff}, {100, 100, 0x1ff});
    EXPECT_EQ(grv_pixel(100, 100), 255);
    EXPECT_EQ(grv_pixel(101, 100), 0);
}

// Two triangles sharing an edge, as the relief draws a cell: both paint the
// shared edge (no gap between them), and the later one shows on it.
TEST(Triangle, OnASharedEdgeBothPaintAndTheLaterWins)
{
    std::mt19937 random(77);
    for (int i = 0; i < 500; ++i) {
        auto pick = [&](int low, int high) {
            return low + static_cast<int>(random() % static_cast<unsigned>(high - low + 1));
        };
        // UL, UR, LL, LR of a cell 2 to 6 columns wide with moved corners.
        const int w = pick(2, 6);
        const corner ul{20, 10 + pick(0, 20), 1}, ur{20 + w, 10 + pick(0, 20), 2};
        const corner ll{20, 12 + pick(0, 20), 3}, lr{20 + w, 12 + pick(0, 20), 4};
        start_headless(0x100);
        draw(lr, ur, ll);
        const auto second_alone = screen_copy();
        start_headless(0x100);
        draw(ul, ur, ll);
        const auto first_alone = screen_copy();
        draw(lr, ur, ll);
        const auto both = screen_copy();
        int common = 0;
        for (std::size_t p = 0; p < both.size(); ++p) {
            if (second_alone[p] != 0) {
                ASSERT_EQ(both[p], second_alone[p]) << "the later triangle must win";
            } else {
                ASSERT_EQ(both[p], first_alone[p]);
            }
            common += first_alone[p] != 0 && second_alone[p] != 0;
        }
        // The diagonal from UR to LL is painted by both, one pixel per row
        // at least.
        EXPECT_GE(common, std::abs(ll.y - ur.y) + 1) << "cell " << i;
    }
}

// The relief draws hundreds of thousands of triangles, many reaching far
// below the screen. Those rows are never walked, so this finishes at once;
// a kit that walked them would not finish within the test's time limit.
TEST(Triangle, RowsBelowTheScreenAreNeverWalked)
{
    start_headless(0x107);
    model_screen model{1280, 1024, std::vector<std::uint8_t>(1280 * 1024, 0)};
    for (int i = 0; i < 650000; ++i) {
        const int x = (i * 7) % 1400 - 60;
        draw({x, 1020, 9}, {x + 2, 32767, 200}, {-32768, 32767, 100});
        draw({x, 1024, 9}, {x + 2, 32767, 200}, {32767, 32000, 100});
    }
    // Each pair leaves at most a few rows at the bottom; a reference of the
    // last pair, drawn over the kit's own picture, changes nothing.
    const int x = (649999 * 7) % 1400 - 60;
    std::copy(grv_screen(), grv_screen() + 1280 * 1024, model.pixels.begin());
    reference_triangle(model, {x, 1020, 9}, {x + 2, 32767, 200}, {-32768, 32767, 100});
    reference_triangle(model, {x, 1024, 9}, {x + 2, 32767, 200}, {32767, 32000, 100});
    EXPECT_EQ(screen_copy(), model.pixels);
    for (int y = 0; y < 1020; ++y)
        ASSERT_EQ(grv_pixel(640, y), 0);
}

}  // namespace
