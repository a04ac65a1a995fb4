// The batch evaluator against point(), pixel for pixel, on every path: many
// random views (the default view, tiny views deep in a zoom, huge views up
// to infinite and NaN edges, views on the cardioid and bulb boundaries),
// every style, lists of random pixels, strided runs of one row and runs of
// several rows.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "explorer_support.h"
#include "point_batch.h"
#include "velmo.h"

namespace {

struct view {
    double top_x, top_y, bot_x, bot_y;
};

using explorer_support::all_paths;

const char* path_name(point_path path)
{
    switch (path) {
    case point_path::scalar:
        return "scalar";
    case point_path::sse2:
        return "sse2";
    case point_path::avx2:
        return "avx2";
    case point_path::generic:
        return "generic";
    }
    return "?";
}

// Restores the screen size, the style and the path after each test.
class PointBatch : public ::testing::Test {
protected:
    void SetUp() override
    {
        saved_path_ = current_point_path();
        XMAX = 639;
        YMAX = 479;
        style_type = 0;
    }
    void TearDown() override
    {
        EXPECT_TRUE(set_point_path(saved_path_));
        style_type = 0;
        iteration_limit = pmax;
    }
    point_path saved_path_{};
};

// A square-ish view of the given width centred on (cx, cy), shaped like the
// screen.
view centred(double cx, double cy, double width)
{
    const double height = width * YMAX / XMAX;
    return {cx - width / 2, cy - height / 2, cx + width / 2, cy + height / 2};
}

// Every path gives point()'s results for the pixels (cols[i], rows[i]).
void expect_batch_matches(const view& v, const std::vector<std::int16_t>& cols,
                          const std::vector<std::int16_t>& rows, const std::string& what)
{
    const int count = static_cast<int>(cols.size());
    std::vector<std::int16_t> expected(cols.size());
    for (std::size_t i = 0; i < cols.size(); ++i) {
        expected[i] = point(cols[i], rows[i], v.top_x, v.top_y, v.bot_x, v.bot_y);
    }
    for (const point_path path : all_paths) {
        if (!set_point_path(path))
            continue;
        std::vector<std::int16_t> got(cols.size() + 1, -12345);
        point_batch(cols.data(), rows.data(), count, v.top_x, v.top_y, v.bot_x, v.bot_y,
                    got.data());
        ASSERT_EQ(got.back(), -12345) << "wrote past the results";
        for (std::size_t i = 0; i < cols.size(); ++i) {
            ASSERT_EQ(got[i], expected[i])
                << what << " path " << path_name(path) << " style " << style_type << " col "
                << cols[i] << " row " << rows[i] << " view " << v.top_x << " " << v.top_y << " "
                << v.bot_x << " " << v.bot_y;
        }
    }
}

// Random pixels, mostly on the screen, a few beyond it, in batches of
// random length (lane refill and tails of every size).
void check_random_pixels(const view& v, std::mt19937_64& rng, const std::string& what)
{
    std::uniform_int_distribution<int> col(0, XMAX);
    std::uniform_int_distribution<int> row(0, YMAX);
    std::uniform_int_distribution<int> wild(-32768, 32767);
    std::uniform_int_distribution<int> length(0, 300);
    std::uniform_int_distribution<int> percent(0, 99);
    const int count = length(rng);
    std::vector<std::int16_t> cols;
    std::vector<std::int16_t> rows;
    for (int i = 0; i < count; ++i) {
        const bool off = percent(rng) < 3;
        cols.push_back(static_cast<std::int16_t>(off ? wild(rng) : col(rng)));
        rows.push_back(static_cast<std::int16_t>(off ? wild(rng) : row(rng)));
    }
    expect_batch_matches(v, cols, rows, what);
}

void check_all_styles(const view& v, std::mt19937_64& rng, const std::string& what)
{
    for (const std::int16_t style : {0, 1, 2, 3, -1}) {
        style_type = style;
        check_random_pixels(v, rng, what);
    }
    style_type = 0;
}

TEST_F(PointBatch, PathsAreAvailableAsTheProcessorAllows)
{
    EXPECT_TRUE(point_path_available(point_path::scalar));
    EXPECT_TRUE(point_path_available(point_path::generic));
    EXPECT_TRUE(set_point_path(point_path::generic));
    EXPECT_EQ(current_point_path(), point_path::generic);
#if defined(__x86_64__)
    EXPECT_TRUE(point_path_available(point_path::sse2));
    __builtin_cpu_init();
    EXPECT_EQ(point_path_available(point_path::avx2), __builtin_cpu_supports("avx2") != 0);
    EXPECT_EQ(best_point_path(),
              point_path_available(point_path::avx2) ? point_path::avx2 : point_path::sse2);
    EXPECT_TRUE(set_point_path(point_path::scalar));
    EXPECT_EQ(current_point_path(), point_path::scalar);
    if (!point_path_available(point_path::avx2)) {
        EXPECT_FALSE(set_point_path(point_path::avx2));
        EXPECT_EQ(current_point_path(), point_path::scalar);
    }
#else
    // Elsewhere the x86 paths are never available, and setting one changes
    // nothing.
    EXPECT_EQ(best_point_path(), point_path::generic);
    EXPECT_TRUE(set_point_path(point_path::scalar));
    for (const point_path x86 : {point_path::sse2, point_path::avx2}) {
        EXPECT_FALSE(point_path_available(x86));
        EXPECT_FALSE(set_point_path(x86));
        EXPECT_EQ(current_point_path(), point_path::scalar);
    }
#endif
}

// Whole rows of the default view at every mode's size: the full-detail
// picture, every style.
TEST_F(PointBatch, DefaultViewWholeRowsInEveryMode)
{
    constexpr std::array<std::array<std::int16_t, 2>, 5> modes = {
        {{639, 399}, {639, 479}, {799, 599}, {1023, 767}, {1279, 1023}}};
    for (const auto& mode : modes) {
        XMAX = mode[0];
        YMAX = mode[1];
        for (const std::int16_t style : {0, 1, 2}) {
            style_type = style;
            for (int row = 0; row <= YMAX; row += 37) {
                std::vector<std::int16_t> cols;
                std::vector<std::int16_t> rows;
                for (int col = 0; col <= XMAX; ++col) {
                    cols.push_back(static_cast<std::int16_t>(col));
                    rows.push_back(static_cast<std::int16_t>(row));
                }
                expect_batch_matches({-2.2, -1.2, 0.6, 1.2}, cols, rows, "default view");
            }
        }
    }
}

// Tiny views around points of the boundary, deep in a zoom, down to widths
// where neighbouring pixels share their double.
TEST_F(PointBatch, TinyDeepViews)
{
    std::mt19937_64 rng(7);
    std::uniform_real_distribution<double> angle(0.0, 2 * M_PI);
    std::uniform_real_distribution<double> exponent(-15.5, -5.0);
    for (int i = 0; i < 150; ++i) {
        const double t = angle(rng);
        // On the main cardioid's boundary, nudged out a little so that the
        // orbits take long to escape.
        const double cx = 0.5 * std::cos(t) - 0.25 * std::cos(2 * t);
        const double cy = 0.5 * std::sin(t) - 0.25 * std::sin(2 * t);
        const double width = std::pow(10.0, exponent(rng));
        check_all_styles(centred(cx * 1.0001, cy * 1.0001, width), rng, "deep view");
    }
}

// Views after many threefold zoom-outs, up to the point where the edges are
// infinite and the mapping gives infinities and NaNs.
TEST_F(PointBatch, HugeViewsAfterZoomOuts)
{
    std::mt19937_64 rng(11);
    view v{-2.2, -1.2, 0.6, 1.2};
    for (int outs = 0; outs < 700; ++outs) {
        if (outs % 7 == 0 || outs < 12)
            check_all_styles(v, rng, "zoomed out");
        const double w = v.bot_x - v.top_x;
        const double h = v.bot_y - v.top_y;
        v = {v.top_x - w, v.top_y - h, v.bot_x + w, v.bot_y + h};
    }
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double big = std::numeric_limits<double>::max();
    for (const view& w :
         {view{-inf, -inf, inf, inf}, view{-big, -big, big, big}, view{-2.2, -inf, 0.6, 1.2},
          view{nan, -1.2, 0.6, 1.2}, view{-2.2, -1.2, 0.6, nan}, view{1e10, 1e10, 1e12, 1e12},
          view{-1e19, -1e19, 1e19, 1e19}, view{-16.0, -16.0, 16.0, 16.0}}) {
        check_all_styles(w, rng, "extreme view");
    }
}

// Views straddling the boundaries of the cardioid and the period-2 bulb,
// where skipping the inside must not reach a single escaping point.
TEST_F(PointBatch, AroundCardioidAndBulbBoundaries)
{
    std::mt19937_64 rng(13);
    std::uniform_real_distribution<double> angle(0.0, 2 * M_PI);
    std::uniform_real_distribution<double> exponent(-9.0, -1.0);
    for (int i = 0; i < 300; ++i) {
        const double t = angle(rng);
        double cx = 0.0;
        double cy = 0.0;
        if (i % 2 == 0) {
            cx = 0.5 * std::cos(t) - 0.25 * std::cos(2 * t);
            cy = 0.5 * std::sin(t) - 0.25 * std::sin(2 * t);
        } else {
            cx = -1.0 + 0.25 * std::cos(t);
            cy = 0.25 * std::sin(t);
        }
        const view v = centred(cx, cy, std::pow(10.0, exponent(rng)));
        style_type = 0;
        check_random_pixels(v, rng, "boundary view");
    }
    // The cusp and the point where the bulb meets the cardioid.
    for (const double width : {1e-2, 1e-5, 1e-9, 1e-13}) {
        check_random_pixels(centred(0.25, 0.0, width), rng, "cusp");
        check_random_pixels(centred(-0.75, 0.0, width), rng, "bulb neck");
    }
}

// Views on and just inside radius 2, where an orbit that has left radius 2
// may come back to it by rounding (the vector lanes look at their test once
// every few steps, and must not be fooled there), and the tip c = -2, whose
// orbit stays on the circle: every style, random pixels and whole rows.
TEST_F(PointBatch, AroundRadiusTwo)
{
    std::mt19937_64 rng(23);
    std::uniform_real_distribution<double> angle(0.0, 2 * M_PI);
    std::uniform_real_distribution<double> exponent(-13.0, -1.0);
    std::uniform_real_distribution<double> radius(1.96, 2.0);
    for (int i = 0; i < 200; ++i) {
        const double t = angle(rng);
        const double r = i % 3 == 0 ? 2.0 : i % 3 == 1 ? std::sqrt(3.9) : radius(rng);
        const view v = centred(r * std::cos(t), r * std::sin(t), std::pow(10.0, exponent(rng)));
        check_all_styles(v, rng, "radius 2");
    }
    for (const double width : {1.0, 1e-3, 1e-7, 1e-11, 1e-15}) {
        const view v = centred(-2.0, 0.0, width);
        check_all_styles(v, rng, "tip");
        std::vector<std::int16_t> expected(static_cast<std::size_t>(XMAX) + 1);
        for (int col = 0; col <= XMAX; ++col) {
            expected[static_cast<std::size_t>(col)] =
                point(static_cast<std::int16_t>(col), YMAX / 2, v.top_x, v.top_y, v.bot_x, v.bot_y);
        }
        for (const point_path path : all_paths) {
            if (!set_point_path(path))
                continue;
            std::vector<std::int16_t> got(expected.size());
            point_run(0, 1, YMAX / 2, XMAX + 1, v.top_x, v.top_y, v.bot_x, v.bot_y, got.data());
            EXPECT_EQ(got, expected) << "tip row, path " << path_name(path) << " width " << width;
        }
    }
}

// Random views of every size and shape, mirrored and degenerate ones too,
// and screens of odd sizes (XMAX 0 divides by zero in the mapping).
TEST_F(PointBatch, RandomViewsAndScreens)
{
    std::mt19937_64 rng(17);
    std::uniform_real_distribution<double> centre(-2.5, 1.5);
    std::uniform_real_distribution<double> exponent(-14.0, 2.0);
    std::uniform_int_distribution<int> screen(0, 1279);
    for (int i = 0; i < 200; ++i) {
        if (i % 20 == 0) {
            XMAX = static_cast<std::int16_t>(screen(rng));
            YMAX = static_cast<std::int16_t>(screen(rng));
        }
        view v = centred(centre(rng), centre(rng) / 2, std::pow(10.0, exponent(rng)));
        if (i % 5 == 1)
            std::swap(v.top_x, v.bot_x);
        if (i % 5 == 2)
            v.top_y = v.bot_y;
        check_all_styles(v, rng, "random view");
    }
    XMAX = 0;
    YMAX = 0;
    check_all_styles({-2.2, -1.2, 0.6, 1.2}, rng, "zero-sized screen");
}

// Strided runs of one row, as the renderers ask for them.
TEST_F(PointBatch, StridedRunsMatchTheList)
{
    std::mt19937_64 rng(19);
    std::uniform_int_distribution<int> first(-50, 700);
    std::uniform_int_distribution<int> step(-12, 12);
    std::uniform_int_distribution<int> length(0, 700);
    std::uniform_int_distribution<int> row(0, YMAX);
    const view v{-2.2, -1.2, 0.6, 1.2};
    for (int i = 0; i < 60; ++i) {
        style_type = static_cast<std::int16_t>(i % 3);
        const auto f = static_cast<std::int16_t>(first(rng));
        const auto s = static_cast<std::int16_t>(step(rng));
        const auto r = static_cast<std::int16_t>(row(rng));
        const int n = length(rng);
        std::vector<std::int16_t> expected(static_cast<std::size_t>(n));
        for (int k = 0; k < n; ++k) {
            expected[static_cast<std::size_t>(k)] =
                point(static_cast<std::int16_t>(f + k * s), r, v.top_x, v.top_y, v.bot_x, v.bot_y);
        }
        for (const point_path path : all_paths) {
            if (!set_point_path(path))
                continue;
            std::vector<std::int16_t> got(static_cast<std::size_t>(n) + 1, -12345);
            point_run(f, s, r, n, v.top_x, v.top_y, v.bot_x, v.bot_y, got.data());
            EXPECT_EQ(got.back(), -12345);
            got.pop_back();
            EXPECT_EQ(got, expected) << path_name(path) << " first " << f << " step " << s;
        }
    }
    // A run that wraps past column 32767 wraps like 16-bit columns do.
    std::array<std::int16_t, 4> got{};
    for (const point_path path : all_paths) {
        if (!set_point_path(path))
            continue;
        point_run(32766, 1, 0, 4, v.top_x, v.top_y, v.bot_x, v.bot_y, got.data());
        EXPECT_EQ(got[2], point(-32768, 0, v.top_x, v.top_y, v.bot_x, v.bot_y));
    }
}

// Runs of several rows in one batch: every row as point() gives it, on
// views of every kind, with column and row steps that wrap past 32767, and
// rows longer than a screen.
TEST_F(PointBatch, RunsOfSeveralRows)
{
    std::mt19937_64 rng(77);
    std::uniform_int_distribution<int> first(-40, 700);
    std::uniform_int_distribution<int> step(-12, 12);
    std::uniform_int_distribution<int> length(0, 1500);
    std::uniform_int_distribution<int> rows_of(1, 9);
    std::uniform_int_distribution<int> row(-30, YMAX);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    for (int i = 0; i < 48; ++i) {
        style_type = static_cast<std::int16_t>(i % 3);
        view v{-2.2, -1.2, 0.6, 1.2};
        if (i % 4 == 1) {
            v = centred(-0.7436438870372, 0.1318259042042, std::pow(10.0, -12 * unit(rng)));
        }
        if (i % 4 == 2)
            v = centred(-0.75, 0.0, std::pow(10.0, -1 - 6 * unit(rng)));
        if (i % 4 == 3)
            v = centred(-0.8, 0.0, 2.8 * std::pow(3.0, std::floor(660 * unit(rng))));
        auto f = static_cast<std::int16_t>(first(rng));
        const auto s = static_cast<std::int16_t>(step(rng));
        auto r = static_cast<std::int16_t>(row(rng));
        auto rs = static_cast<std::int16_t>(step(rng));
        if (i % 8 == 7) {
            f = 32760;
            r = 32700;
            rs = 20;
        }
        const int n = i % 6 == 5 ? length(rng) : length(rng) % 700;
        const int m = rows_of(rng);
        std::vector<std::int16_t> expected(static_cast<std::size_t>(n * m));
        for (int y = 0; y < m; ++y) {
            for (int k = 0; k < n; ++k) {
                expected[static_cast<std::size_t>(y * n + k)] = point(
                    static_cast<std::int16_t>(f + k * s), static_cast<std::int16_t>(r + y * rs),
                    v.top_x, v.top_y, v.bot_x, v.bot_y);
            }
        }
        for (const point_path path : all_paths) {
            if (!set_point_path(path))
                continue;
            std::vector<std::int16_t> got(static_cast<std::size_t>(n * m) + 1, -12345);
            point_rows(f, s, n, r, rs, m, v.top_x, v.top_y, v.bot_x, v.bot_y, got.data());
            EXPECT_EQ(got.back(), -12345);
            got.pop_back();
            EXPECT_EQ(got, expected)
                << path_name(path) << " case " << i << " first " << f << " step " << s << " row "
                << r << " row step " << rs << " columns " << n << " rows " << m;
        }
    }
}

// The same agreement at other iteration limits, a table over them: 16 and
// 255 and 257 are no whole number of any path's block of steps, 1000 and
// 65536 make colours cycle and orbits cycle (the periodicity check). Random
// pixels on random views, deep views by the cardioid and the bulbs, views
// full of inside points no shortcut covers, and whole runs of rows.
TEST_F(PointBatch, every_path_agrees_with_point_at_every_limit)
{
    std::mt19937_64 rng(29);
    std::uniform_real_distribution<double> centre(-2.5, 1.5);
    std::uniform_real_distribution<double> exponent(-14.0, 1.0);
    std::uniform_real_distribution<double> angle(0.0, 2 * M_PI);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    for (const int limit : {16, 255, 256, 257, 1000, 65536}) {
        iteration_limit = limit;
        const std::string what = "limit " + std::to_string(limit);
        for (int i = 0; i < 30; ++i) {
            const view v = centred(centre(rng), centre(rng) / 2, std::pow(10.0, exponent(rng)));
            style_type = static_cast<std::int16_t>(i % 10 == 9 ? i % 3 : 0);
            check_random_pixels(v, rng, what + " random view");
        }
        style_type = 0;
        for (int i = 0; i < 30; ++i) {
            const double t = angle(rng);
            const double width = std::pow(10.0, -1 - 12 * unit(rng));
            const view v =
                i % 2 == 0 ? centred((0.5 * std::cos(t) - 0.25 * std::cos(2 * t)) * 1.0001,
                                     (0.5 * std::sin(t) - 0.25 * std::sin(2 * t)) * 1.0001, width)
                           : centred(-1.0 + 0.25 * std::cos(t), 0.25 * std::sin(t), width);
            check_random_pixels(v, rng, what + " boundary view");
        }
        for (const view& v : {centred(-0.1226, 0.7449, 0.2), centred(-1.7549, 0.0, 0.01),
                              centred(-1.75488, 0.0, 1e-4), centred(-0.75, 0.0, 1e-3),
                              centred(-0.7436439, 0.1318259, 1e-6)}) {
            check_random_pixels(v, rng, what + " inside view");
            // Whole rows of several runs: lanes refilled through cycles,
            // escapes and limits in every order.
            const int n = XMAX + 1;
            const int m = 3;
            const auto r = static_cast<std::int16_t>(unit(rng) * (YMAX - m));
            std::vector<std::int16_t> expected(static_cast<std::size_t>(n * m));
            for (int y = 0; y < m; ++y) {
                for (int k = 0; k < n; ++k) {
                    expected[static_cast<std::size_t>(y * n + k)] =
                        point(static_cast<std::int16_t>(k), static_cast<std::int16_t>(r + y),
                              v.top_x, v.top_y, v.bot_x, v.bot_y);
                }
            }
            for (const point_path path : all_paths) {
                if (!set_point_path(path))
                    continue;
                std::vector<std::int16_t> got(expected.size());
                point_rows(0, 1, n, r, 1, m, v.top_x, v.top_y, v.bot_x, v.bot_y, got.data());
                EXPECT_EQ(got, expected)
                    << what << " rows from " << r << " path " << path_name(path) << " view "
                    << v.top_x << " " << v.top_y << " " << v.bot_x << " " << v.bot_y;
            }
        }
    }
}

// Points where a fused multiply-add would change the result (240 and 252):
// c is exactly the view's corner at column 0, row 0.
TEST_F(PointBatch, FusedMultiplyAddCanaries)
{
    struct canary {
        double x, y;
        std::int16_t value;
    };
    for (const canary c : {canary{-0.74362741204065674, 0.13182915933528838, 239},
                           canary{-0.74362181391712268, 0.13182718475073313, 0}}) {
        const view v{c.x, c.y - 1e-3, c.x + 1e-3, c.y};
        EXPECT_EQ(point(0, 0, v.top_x, v.top_y, v.bot_x, v.bot_y), c.value);
        for (const point_path path : all_paths) {
            if (!set_point_path(path))
                continue;
            // The canary in every lane position, among other pixels.
            for (int at = 0; at < 13; ++at) {
                std::array<std::int16_t, 13> cols{};
                std::array<std::int16_t, 13> rows{};
                cols.fill(100);
                rows.fill(100);
                cols[static_cast<std::size_t>(at)] = 0;
                rows[static_cast<std::size_t>(at)] = 0;
                std::array<std::int16_t, 13> got{};
                point_batch(cols.data(), rows.data(), 13, v.top_x, v.top_y, v.bot_x, v.bot_y,
                            got.data());
                EXPECT_EQ(got[static_cast<std::size_t>(at)], c.value)
                    << path_name(path) << " lane " << at;
            }
        }
    }
}

// Points with known values, some of whose orbits meet |z|^2 = 4 exactly,
// each at the view's corner and placed in every lane position.
TEST_F(PointBatch, KnownPointsInEveryLane)
{
    struct known {
        double x, y;
        std::int16_t style, value;
    };
    constexpr std::array<known, 21> table = {{
        {0, 0, 0, 0},    {-1, 0, 0, 0},     {2, 0, 0, 1},         {-2, 0, 0, 1},    {1, 0, 0, 2},
        {0.5, 0, 0, 5},  {0.26, 0, 0, 30},  {0.25, 0, 0, 0},      {-2, 0, 1, 10},   {1, 0, 1, 255},
        {0, 1, 1, 0},    {0.25, 0, 1, -10}, {-0.75, 0.1, 1, -20}, {0, 0, 1, 0},     {0, 0, 2, 128},
        {-1, 0, 2, 128}, {-2, 0, 2, 31},    {1, 0, 2, 60},        {0.5, 0, 2, 188}, {0, 0, 3, 0},
        {1, 0, 3, 2},
    }};
    for (const known& k : table) {
        style_type = k.style;
        const view v{k.x, k.y - 1.0, k.x + 1.0, k.y};
        ASSERT_EQ(point(0, 0, v.top_x, v.top_y, v.bot_x, v.bot_y), k.value);
        for (const point_path path : all_paths) {
            if (!set_point_path(path))
                continue;
            for (int at = 0; at < 13; ++at) {
                std::array<std::int16_t, 13> cols{};
                std::array<std::int16_t, 13> rows{};
                cols.fill(300);
                rows.fill(200);
                cols[static_cast<std::size_t>(at)] = 0;
                rows[static_cast<std::size_t>(at)] = 0;
                std::array<std::int16_t, 13> got{};
                point_batch(cols.data(), rows.data(), 13, v.top_x, v.top_y, v.bot_x, v.bot_y,
                            got.data());
                ASSERT_EQ(got[static_cast<std::size_t>(at)], k.value)
                    << path_name(path) << " (" << k.x << ", " << k.y << ") style " << k.style;
            }
        }
    }
}

TEST_F(PointBatch, EmptyBatchWritesNothing)
{
    std::array<std::int16_t, 1> got{-7};
    for (const point_path path : all_paths) {
        if (!set_point_path(path))
            continue;
        point_batch(nullptr, nullptr, 0, -2.2, -1.2, 0.6, 1.2, got.data());
        point_run(0, 1, 0, 0, -2.2, -1.2, 0.6, 1.2, got.data());
        EXPECT_EQ(got[0], -7);
    }
}

}  // namespace
