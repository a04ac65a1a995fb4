// Shaded triangles: a plain reference that computes every pixel from the
// rounding rule directly, compared with the kit on many random triangles,
// and the rules the relief view relies on, checked on their own.
#include <algorithm>
#include <array>
#include <atomic>
#include <random>
#include <set>
#include <thread>
#include <vector>

#include "kit_test.h"

namespace {

struct corner {
    int x, y, c;
};

// floor(v0 + (v1 - v0) k / n + 1/2), the kit's rounding of every ramp.
long ramp(long v0, long v1, long n, long k)
{
    const long numerator = 2 * v0 * n + n + 2 * (v1 - v0) * k;
    const long denominator = 2 * n;
    long q = numerator / denominator;
    if (numerator % denominator != 0 && numerator < 0)
        --q;
    return q;
}

struct model_screen {
    int width, height;
    std::vector<std::uint8_t> pixels;
    void put(long x, long y, long c)
    {
        if (x >= 0 && y >= 0 && x < width && y < height)
            pixels[static_cast<std::size_t>(y * width + x)] = static_cast<std::uint8_t>(c);
    }
    // Columns xa..xb of row y, shaded ca..cb; one pixel takes cb.
    void span(long y, long xa, long ca, long xb, long cb)
    {
        if (xa == xb) {
            put(xa, y, cb);
            return;
        }
        for (long x = std::max(xa, -1L); x <= std::min(xb, long{width}); ++x)
            put(x, y, ramp(ca, cb, xb - xa, x - xa));
    }
};

// The rule, pixel by pixel: corners ordered by row, then column, then colour;
// each row's span joins the long edge (top to bottom corner) and the short
// edge through the middle corner; where the two meet on one pixel the short
// edge's colour shows; corners all on one row are joined left to right.
void reference_triangle(model_screen& m, corner p, corner q, corner r)
{
    std::array<corner, 3> v{p, q, r};
    for (auto& k : v)
        k.c &= 255;
    std::sort(v.begin(), v.end(), [](const corner& s, const corner& t) {
        return std::tie(s.y, s.x, s.c) < std::tie(t.y, t.x, t.c);
    });
    const corner a = v[0], b = v[1], c = v[2];
    if (a.y == c.y) {
        m.span(a.y, a.x, a.c, b.x, b.c);
        m.span(a.y, b.x, b.c, c.x, c.c);
        return;
    }
    for (long y = std::max(a.y, -1); y <= std::min(c.y, m.height); ++y) {
        const long lx = ramp(a.x, c.x, c.y - a.y, y - a.y);
        const long lc = ramp(a.c, c.c, c.y - a.y, y - a.y);
        long sx, sc;
        if (y < b.y) {
            sx = ramp(a.x, b.x, b.y - a.y, y - a.y);
            sc = ramp(a.c, b.c, b.y - a.y, y - a.y);
        } else if (b.y == c.y) {
            sx = b.x;
            sc = b.c;
        } else {
            sx = ramp(b.x, c.x, c.y - b.y, y - b.y);
            sc = ramp(b.c, c.c, c.y - b.y, y - b.y);
        }
        if (lx <= sx)
            m.span(y, lx, lc, sx, sc);
        else
            m.span(y, sx, sc, lx, lc);
    }
}

void draw(const corner& p, const corner& q, const corner& r)
{
    grv_shaded_triangle(static_cast<std::int16_t>(p.x), static_cast<std::int16_t>(p.y),
                        static_cast<std::int16_t>(p.c), static_cast<std::int16_t>(q.x),
                        static_cast<std::int16_t>(q.y), static_cast<std::int16_t>(q.c),
                        static_cast<std::int16_t>(r.x), static_cast<std::int16_t>(r.y),
                        static_cast<std::int16_t>(r.c));
}

std::vector<std::uint8_t> screen_copy()
{
    return {grv_screen(), grv_screen() + XResolution * YResolution};
}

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

// --- Drawn by several threads -------------------------------------------------
//
// With helper threads (the explorer's pool, here the test's own) the kit
// files triangles in the rings of column bands and the helpers draw them
// while more come. Whatever reads or changes the screen meanwhile must find
// the very screen that one thread drawing each triangle at once leaves.

// Helper threads that draw whatever the kit hands over, as the pool does.
struct helpers {
    std::atomic<bool> stop{false};
    std::vector<std::thread> threads;
    explicit helpers(int count)
    {
        for (int i = 0; i < count; ++i)
            threads.emplace_back([this, i] {
                while (!stop.load()) {
                    if (!grv_help_draw(i))
                        std::this_thread::yield();
                }
            });
        grv_draw_threads(count + 1, +[] {});
    }
    ~helpers()
    {
        grv_draw_threads(1, nullptr);
        stop = true;
        for (auto& t : threads)
            t.join();
    }
    helpers(const helpers&) = delete;
    helpers& operator=(const helpers&) = delete;
};

// Random triangles of every kind (as above), each checked against the
// reference as soon as it is drawn when `every` is 1, else every `every`.
void expect_random_triangles_match(int count, int every, std::uint32_t seed)
{
    std::mt19937 random(seed);
    start_headless(0x100);
    model_screen model{640, 400, std::vector<std::uint8_t>(640 * 400, 0)};
    auto value = [&](int low, int high) {
        return low + static_cast<int>(random() % static_cast<unsigned>(high - low + 1));
    };
    for (int i = 0; i < count; ++i) {
        std::array<corner, 3> v;
        const int kind = i % 4;
        for (auto& k : v) {
            if (kind == 0)
                k = {value(-4, 643), value(-4, 403), value(0, 255)};
            else if (kind == 1)
                k = {value(-700, 1300), value(-500, 900), value(-300, 600)};
            else if (kind == 2)
                k = {value(-32768, 32767), value(-32768, 32767), value(-32768, 32767)};
            else  // across the boundaries of the narrowest bands
                k = {value(60, 70), value(200, 206), value(0, 255)};
        }
        if (kind == 0) {
            v[1] = {v[0].x + value(-3, 3), v[0].y + value(-6, 6), v[1].c};
            v[2] = {v[0].x + value(-3, 3), v[0].y + value(-6, 6), v[2].c};
        }
        draw(v[0], v[1], v[2]);
        reference_triangle(model, v[0], v[1], v[2]);
        if (i % every == every - 1) {
            ASSERT_EQ(screen_copy(), model.pixels) << "after triangle " << i;
        }
    }
    ASSERT_EQ(screen_copy(), model.pixels);
}

TEST(TriangleHelpers, RandomTrianglesMatchTheReference)
{
    for (const int threads : {1, 2, 7}) {
        const helpers h(threads);
        expect_random_triangles_match(20000, 500, 2024);
        // A screen read after every triangle: the ring is handed over and
        // drawn each time.
        expect_random_triangles_match(500, 1, 11);
    }
}

// The relief's cells over the largest mode, some 650,000 triangles, more
// than any band's ring holds, each cell's corners sunk as the relief sinks
// them; the same cells drawn on one thread are the reference.
struct cell_grid {
    std::vector<std::array<corner, 4>> cells;  // UL, UR, LL, LR
};

cell_grid relief_cells(std::uint32_t seed)
{
    std::mt19937 random(seed);
    cell_grid g;
    std::vector<int> upper(641), lower(641);
    for (auto& v : upper)
        v = 1 + static_cast<int>(random() % 255);
    for (int row = 1; row <= 511; ++row) {
        for (int col = 0; col <= 640; ++col) {
            // Neighbouring values near one another, now and then a jump.
            const int near = col == 0 ? upper[0] : lower[static_cast<std::size_t>(col) - 1];
            const int v = random() % 16 == 0 ? 1 + static_cast<int>(random() % 255)
                                             : std::clamp(near + static_cast<int>(random() % 9) - 4, 1, 255);
            lower[static_cast<std::size_t>(col)] = v;
        }
        for (int col = 1; col <= 640; ++col) {
            const auto c = static_cast<std::size_t>(col);
            const int left = 2 * (col - 1), right = 2 * col;
            const int up = 2 * row, down = 2 * (row + 1);
            g.cells.push_back({corner{left, up + 1024 * upper[c - 1] / 510, upper[c - 1]},
                               corner{right, up + 1024 * upper[c] / 510, upper[c]},
                               corner{left, down + 1024 * lower[c - 1] / 510, lower[c - 1]},
                               corner{right, down + 1024 * lower[c] / 510, lower[c]}});
        }
        upper = lower;
    }
    return g;
}

void draw_cells(const cell_grid& g, std::size_t from, std::size_t to)
{
    for (std::size_t i = from; i < to; ++i) {
        const auto& k = g.cells[i];
        draw(k[0], k[1], k[2]);
        draw(k[3], k[1], k[2]);
    }
}

// What may happen while triangles wait: a read of the screen, a write of
// it, a mode change, a change to one thread; each at the middle of the
// grid, and the second half drawn after it.
enum class meanwhile { nothing, read_pixel, write_row, set_mode, one_thread };

std::vector<std::uint8_t> relief_screen(const cell_grid& g, int threads, meanwhile what)
{
    start_headless(0x107);
    std::vector<std::uint8_t> row(1280, 77);
    const auto half = g.cells.size() / 2;
    std::vector<std::uint8_t> seen;
    {
        helpers h(threads);
        draw_cells(g, 0, half);
        switch (what) {
        case meanwhile::nothing:
            break;
        case meanwhile::read_pixel:
            seen.push_back(grv_pixel(640, 700));
            std::copy(grv_screen(), grv_screen() + 1280 * 1024, std::back_inserter(seen));
            break;
        case meanwhile::write_row:
            grv_raster_line(0, 1279, 700, row.data());
            grv_get_raster_line(0, 1279, 701, row.data());
            seen.assign(row.begin(), row.end());
            break;
        case meanwhile::set_mode:
            EXPECT_EQ(grv_init(0x105), 0);
            std::copy(grv_screen(), grv_screen() + 1024 * 768, std::back_inserter(seen));
            EXPECT_EQ(grv_init(0x107), 0);
            break;
        case meanwhile::one_thread:
            grv_draw_threads(1, nullptr);
            break;
        }
        draw_cells(g, half, g.cells.size());
        auto screen = screen_copy();
        screen.insert(screen.end(), seen.begin(), seen.end());
        return screen;
    }
}

TEST(TriangleHelpers, ReliefCellsAsOnOneThreadWhateverHappensMeanwhile)
{
    const cell_grid g = relief_cells(31);
    for (const meanwhile what : {meanwhile::nothing, meanwhile::read_pixel, meanwhile::write_row,
                                 meanwhile::set_mode, meanwhile::one_thread}) {
        const auto alone = relief_screen(g, 0, what);
        for (const int threads : {1, 3, 14, 30}) {
            EXPECT_TRUE(relief_screen(g, threads, what) == alone)
                << "meanwhile " << static_cast<int>(what) << ", " << threads << " helpers";
        }
    }
}

}  // namespace
