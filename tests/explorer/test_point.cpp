// The point evaluator: the colour values of known points in the three
// styles, where the view's corners land, and agreement with a plain
// escape-time loop written from the rules on many random points.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>

#include "velmo.h"

namespace {

constexpr double inf = std::numeric_limits<double>::infinity();
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

class point_test : public ::testing::Test {
protected:
    void SetUp() override
    {
        XMAX = 639;
        YMAX = 399;
        style_type = 0;
    }
    void TearDown() override { style_type = 0; }
};

// Column 0 and row 0 map to (top_x, bot_y) without any rounding.
std::int16_t at(double x, double y, std::int16_t style)
{
    style_type = style;
    return point(0, 0, x, -7.0, 9.0, y);
}

// The rules restated: n counts the iterations performed when |z|^2 >= 4 is
// first seen; the escape count is n for 1..255 and 0 otherwise.
std::int16_t reference_escape(double x, double y)
{
    double zr = 0.0;
    double zi = 0.0;
    for (int n = 0; n <= 256; ++n) {
        if (zr * zr + zi * zi >= 4.0)
            return static_cast<std::int16_t>(n >= 1 && n <= 255 ? n : 0);
        if (n == 256)
            break;
        const double nr = zr * zr - zi * zi + x;
        zi = 2.0 * zr * zi + y;
        zr = nr;
    }
    return 0;
}

double modulus_after(double x, double y, int steps)
{
    double zr = 0.0;
    double zi = 0.0;
    for (int i = 0; i < steps; ++i) {
        const double nr = zr * zr - zi * zi + x;
        zi = 2.0 * zr * zi + y;
        zr = nr;
    }
    return zr * zr + zi * zi;
}

struct known {
    double x, y;
    std::int16_t style, value;
};

TEST_F(point_test, known_points_in_every_style)
{
    const known table[] = {
        // escape count
        {0, 0, 0, 0},
        {-1, 0, 0, 0},
        {2, 0, 0, 1},
        {-2, 0, 0, 1},
        {1, 0, 0, 2},
        {0.5, 0, 0, 5},
        {0.26, 0, 0, 30},
        {0.25, 0, 0, 0},
        {0, 2, 0, 1},
        {3, -3, 0, 1},
        {0, 1, 0, 0},
        // logarithm
        {-2, 0, 1, 10},
        {1, 0, 1, 255},
        {0, 1, 1, 0},
        {0.25, 0, 1, -10},
        {-0.75, 0.1, 1, -20},
        // sine
        {0, 0, 2, 128},
        {-1, 0, 2, 128},
        {-2, 0, 2, 31},
        {1, 0, 2, 60},
        {0.5, 0, 2, 188},
        // any other style counts escapes
        {0.5, 0, 3, 5},
        {1, 0, -1, 2},
        {0.26, 0, 32767, 30},
        {-2, 0, -32768, 1},
    };
    for (const known& k : table) {
        EXPECT_EQ(at(k.x, k.y, k.style), k.value)
            << "(" << k.x << ", " << k.y << ") style " << k.style;
    }
}

TEST_F(point_test, no_value_outside_the_formula_is_left_undefined)
{
    // m = 0 has no logarithm; m beyond the doubles, or NaN, has no value.
    const known table[] = {
        {0, 0, 1, 0},     {-1, 0, 1, 0},       {100, 0, 1, 255}, {inf, 0, 1, 255},
        {nan, 0, 1, 255}, {-inf, nan, 1, 255}, {1e200, 0, 2, 0}, {inf, 0, 2, 0},
        {nan, nan, 2, 0}, {inf, 0, 0, 1},      {nan, 0, 0, 1},   {0, -inf, 0, 1},
    };
    for (const known& k : table) {
        EXPECT_EQ(at(k.x, k.y, k.style), k.value)
            << "(" << k.x << ", " << k.y << ") style " << k.style;
    }
    // Whole views of infinities and NaNs, as endless zooming makes them.
    style_type = 1;
    EXPECT_EQ(point(320, 200, -inf, -inf, inf, inf), 255);
    style_type = 2;
    EXPECT_EQ(point(320, 200, -inf, -inf, inf, inf), 0);
    style_type = 0;
    EXPECT_EQ(point(320, 200, -inf, -inf, inf, inf), 1);
}

TEST_F(point_test, large_but_finite_values_follow_the_formula)
{
    // The expectations are worked out apart from the code: exact rational
    // arithmetic rounded to double after every operation, then the sine or
    // logarithm to 100 digits.
    // Style 2 after 4 steps stays finite up to |c| about 1.8e19. At 1e4 the
    // orbit is 1e4, 100010000, 10002000100010000 (all exact), then
    // 0x1.3babac5c606b2p+106; m = 0x1.853fed4b0cbcbp+212, about 1.0008e64,
    // sin m = -0.3890619745958..., (sin m + 1) * 128 = 78.2000...
    EXPECT_EQ(modulus_after(1e4, 0, 4), 0x1.853fed4b0cbcbp+212);
    EXPECT_EQ(at(1e4, 0, 2), 78);
    // Style 1 reaches 255 from m >= e^26 on, well before m overflows.
    EXPECT_EQ(at(3, 0, 1), 255);
    // At 0.5 the orbit is 0.5, 0.75, 1.0625, 1.62890625, 3.1533355712890625
    // (exact), ...; after 8 steps m = 144131442.16239..., log m = 18.786...
    EXPECT_EQ(at(0.5, 0, 1), 180);
    // At -1.9 the orbit stays small: m = 0x1.2896e14271f23p-1 (0.5793...),
    // log m = -0.5459..., which truncates to 0.
    EXPECT_EQ(modulus_after(-1.9, 0, 8), 0x1.2896e14271f23p-1);
    EXPECT_EQ(at(-1.9, 0.0, 1), 0);
    // Off the real axis the order of the step's sum shows. At 8.92 + 5.99i,
    // m = 0x1.9a4fef331e7bcp+55 after 4 steps, sin m = 0.3574211829774...,
    // 173.749...; adding c before subtracting the square of the imaginary
    // part would give 49, a fused multiply-add 186. At 0.4 + 7.51i,
    // m = 0x1.ae46a0e11dadcp+46, sin m = 0.6808639328753..., 215.150...
    // (220 and 216).
    EXPECT_EQ(at(8.92, 5.99, 2), 173);
    EXPECT_EQ(at(0.4, 7.51, 2), 215);
}

TEST_F(point_test, the_view_corners_lie_on_the_outermost_pixels)
{
    // Real axis from -2 at column 0 to 1 at column XMAX: with XMAX as the
    // divisor the thirds fall on columns 213 and 426 exactly.
    struct pixel {
        std::int16_t col, row;
        std::int16_t style;
        std::int16_t value;
    };
    const pixel real_axis[] = {
        {0, 0, 0, 1},       {639, 0, 0, 2}, {213, 0, 0, 0}, {426, 399, 0, 0}, {0, 399, 1, 10},
        {639, 399, 1, 255}, {213, 7, 1, 0}, {0, 0, 2, 31},  {639, 0, 2, 60},  {213, 0, 2, 128},
    };
    for (const pixel& p : real_axis) {
        style_type = p.style;
        EXPECT_EQ(point(p.col, p.row, -2.0, 0.0, 1.0, 0.0), p.value)
            << "column " << p.col << " style " << p.style;
    }
    // Imaginary axis from 1 at row 0 down to -2 at row YMAX.
    style_type = 1;
    EXPECT_EQ(point(5, 0, 0.0, -2.0, 0.0, 1.0), 0);  // (0, 1): m = 2
    style_type = 0;
    EXPECT_EQ(point(5, 399, 0.0, -2.0, 0.0, 1.0), 1);  // (0, -2): m = 4 at once
    EXPECT_EQ(point(5, 133, 0.0, -2.0, 0.0, 1.0), 0);  // (0, 0)
    // Whole corners of the default view.
    EXPECT_EQ(point(0, 0, -2.2, -1.2, 0.6, 1.2), reference_escape(-2.2, 1.2));
    EXPECT_EQ(point(639, 399, -2.2, -1.2, 0.6, 1.2),
              reference_escape(-2.2 + (639 * (0.6 - -2.2)) / 639, 1.2 - (399 * 2.4) / 399));
}

TEST_F(point_test, escape_count_agrees_with_the_plain_loop)
{
    // Random points near the set, where the counts spread over 0..255.
    std::mt19937_64 random(4);
    std::uniform_real_distribution<double> re(-2.1, 0.7);
    std::uniform_real_distribution<double> im(-1.3, 1.3);
    int inside = 0;
    for (int i = 0; i < 20000; ++i) {
        const double x = re(random);
        const double y = im(random);
        const std::int16_t value = at(x, y, 0);
        ASSERT_EQ(value, reference_escape(x, y)) << x << ", " << y;
        ASSERT_GE(value, 0);
        ASSERT_LT(value, pmax);
        inside += value == 0;
    }
    EXPECT_GT(inside, 0);
}

TEST_F(point_test, escape_on_the_255th_and_the_256th_iteration)
{
    // On the real axis just right of 0.25 the count falls as c grows; find
    // points whose orbit escapes after exactly 255 and 256 iterations.
    auto iterations = [](double c) {
        double z = 0.0;
        for (int n = 0; n < 100000; ++n) {
            if (z * z >= 4.0)
                return n;
            z = z * z + c;
        }
        return 100000;
    };
    auto find = [&](int wanted) {
        double lo = 0.25;  // never escapes
        double hi = 0.3;   // escapes early
        for (int i = 0; i < 200 && iterations(hi) != wanted; ++i) {
            const double mid = lo + (hi - lo) / 2;
            (iterations(mid) > wanted ? lo : hi) = mid;
        }
        return hi;
    };
    const double c255 = find(255);
    const double c256 = find(256);
    ASSERT_EQ(iterations(c255), 255);
    ASSERT_EQ(iterations(c256), 256);
    EXPECT_EQ(at(c255, 0, 0), 255);
    EXPECT_EQ(at(c256, 0, 0), 0);
}

TEST_F(point_test, logarithm_and_sine_agree_with_their_formulas)
{
    std::mt19937_64 random(5);
    std::uniform_real_distribution<double> re(-2.5, 1.0);
    std::uniform_real_distribution<double> im(-1.5, 1.5);
    for (int i = 0; i < 5000; ++i) {
        const double x = re(random);
        const double y = im(random);
        const double m8 = modulus_after(x, y, 8);
        std::int16_t log_value = 255;
        if (std::isfinite(m8) && m8 > 0.0) {
            const double l = std::trunc(std::log(m8));
            log_value = l > 25.5 ? 255 : static_cast<std::int16_t>(l * 10);
        }
        ASSERT_EQ(at(x, y, 1), log_value) << x << ", " << y;
        const double m4 = modulus_after(x, y, 4);
        ASSERT_EQ(at(x, y, 2), static_cast<std::int16_t>(std::trunc((std::sin(m4) + 1.0) * 128.0)))
            << x << ", " << y;
    }
}

// --- Limits other than 256 ------------------------------------------------------

// Sets the iteration limit for one test and puts 256 back after it.
class point_limit_test : public point_test {
protected:
    void TearDown() override
    {
        iteration_limit = pmax;
        point_test::TearDown();
    }
};

// The rules restated for limit n_max, with no shortcut and no periodicity
// check: n iterations performed when |z|^2 >= 4 is first seen give n for
// 1..255, 1 + (n - 1) mod 255 from 256 to n_max - 1, and 0 otherwise.
std::int16_t reference_escape_at(double x, double y, int n_max)
{
    double zr = 0.0;
    double zi = 0.0;
    for (int n = 0; n <= n_max; ++n) {
        if (zr * zr + zi * zi >= 4.0) {
            if (n < 1 || n >= n_max)
                return 0;
            return static_cast<std::int16_t>(n <= 255 ? n : 1 + (n - 1) % 255);
        }
        if (n == n_max)
            break;
        const double nr = zr * zr - zi * zi + x;
        zi = 2.0 * zr * zi + y;
        zr = nr;
    }
    return 0;
}

// Iterations until z * z >= 4 on the real axis, up to `cap`.
int real_iterations(double c, int cap)
{
    double z = 0.0;
    for (int n = 0; n < cap; ++n) {
        if (z * z >= 4.0)
            return n;
        z = z * z + c;
    }
    return cap;
}

// A c just right of 0.25 whose orbit escapes after exactly `wanted`
// iterations: the count falls as c grows.
double real_c_escaping_after(int wanted)
{
    double lo = 0.25;  // never escapes
    double hi = 0.3;   // escapes early
    for (int i = 0; i < 200 && real_iterations(hi, 1 << 20) != wanted; ++i) {
        const double mid = lo + (hi - lo) / 2;
        (real_iterations(mid, 1 << 20) > wanted ? lo : hi) = mid;
    }
    return hi;
}

TEST_F(point_limit_test, colours_cycle_through_1_to_255_below_the_limit)
{
    // Worked out by hand: 256 -> 1, 510 -> 255, 511 -> 1, 999 -> 1 + 998 mod
    // 255 = 234, 65535 -> 1 + 65534 mod 255 = 255; n >= the limit -> 0.
    struct escape_case {
        int limit, n;
        std::int16_t value;
    };
    const escape_case table[] = {
        {16, 15, 15},    {16, 16, 0},         {16, 300, 0},      {255, 254, 254}, {255, 255, 0},
        {256, 255, 255}, {256, 256, 0},       {257, 256, 1},     {257, 257, 0},   {1000, 510, 255},
        {1000, 511, 1},  {1000, 999, 234},    {1000, 1000, 0},   {65536, 256, 1}, {65536, 510, 255},
        {65536, 511, 1}, {65536, 65535, 255}, {65536, 65536, 0},
    };
    for (const escape_case& e : table) {
        const double c = real_c_escaping_after(e.n);
        ASSERT_EQ(real_iterations(c, 1 << 20), e.n);
        iteration_limit = e.limit;
        EXPECT_EQ(at(c, 0, 0), e.value) << "limit " << e.limit << " n " << e.n << " c " << c;
    }
}

TEST_F(point_limit_test, escape_count_agrees_with_the_plain_loop_at_every_limit)
{
    std::mt19937_64 random(41);
    std::uniform_real_distribution<double> re(-2.1, 0.7);
    std::uniform_real_distribution<double> im(-1.3, 1.3);
    std::uniform_real_distribution<double> angle(0.0, 2 * M_PI);
    for (const int limit : {16, 255, 256, 257, 1000, 65536}) {
        iteration_limit = limit;
        int cycled = 0;
        for (int i = 0; i < 3000; ++i) {
            // Half anywhere near the set, half just outside the cardioid,
            // where orbits take long to escape.
            double x = re(random);
            double y = im(random);
            if (i % 2 == 1) {
                const double t = angle(random);
                x = (0.5 * std::cos(t) - 0.25 * std::cos(2 * t)) * 1.00001;
                y = (0.5 * std::sin(t) - 0.25 * std::sin(2 * t)) * 1.00001;
            }
            const std::int16_t value = at(x, y, 0);
            ASSERT_EQ(value, reference_escape_at(x, y, limit))
                << "limit " << limit << " at " << x << ", " << y;
            // Escaping after 256 or more iterations: a colour that cycled.
            cycled += value > 0 && reference_escape(x, y) == 0;
        }
        if (limit >= 1000) {
            EXPECT_GT(cycled, 5) << "limit " << limit;
        }
    }
}

TEST_F(point_limit_test, the_default_view_at_the_limit_16)
{
    iteration_limit = 16;
    int inside = 0;
    for (int row = 0; row <= YMAX; row += 3) {
        for (int col = 0; col <= XMAX; col += 3) {
            const auto c = static_cast<std::int16_t>(col);
            const auto r = static_cast<std::int16_t>(row);
            const std::int16_t value = point(c, r, -2.2, -1.2, 0.6, 1.2);
            const double x = -2.2 + (col * (0.6 - -2.2)) / XMAX;
            const double y = 1.2 - (row * (1.2 - -1.2)) / YMAX;
            ASSERT_EQ(value, reference_escape_at(x, y, 16)) << col << ", " << row;
            ASSERT_LT(value, 16);
            inside += value == 0;
        }
    }
    // At 16 the set's picture is a fat blob: far more inside than at 256.
    iteration_limit = pmax;
    int inside_256 = 0;
    for (int row = 0; row <= YMAX; row += 3) {
        for (int col = 0; col <= XMAX; col += 3) {
            inside_256 += point(static_cast<std::int16_t>(col), static_cast<std::int16_t>(row),
                                -2.2, -1.2, 0.6, 1.2) == 0;
        }
    }
    EXPECT_GT(inside, inside_256 + inside_256 / 10);
}

// Views full of points inside the set that no shortcut covers: the
// periodicity check must end every one of them as the limit would, and no
// escaping point on their edges.
TEST_F(point_limit_test, periodicity_check_changes_no_pixel_against_the_plain_loop)
{
    struct inside_view {
        double cx, cy, width;
        const char* name;
    };
    const inside_view views[] = {
        {-0.1226, 0.7449, 0.2, "period-3 bulb"},
        {-0.1226, 0.7449, 0.02, "period-3 bulb's centre"},
        {-1.7549, 0.0, 0.01, "mini set near -1.7549"},
        {-1.75488, 0.0, 1e-4, "mini set's cardioid"},
        {-0.15652, 1.03225, 1e-3, "period-4 bulb"},
    };
    for (const int limit : {1000, 20000}) {
        iteration_limit = limit;
        for (const inside_view& v : views) {
            int inside = 0;
            int total = 0;
            for (int row = 0; row <= YMAX; row += 10) {
                for (int col = 0; col <= XMAX; col += 10) {
                    const double top_x = v.cx - v.width / 2;
                    const double bot_x = v.cx + v.width / 2;
                    const double top_y = v.cy - v.width / 2;
                    const double bot_y = v.cy + v.width / 2;
                    const std::int16_t value =
                        point(static_cast<std::int16_t>(col), static_cast<std::int16_t>(row), top_x,
                              top_y, bot_x, bot_y);
                    const double x = top_x + (col * (bot_x - top_x)) / XMAX;
                    const double y = bot_y - (row * (bot_y - top_y)) / YMAX;
                    ASSERT_EQ(value, reference_escape_at(x, y, limit))
                        << v.name << " limit " << limit << " at " << x << ", " << y;
                    inside += value == 0;
                    ++total;
                }
            }
            EXPECT_GT(inside, total / 3) << v.name;
        }
    }
}

// The batch paths skip points inside the main cardioid and the period-2
// bulb by a test with a margin of 1e-9 (point_lanes.h). Whatever the limit,
// such points must never escape: the points nearest the boundary that pass
// the test, on many rays (the neck at -0.75 and the cusp at 0.25 among
// them), iterated by the plain loop to the largest limit.
TEST(point_shortcut, shortcut_points_never_escape_at_the_largest_limit)
{
    auto passes = [](double x, double y) {
        const double yy = y * y;
        const double xq = x - 0.25;
        const double q = xq * xq + yy;
        const double xb = x + 1.0;
        return q * (q + xq) < 0.25 * yy - 1e-9 || xb * xb + yy < 0.0625 - 1e-9;
    };
    const int rays = 24;
    for (int k = 0; k <= rays; ++k) {
        for (const bool bulb : {false, true}) {
            // Multiplier r e^(it) of the attracting fixed point (cardioid) or
            // 2-cycle (bulb); t = pi is the neck, t = 0 the cusp. Near both
            // ends of the range the rays crowd in.
            const double u = static_cast<double>(k) / rays;
            const double t = M_PI * (u < 0.5 ? 2 * u * u : 1 - 2 * (1 - u) * (1 - u));
            auto c_at = [&](double r) {
                const double mx = r * std::cos(t);
                const double my = r * std::sin(t);
                if (bulb)
                    return std::array<double, 2>{-1.0 + mx / 4, my / 4};
                // mu / 2 - mu^2 / 4
                return std::array<double, 2>{mx / 2 - (mx * mx - my * my) / 4,
                                             my / 2 - (2 * mx * my) / 4};
            };
            double lo = 0.5;
            double hi = 1.0;
            if (!passes(c_at(lo)[0], c_at(lo)[1]))
                continue;
            for (int i = 0; i < 80; ++i) {
                const double mid = lo + (hi - lo) / 2;
                const auto c = c_at(mid);
                (passes(c[0], c[1]) ? lo : hi) = mid;
            }
            const auto c = c_at(lo);
            ASSERT_TRUE(passes(c[0], c[1]));
            EXPECT_EQ(reference_escape_at(c[0], c[1], iteration_limit_max), 0)
                << (bulb ? "bulb" : "cardioid") << " t " << t << " 1 - |lambda| " << 1 - lo << " c "
                << c[0] << ", " << c[1];
        }
    }
}

}  // namespace
