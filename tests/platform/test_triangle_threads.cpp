// Shaded triangles drawn by several threads: with helper threads (the
// explorer's pool, here the test's own) the kit files triangles in the
// rings of column bands and the helpers draw them while more come. The
// screen must be the reference's, and whatever reads or changes it while
// triangles wait must find the very screen that one thread drawing each
// triangle at once leaves. (Apart from test_triangle.cpp, whose tests also
// run under an emulator that starts no second thread.)
#include <algorithm>
#include <array>
#include <atomic>
#include <iterator>
#include <random>
#include <thread>
#include <vector>

#include "kit_test.h"
#include "triangle_reference.h"

namespace {

using namespace triangle_reference;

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
        grv_draw_threads(
            count + 1, +[] {});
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

// Triangles within three columns, as in test_triangle.cpp, drawn band by
// band: their tops are cut by the bands' columns only, never by rows.
TEST(TriangleHelpers, NarrowTrianglesOfAnyHeightMatchTheReference)
{
    for (const int threads : {1, 7}) {
        const helpers h(threads);
        std::mt19937 random(17);
        start_headless(0x100);
        model_screen model{640, 400, std::vector<std::uint8_t>(640 * 400, 0)};
        for (int i = 0; i < 20000; ++i) {
            const std::array<corner, 3> v = narrow_triangle(random);
            draw(v[0], v[1], v[2]);
            reference_triangle(model, v[0], v[1], v[2]);
            if (i % 100 == 99) {
                ASSERT_EQ(screen_copy(), model.pixels) << "after triangle " << i;
            }
        }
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
            const int v = random() % 16 == 0
                              ? 1 + static_cast<int>(random() % 255)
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

// Triangles of every kind filed in groups, which the helpers draw in tiles,
// each batch of groups from its last triangle to its first: the screen is
// the reference's, drawn in order, whenever it is read. The groups are
// more than the kit keeps at once (so batches are also cut when places run
// short), some are empty or passed, and the kinds include the relief's
// tall and short cells over one another, flat triangles whose corners share
// a column (their middle pixel is written twice), and triangles across the
// tiles' columns and rows.
TEST(TriangleHelpers, GroupsOfTrianglesMatchTheReference)
{
    for (const int threads : {1, 3, 7}) {
        const helpers h(threads);
        std::mt19937 random(static_cast<std::uint32_t>(40 + threads));
        start_headless(0x103);  // 800x600: the last band and slab are partial
        model_screen model{800, 600, std::vector<std::uint8_t>(800 * 600, 0)};
        auto value = [&](int low, int high) {
            return low + static_cast<int>(random() % static_cast<unsigned>(high - low + 1));
        };
        grv_groups_start();
        for (int group = 0; group < 800; ++group) {
            const bool passed = group % 97 == 5;
            grv_group_open(group);
            const int count = group % 13 == 0 ? 0 : value(1, 40);
            std::vector<std::array<corner, 3>> filed;
            for (int i = 0; i < count; ++i) {
                std::array<corner, 3> v;
                const int x = value(-3, 803);
                const int y = value(-10, 610);
                switch (value(0, 4)) {
                case 0:  // a relief cell's triangle, short or tall
                    v = {corner{x, y, value(1, 255)}, corner{x + 2, y + value(0, 3), value(1, 255)},
                         corner{x, y + value(0, 300), value(1, 255)}};
                    break;
                case 1:  // flat, two corners on one column
                    v = {corner{x, y, value(0, 255)}, corner{x + value(0, 3), y, value(0, 255)},
                         corner{x + value(0, 1) * 3, y, value(0, 255)}};
                    break;
                case 2:  // across a tile's corner (bands of 64 columns, slabs of 256 rows)
                    v = {corner{value(60, 68), value(250, 262), value(0, 255)},
                         corner{value(60, 68), value(250, 262), value(0, 255)},
                         corner{value(60, 68), value(250, 262), value(0, 255)}};
                    break;
                case 3:  // wide
                    v = {corner{x, y, value(0, 255)},
                         corner{value(-50, 850), value(-50, 650), value(0, 255)},
                         corner{value(-50, 850), value(-50, 650), value(0, 255)}};
                    break;
                default:  // anywhere in 16 bits
                    v = {corner{value(-32768, 32767), value(-32768, 32767), value(-300, 600)},
                         corner{value(-32768, 32767), value(-32768, 32767), value(-300, 600)},
                         corner{value(-32768, 32767), value(-32768, 32767), value(-300, 600)}};
                    break;
                }
                draw(v[0], v[1], v[2]);
                filed.push_back(v);
            }
            grv_group_close();
            if (passed) {
                grv_group_pass(group);
            } else {
                grv_group_draw(group);
                for (const auto& v : filed)
                    reference_triangle(model, v[0], v[1], v[2]);
            }
            if (group % 151 == 150) {
                ASSERT_EQ(screen_copy(), model.pixels) << threads << " helpers, group " << group;
            }
        }
        ASSERT_EQ(screen_copy(), model.pixels) << threads << " helpers";
    }
}

// Helpers look for work all the time, also while nothing waits and the
// drawing thread cuts the screen anew for another size or thread count:
// what they look at must be of one cut, never past the tiles, and a tile
// of a new cut never draws a group let go before it (under
// ThreadSanitizer a tile past the last cut's, taken up by the new one,
// was seen reading the cut as it was made: one run in five at 3000
// rounds, four in ten at these).
TEST(TriangleHelpers, LookingForWorkWhileTheScreenIsCutAnew)
{
    start_headless(0x100);
    const helpers h(6);
    std::mt19937 random(5);
    constexpr std::array<std::int16_t, 3> modes = {0x100, 0x103, 0x107};
    for (int i = 0; i < 9000; ++i) {
        ASSERT_EQ(grv_init(modes[random() % modes.size()]), 0);
        grv_draw_threads(
            i % 2 == 0 ? 2 : 30, +[] {});
        grv_groups_start();
        if (i % 50 == 0) {
            // Now and then a group, so that the helpers find work too.
            grv_group_open(0);
            draw({10, 10, 40}, {30, 12, 90}, {12, 40, 200});
            grv_group_close();
            grv_group_draw(0);
            EXPECT_NE(grv_pixel(15, 20), 0);
        }
    }
    grv_draw_threads(
        7, +[] {});
}

}  // namespace
