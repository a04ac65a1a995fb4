// Every renderer driven by the vector evaluator, on one thread or with the
// worker pool evaluating ahead (2 threads, and many), draws exactly what it
// draws driven by scalar point() on one thread: the same screen, the same
// kit calls and polls, the same result, on random views and regions, in
// every style, with and without a key arriving part way through.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "explorer_support.h"
#include "gravik_inspect.h"
#include "point_batch.h"
#include "pool.h"
#include "seams.h"
#include "velmo.h"

namespace {

using explorer_support::screen;
using explorer_support::view;

using explorer_support::all_paths;

// One thread, two, and more than most machines have cores, so that workers
// and the drawing thread interleave in every way; a build without the pool
// has only the first.
constexpr std::array<int, 3> thread_counts = {1, 2, 19};

struct outcome {
    std::int16_t result = -1;
    screen pixels;
    grv_call_counts counts{};
};

bool same_counts(const grv_call_counts& a, const grv_call_counts& b)
{
    return a.set_color == b.set_color && a.move_to == b.move_to && a.rect_fill == b.rect_fill &&
           a.h_line == b.h_line && a.v_line == b.v_line && a.raster_line == b.raster_line &&
           a.get_raster_line == b.get_raster_line && a.shaded_triangle == b.shaded_triangle &&
           a.key_polls == b.key_polls && a.key_reads == b.key_reads;
}

// One drawing on a patterned screen, the evaluator on `path`; a key arrives
// at poll `key_at` (0: none).
struct job {
    std::int16_t mode;
    std::int16_t style;
    view v;
    int renderer;  // 0 row renderer, 1 box renderer, 2 relief
    std::int16_t min_col, max_col, min_row, max_row, k;
    unsigned long key_at;
};

outcome draw(const job& j, point_path path, int threads)
{
    outcome o;
    explorer_support::open_headless(j.mode);
    style_type = j.style;
    EXPECT_TRUE(set_point_path(path));
    EXPECT_TRUE(set_thread_count(threads));
    explorer_support::screen_load(explorer_support::pattern(XResolution, YResolution, 5));
    if (j.renderer == 2)
        clear_screen(128);
    grv_reset_counts();
    if (j.key_at != 0)
        kbd_key_arrives_at_poll(j.key_at, 'x');
    const view& v = j.v;
    switch (j.renderer) {
    case 0:
        o.result = gen_mand(v.top_x, v.top_y, v.bot_x, v.bot_y, j.min_col, j.max_col, j.min_row,
                            j.max_row, j.k);
        break;
    case 1:
        o.result = box_gen_mand(v.top_x, v.top_y, v.bot_x, v.bot_y, j.min_col, j.max_col, j.min_row,
                                j.max_row);
        break;
    default:
        o.result = d3_gen_mand(v.top_x, v.top_y, v.bot_x, v.bot_y);
        break;
    }
    o.counts = grv_counts();
    o.pixels = explorer_support::screen_copy();
    style_type = 0;
    return o;
}

void expect_paths_agree(const job& j, const std::string& what)
{
    const outcome scalar = draw(j, point_path::scalar, 1);
    for (const int threads : thread_counts) {
        if (threads > 1 && !set_thread_count(threads))
            continue;
        // The box renderer with helpers: its bands' calls filed in the
        // kit's groups as timing has it, and every band filed.
        for (const bool every_band : {false, true}) {
            if (every_band && (threads == 1 || j.renderer != 1))
                continue;
            box_files_every_band = every_band;
            for (const point_path path : all_paths) {
                if ((path == point_path::scalar && threads == 1) || !point_path_available(path)) {
                    continue;
                }
                const outcome got = draw(j, path, threads);
                const std::string how = what + " path " + std::to_string(static_cast<int>(path)) +
                                        " threads " + std::to_string(threads) +
                                        (every_band ? " every band filed" : "");
                EXPECT_EQ(got.result, scalar.result) << how;
                EXPECT_TRUE(same_counts(got.counts, scalar.counts)) << how;
                EXPECT_TRUE(explorer_support::same_screen(got.pixels, scalar.pixels, XResolution))
                    << how;
            }
        }
        box_files_every_band = false;
    }
    EXPECT_TRUE(set_thread_count(threads_available()));
}

view centred(double cx, double cy, double width)
{
    const double height = width * YMAX / XMAX;
    return {cx - width / 2, cy - height / 2, cx + width / 2, cy + height / 2};
}

// Views of every kind: the default one, zooms towards the boundary, the
// cardioid and bulb edges, and zoom-outs up to infinite edges.
view random_view(std::mt19937_64& rng)
{
    std::uniform_int_distribution<int> kind(0, 4);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    const double t = 2 * M_PI * unit(rng);
    switch (kind(rng)) {
    case 0:
        return explorer_support::default_view;
    case 1:
        return centred(-0.7436438870372, 0.1318259042042, std::pow(10.0, -12 * unit(rng)));
    case 2:
        return centred(0.5 * std::cos(t) - 0.25 * std::cos(2 * t),
                       0.5 * std::sin(t) - 0.25 * std::sin(2 * t),
                       std::pow(10.0, -1 - 6 * unit(rng)));
    case 3:
        return centred(-1.0 + 0.25 * std::cos(t), 0.25 * std::sin(t),
                       std::pow(10.0, -1 - 6 * unit(rng)));
    default: {
        const double w = 2.8 * std::pow(3.0, std::floor(660 * unit(rng)));
        return centred(-0.8, 0.0, w);
    }
    }
}

class RenderersAgree : public ::testing::TestWithParam<std::int16_t> {
protected:
    void TearDown() override { EXPECT_TRUE(set_point_path(best_point_path())); }
};

TEST_P(RenderersAgree, OnRandomViewsAndRegions)
{
    const std::int16_t mode = GetParam();
    explorer_support::open_headless(mode);
    std::mt19937_64 rng(static_cast<unsigned>(mode) * 31u);
    std::uniform_int_distribution<int> style(0, 2);
    std::uniform_int_distribution<int> col(0, XMAX);
    std::uniform_int_distribution<int> row(0, YMAX);
    std::uniform_int_distribution<int> step(-12, 12);
    const std::int16_t small = static_cast<std::int16_t>(mode - 0x100 + 4);
    for (int i = 0; i < 12; ++i) {
        job j{};
        j.mode = mode;
        j.style = static_cast<std::int16_t>(style(rng));
        j.v = random_view(rng);
        j.renderer = i % 3;
        // The whole screen, or a random region, or a selection box.
        if (i % 4 == 0) {
            j.min_col = 0;
            j.max_col = XMAX;
            j.min_row = 0;
            j.max_row = YMAX;
        } else {
            int a = col(rng);
            int b = col(rng);
            int c = row(rng);
            int d = row(rng);
            if (a > b)
                std::swap(a, b);
            if (c > d)
                std::swap(c, d);
            j.min_col = static_cast<std::int16_t>(a);
            j.max_col = static_cast<std::int16_t>(b);
            j.min_row = static_cast<std::int16_t>(c);
            j.max_row = static_cast<std::int16_t>(d);
        }
        const std::array<std::int16_t, 4> steps = {1, small, static_cast<std::int16_t>(2 * small),
                                                   static_cast<std::int16_t>(step(rng))};
        j.k = steps[static_cast<std::size_t>(i % 4)];
        if (j.k == 0)
            j.k = 3;
        const std::string what = "mode " + std::to_string(mode) + " case " + std::to_string(i) +
                                 " renderer " + std::to_string(j.renderer);
        expect_paths_agree(j, what);
        // The same drawing stopped by a key at a random poll.
        std::uniform_int_distribution<unsigned long> poll(1, 400);
        j.key_at = poll(rng);
        expect_paths_agree(j, what + " key at poll " + std::to_string(j.key_at));
    }
}

INSTANTIATE_TEST_SUITE_P(Modes, RenderersAgree,
                         ::testing::Values(std::int16_t{0x100}, std::int16_t{0x101},
                                           std::int16_t{0x103}, std::int16_t{0x105},
                                           std::int16_t{0x107}));

// Units evaluated ahead of the drawing (sample rows, a band's corners and
// blocks, grid rows) stopped by a key at every poll of the first units and
// at random later ones: the drawing still stops where the scalar one does,
// and the next drawing, started while work for the stopped one may still
// be in flight, is not disturbed by it.
TEST(RenderersAgreeStopped, KeysAroundTheBatchesEvaluatedAhead)
{
    explorer_support::open_headless(0x100);
    std::mt19937_64 rng(2024);
    std::uniform_int_distribution<unsigned long> later(20, 300);
    for (int i = 0; i < 60; ++i) {
        // Rows and boxes, then the relief.
        const int renderer = i < 40 ? i % 2 : 2;
        const std::int16_t k = renderer == 0 ? static_cast<std::int16_t>(1 + i % 3) : 1;
        const unsigned long key = i < 30   ? static_cast<unsigned long>(i / 2 + 1)
                                  : i < 40 ? later(rng)
                                           : static_cast<unsigned long>(1 + (i - 40) * 9);
        job j{0x100, 0, random_view(rng), renderer, 3, 630, 5, 390, k, key};
        expect_paths_agree(j, "case " + std::to_string(i) + " key at poll " + std::to_string(key));
    }
    EXPECT_TRUE(set_point_path(best_point_path()));
}

// The relief and the whole-screen box pass of the default view in every
// style at the largest mode, where every band and grid row is full.
TEST(RenderersAgreeFull, DefaultViewAtTheLargestMode)
{
    for (const std::int16_t style : {0, 1, 2}) {
        for (const int renderer : {0, 1, 2}) {
            job j{0x107, style, explorer_support::default_view, renderer, 0, 1279, 0, 1023, 1, 0};
            expect_paths_agree(
                j, "style " + std::to_string(style) + " renderer " + std::to_string(renderer));
        }
    }
    EXPECT_TRUE(set_point_path(best_point_path()));
}

}  // namespace
