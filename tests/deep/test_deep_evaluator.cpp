// The deep evaluator against a brute-force orbit in MPFR: every step of the
// pixel's own orbit at ample precision, from the pixel's point exactly
// (the centre plus the pixel's offset). On sampled pixels of deep views
// near points of the set's boundary, at least 99.5% of the pixels take the
// brute force's value on every path, with and without the skips, and the
// skips lose at most 0.1% of the pixels the steps they skip get right.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "deep_evaluator.h"
#include "deep_lanes.h"
#include "deep_view.h"
#include "point_formula.h"
#include "velmo.h"

namespace {

constexpr int screen_x_max = 639;
constexpr int screen_y_max = 399;

// Tests passed by the orbit of centre + dc with every step at `bits`, or
// the squared modulus (in doubles, as point() takes it) after `steps` steps.
struct brute_result {
    int passed;
    double modulus;
};

brute_result brute_force(const deep_view& v, double dcx, double dcy, int limit, int steps)
{
    const mpfr_prec_t c_bits = mpfr_get_prec(v.centre_x) + 1200;
    mpfr_t cx, cy;
    mpfr_init2(cx, c_bits);
    mpfr_init2(cy, c_bits);
    mpfr_add_d(cx, v.centre_x, dcx, MPFR_RNDN);  // exact at these bits
    mpfr_add_d(cy, v.centre_y, dcy, MPFR_RNDN);
    // Ample: the pixel's bits below its spacing, and 128 more.
    const mpfr_prec_t bits = deep_view_precision(v, screen_x_max, screen_y_max) + 128;
    mpfr_t zx, zy, xx, yy, t;
    for (mpfr_ptr p : {zx, zy, xx, yy, t})
        mpfr_init2(p, bits);
    mpfr_set_zero(zx, 1);
    mpfr_set_zero(zy, 1);
    brute_result r{0, 0.0};
    for (int n = 0;; ++n) {
        mpfr_sqr(xx, zx, MPFR_RNDN);
        mpfr_sqr(yy, zy, MPFR_RNDN);
        if (steps > 0) {
            if (n == steps) {
                const double x = mpfr_get_d(zx, MPFR_RNDN);
                const double y = mpfr_get_d(zy, MPFR_RNDN);
                r.modulus = x * x + y * y;
                break;
            }
        } else {
            if (r.passed == limit)
                break;
            mpfr_add(t, xx, yy, MPFR_RNDN);
            if (!(mpfr_cmp_ui(t, 4) < 0))
                break;
            ++r.passed;
        }
        mpfr_mul(t, zx, zy, MPFR_RNDN);
        mpfr_mul_2ui(t, t, 1, MPFR_RNDN);
        mpfr_add(zy, t, cy, MPFR_RNDN);
        mpfr_sub(t, xx, yy, MPFR_RNDN);
        mpfr_add(zx, t, cx, MPFR_RNDN);
    }
    for (mpfr_ptr p : {zx, zy, xx, yy, t, cx, cy})
        mpfr_clear(p);
    return r;
}

std::int16_t brute_value(const deep_view& v, int col, int row)
{
    const double dcx = deep_offset_x(wide_to_double(v.width), col, screen_x_max);
    const double dcy = deep_offset_y(wide_to_double(v.height), row, screen_y_max);
    if (style_type == 2)
        return sine_value(brute_force(v, dcx, dcy, 0, sine_steps).modulus);
    if (style_type == 1)
        return log_value(brute_force(v, dcx, dcy, 0, log_steps).modulus);
    return escape_value(brute_force(v, dcx, dcy, iteration_limit, 0).passed);
}

// A fixed sample of the screen's pixels, the same every run.
std::vector<std::pair<int, int>> sample_pixels(int count, std::uint32_t seed)
{
    std::vector<std::pair<int, int>> pixels;
    std::uint32_t s = seed;
    for (int i = 0; i < count; ++i) {
        s = s * 1664525u + 1013904223u;
        const int col = static_cast<int>((s >> 8) % (screen_x_max + 1));
        s = s * 1664525u + 1013904223u;
        const int row = static_cast<int>((s >> 8) % (screen_y_max + 1));
        pixels.emplace_back(col, row);
    }
    return pixels;
}

std::vector<deep_path> all_deep_paths()
{
    std::vector<deep_path> paths;
    for (const deep_path p :
         {deep_path::scalar, deep_path::generic, deep_path::sse2, deep_path::avx2})
        if (deep_path_available(p))
            paths.push_back(p);
    return paths;
}

struct deep_case {
    const char* name;
    const char* base_x;
    const char* base_y;
    double offset_x, offset_y;  // the centre's offset from the base, in widths
    double width;
    std::int32_t limit;
    std::int16_t style;
    int samples;
};

// Near i (a boundary point: its orbit 0, i, -1 + i, -i, -1 + i, ... never
// escapes, and points beside it do after more steps the deeper the view),
// offset from it by a fraction of the width so the centre is no special
// point; and in the seahorse valley at a point on the boundary.
constexpr const char* seahorse_x = "-0.743643887037158704752191506114774";
constexpr const char* seahorse_y = "0.131825904205311970493132056385139";
// The samples are large enough for 99.5% to mean something: the seahorse
// view at the limit 20000 is where a pixel's count is most sensitive (even
// without skips some 0.25% of its pixels differ), so it takes the most.
const deep_case deep_cases[] = {
    {"i_width_1e20", "0", "1", 0.137, 0.291, 1e-20, 2000, 0, 2000},
    {"i_width_1e50", "0", "1", -0.2113, 0.371, 1e-50, 2000, 0, 2000},
    {"i_width_1e100", "0", "1", 0.33, -0.217, 1e-100, 3000, 0, 2000},
    {"i_width_1e200", "0", "1", -0.17, 0.411, 1e-200, 4000, 0, 2000},
    {"i_width_1e290", "0", "1", 0.29, 0.123, 1e-290, 5000, 0, 2000},
    {"seahorse_N20000", seahorse_x, seahorse_y, 0.0, 0.0, 1e-25, 20000, 0, 6000},
    {"i_width_1e50_log", "0", "1", -0.2113, 0.371, 1e-50, 256, 1, 2000},
    {"i_width_1e50_sine", "0", "1", -0.2113, 0.371, 1e-50, 256, 2, 2000},
    {"seahorse_width_1e30_sine", seahorse_x, seahorse_y, 0.0, 0.0, 1e-30, 256, 2, 2000},
};

class deep_views : public ::testing::TestWithParam<deep_case> {};

TEST_P(deep_views, take_the_brute_force_value_at_nearly_every_pixel_on_every_path)
{
    const deep_case& c = GetParam();
    iteration_limit = c.limit;
    style_type = c.style;
    deep_view v;
    deep_view_init(v);
    deep_view_set(v, c.base_x, c.base_y, wide_from_double(c.width),
                  wide_from_double(c.width * 0.625));
    const mpfr_prec_t bits = deep_view_precision(v, screen_x_max, screen_y_max);
    mpfr_prec_round(v.centre_x, bits, MPFR_RNDN);
    mpfr_prec_round(v.centre_y, bits, MPFR_RNDN);
    mpfr_add_d(v.centre_x, v.centre_x, c.offset_x * c.width, MPFR_RNDN);
    mpfr_add_d(v.centre_y, v.centre_y, c.offset_y * c.width, MPFR_RNDN);
    ASSERT_FALSE(deep_view_in_double_range(v, screen_x_max, screen_y_max));
    ASSERT_TRUE(deep_view_evaluable(v, screen_x_max, screen_y_max));
    const auto pixels = sample_pixels(c.samples, 12345u);
    std::vector<std::int16_t> want;
    int escaping = 0;
    for (const auto& [col, row] : pixels) {
        want.push_back(brute_value(v, col, row));
        escaping += want.back() != 0;
    }
    // The sample shows structure, not one colour.
    std::vector<std::int16_t> distinct = want;
    std::sort(distinct.begin(), distinct.end());
    distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
    // The fixed-step styles take too few steps for a deep view's
    // differences to show: their pictures are of one colour, which the
    // deep evaluator must give as well.
    if (c.style == 0) {
        EXPECT_GE(distinct.size(), 8u) << c.name;
    }
    if (c.style == 0) {
        EXPECT_GT(escaping, c.samples / 10) << c.name;
    }

    int equal_with_skips = 0;
    int equal_without = 0;
    for (const bool approximate : {true, false}) {
        deep_reference_compute(v, screen_x_max, screen_y_max, approximate);
        for (const deep_path path : all_deep_paths()) {
            ASSERT_TRUE(set_deep_path(path));
            int equal = 0;
            for (std::size_t i = 0; i < pixels.size(); ++i) {
                std::int16_t got = 0;
                deep_point_row(pixels[i].first, 1, pixels[i].second, &got);
                equal += got == want[i];
            }
            EXPECT_GE(equal * 1000, static_cast<int>(pixels.size()) * 995)
                << c.name << " path " << static_cast<int>(path) << " approximate " << approximate
                << ": " << equal << " of " << pixels.size();
            (approximate ? equal_with_skips : equal_without) = equal;
        }
    }
    EXPECT_LE((equal_without - equal_with_skips) * 1000, static_cast<int>(pixels.size()))
        << c.name << ": " << equal_with_skips << " with the skips, " << equal_without
        << " without, of " << pixels.size();
    ASSERT_TRUE(set_deep_path(deep_path::scalar));
    deep_view_clear(v);
    iteration_limit = pmax;
    style_type = 0;
}

INSTANTIATE_TEST_SUITE_P(near_the_boundary, deep_views, ::testing::ValuesIn(deep_cases),
                         [](const ::testing::TestParamInfo<deep_case>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace

namespace {

// The next of a fixed sequence of fractions in [0, 1).
double next_fraction(std::uint32_t& s)
{
    s = s * 1664525u + 1013904223u;
    return static_cast<double>(s >> 8) / 16777216.0;
}

// v = the view of that width and height around base + offset, the base
// rounded to the bits the view needs first (so the centre is no special
// point).
void set_view_near(deep_view& v, const char* base_x, const char* base_y, double width,
                   double height, double offset_x, double offset_y)
{
    deep_view_init(v);
    deep_view_set(v, base_x, base_y, wide_from_double(width), wide_from_double(height));
    const mpfr_prec_t bits = deep_view_precision(v, screen_x_max, screen_y_max);
    mpfr_prec_round(v.centre_x, bits, MPFR_RNDN);
    mpfr_prec_round(v.centre_y, bits, MPFR_RNDN);
    mpfr_add_d(v.centre_x, v.centre_x, offset_x, MPFR_RNDN);
    mpfr_add_d(v.centre_y, v.centre_y, offset_y, MPFR_RNDN);
}

}  // namespace

namespace {

// Every vector path against the scalar loop, value for value, on whole rows
// of random deep views around random points near the boundary (c = i and
// the seahorse point, moved by random fractions of the width), with and
// without the skips, at limits where the colours cycle.
TEST(deep_paths, give_the_scalar_loop_values_on_whole_rows_of_random_deep_views)
{
    std::uint32_t s = 777u;
    const auto next = [&s] { return next_fraction(s); };
    const char* bases[][2] = {{"0", "1"}, {seahorse_x, seahorse_y}, {"-0.75", "0.1"}};
    int compared = 0;
    for (int trial = 0; trial < 12; ++trial) {
        const auto& base = bases[trial % 3];
        const double width = std::pow(10.0, -14.0 - 280.0 * next());
        iteration_limit = 500 + static_cast<std::int32_t>(next() * 4000);
        style_type = 0;
        const double height = width * (0.3 + next());
        const double offset_x = (next() - 0.5) * width;
        const double offset_y = (next() - 0.5) * width;
        deep_view v;
        set_view_near(v, base[0], base[1], width, height, offset_x, offset_y);
        deep_reference_compute(v, screen_x_max, screen_y_max, trial % 4 != 3);
        for (const int row : {0, static_cast<int>(next() * screen_y_max), screen_y_max}) {
            std::array<std::int16_t, screen_x_max + 1> want{};
            ASSERT_TRUE(set_deep_path(deep_path::scalar));
            deep_point_row(0, screen_x_max + 1, row, want.data());
            for (const deep_path path : all_deep_paths()) {
                std::array<std::int16_t, screen_x_max + 1> got{};
                ASSERT_TRUE(set_deep_path(path));
                deep_point_row(0, screen_x_max + 1, row, got.data());
                for (int col = 0; col <= screen_x_max; ++col)
                    ASSERT_EQ(got[col], want[col]) << "path " << static_cast<int>(path) << " trial "
                                                   << trial << " col " << col;
                ++compared;
            }
        }
        deep_view_clear(v);
    }
    EXPECT_GE(compared, 12 * 3 * 2);
    ASSERT_TRUE(set_deep_path(deep_path::scalar));
    iteration_limit = pmax;
}

}  // namespace

namespace {

// Every vector path against the scalar loop, pixel for pixel, on batches of
// every length (lanes left idle at a batch's end) of random pixels of
// random deep views: near the boundary, where the skips come in runs; with
// the centre outside the set, where the reference ends early and the
// pixels rebase at its end; inside the set, where every pixel reaches its
// limit; at limits from 1 up, so that lanes reach their limit and the
// reference's end at every point of their runs of steps.
TEST(deep_paths, give_the_scalar_loop_counts_on_random_batches_of_random_deep_views)
{
    std::uint32_t s = 4242u;
    const auto next = [&s] { return next_fraction(s); };
    // Around i, the seahorse point and the neck of the main cardioid; just
    // outside the cardioid's cusp and well outside the set (short
    // references); inside the cardioid (every pixel at its limit) and at
    // the centre of the period-3 component on the real axis, whose orbit
    // comes back next to 0, so that pixels rebase and still reach their
    // limit (while the view is wide next to the centre's own digits).
    struct base_point {
        const char* x;
        const char* y;
        double deepest;  // the widths go down to 10^-deepest
    };
    const base_point bases[] = {{"0", "1", 304.0},
                                {seahorse_x, seahorse_y, 304.0},
                                {"-0.75", "0.1", 304.0},
                                {"0.2501", "0.0", 304.0},
                                {"-1.5", "0.3", 304.0},
                                {"-0.2", "0.1", 304.0},
                                {"-1.7548776662466927600495088963585", "0", 22.0}};
    int compared = 0;
    for (int trial = 0; trial < 35; ++trial) {
        const base_point& base = bases[trial % 7];
        const double width = std::pow(10.0, -14.0 - (base.deepest - 14.0) * next());
        const std::int32_t first_limit = trial % 3 == 0
                                             ? 1 + static_cast<std::int32_t>(next() * 40)
                                             : 1 + static_cast<std::int32_t>(next() * 6000);
        style_type = 0;
        const double height = width * (0.3 + next());
        const double offset_x = (next() - 0.5) * width;
        const double offset_y = (next() - 0.5) * width;
        deep_view v;
        set_view_near(v, base.x, base.y, width, height, offset_x, offset_y);
        // Eight limits in a row: every lane's count meets its limit at
        // every place of a block of steps.
        for (int batch = 0; batch < 8; ++batch) {
            iteration_limit = first_limit + batch;
            deep_reference_compute(v, screen_x_max, screen_y_max, trial % 2 == 0);
            const int count = 1 + static_cast<int>(next() * (batch % 2 == 0 ? 40 : 1500));
            std::vector<double> dcx(static_cast<std::size_t>(count));
            std::vector<double> dcy(static_cast<std::size_t>(count));
            std::vector<std::int16_t> want(static_cast<std::size_t>(count));
            std::vector<int> want_passed(static_cast<std::size_t>(count));
            for (std::size_t i = 0; i < dcx.size(); ++i) {
                // Neighbours mostly, now and then a pixel from anywhere.
                const double spread = next() < 0.9 ? 0.02 : 1.0;
                dcx[i] = (next() - 0.5) * spread * width;
                dcy[i] = (next() - 0.5) * spread * width;
                want[i] = deep_value(dcx[i], dcy[i]);
                want_passed[i] = deep_escape_passed(dcx[i], dcy[i]);
            }
            // The counts themselves from each engine, not only their colours.
            using engine = void (*)(const double*, const double*, int, int*);
            std::vector<engine> engines{deep_lanes::generic_escape};
#if defined(__x86_64__)
            engines.push_back(deep_lanes::sse2_escape);
            if (deep_path_available(deep_path::avx2))
                engines.push_back(deep_lanes::avx2_escape);
#endif
            for (std::size_t e = 0; e < engines.size(); ++e) {
                std::vector<int> passed(static_cast<std::size_t>(count), -1);
                engines[e](dcx.data(), dcy.data(), count, passed.data());
                for (std::size_t i = 0; i < passed.size(); ++i)
                    ASSERT_EQ(passed[i], want_passed[i]) << "engine " << e << " trial " << trial
                                                         << " batch " << batch << " pixel " << i;
            }
            for (const deep_path path : all_deep_paths()) {
                std::vector<std::int16_t> got(static_cast<std::size_t>(count));
                ASSERT_TRUE(set_deep_path(path));
                deep_point_offsets(dcx.data(), dcy.data(), count, got.data());
                for (std::size_t i = 0; i < got.size(); ++i)
                    ASSERT_EQ(got[i], want[i])
                        << "path " << static_cast<int>(path) << " trial " << trial << " batch "
                        << batch << " pixel " << i << " limit " << iteration_limit;
                ++compared;
            }
            ASSERT_TRUE(set_deep_path(deep_path::scalar));
        }
        deep_view_clear(v);
    }
    EXPECT_GE(compared, 35 * 8 * 2);
    ASSERT_TRUE(set_deep_path(deep_path::scalar));
    iteration_limit = pmax;
}

}  // namespace

namespace {

// Every engine against the scalar loop on random pixels of random views in
// the seahorse valley at high limits, where the skips come in long runs and
// a count follows its difference's last bit through the rebases: a skip
// shorter or longer than the scalar loop's, or its terms in another order,
// changes some of these counts.
TEST(deep_paths, give_the_scalar_loop_counts_where_the_counts_follow_every_bit)
{
    std::uint32_t s = 2027u;
    const auto next = [&s] { return next_fraction(s); };
    using engine = void (*)(const double*, const double*, int, int*);
    std::vector<engine> engines{deep_lanes::generic_escape};
#if defined(__x86_64__)
    engines.push_back(deep_lanes::sse2_escape);
    if (deep_path_available(deep_path::avx2))
        engines.push_back(deep_lanes::avx2_escape);
#endif
    style_type = 0;
    for (int trial = 0; trial < 4; ++trial) {
        const double width = std::pow(10.0, -20.0 - 15.0 * next());
        iteration_limit = 20000 + static_cast<std::int32_t>(next() * 30000);
        deep_view v;
        set_view_near(v, seahorse_x, seahorse_y, width, width * 0.625, (next() - 0.5) * width,
                      (next() - 0.5) * width);
        deep_reference_compute(v, screen_x_max, screen_y_max);
        constexpr int count = 1000;
        std::vector<double> dcx(count), dcy(count);
        std::vector<int> want(count);
        for (int i = 0; i < count; ++i) {
            dcx[i] = (next() - 0.5) * width;
            dcy[i] = (next() - 0.5) * width * 0.625;
            want[i] = deep_escape_passed(dcx[i], dcy[i]);
        }
        for (std::size_t e = 0; e < engines.size(); ++e) {
            std::vector<int> passed(count, -1);
            engines[e](dcx.data(), dcy.data(), count, passed.data());
            for (int i = 0; i < count; ++i)
                ASSERT_EQ(passed[i], want[i])
                    << "engine " << e << " trial " << trial << " pixel " << i;
        }
        deep_view_clear(v);
    }
    iteration_limit = pmax;
}

}  // namespace

namespace {

// The skip's search against the plain climb from the shortest span (each
// level's conditions tested in turn, the first failure ending it), at
// random places of references with and without an early end, for random
// differences around the radii and random counts up to the limit.
TEST(deep_skip, takes_the_longest_valid_span_the_plain_climb_finds)
{
    std::uint32_t s = 99u;
    const auto next = [&s] { return next_fraction(s); };
    const char* bases[][2] = {{seahorse_x, seahorse_y}, {"0", "1"}, {"-1.5", "0.3"}};
    int skipped = 0;
    for (int trial = 0; trial < 9; ++trial) {
        iteration_limit = 50 + static_cast<std::int32_t>(next() * 20000);
        deep_view v;
        deep_view_init(v);
        const double width = std::pow(10.0, -20.0 - 100.0 * next());
        deep_view_set(v, bases[trial % 3][0], bases[trial % 3][1], wide_from_double(width),
                      wide_from_double(width * 0.625));
        deep_reference_compute(v, screen_x_max, screen_y_max);
        const deep_reference& r = deep_ref;
        for (int i = 0; i < 20000; ++i) {
            const int m = 1 + static_cast<int>(next() * (r.end > 1 ? r.end - 1 : 1));
            const double base_r2 = r.skip_r2[static_cast<std::size_t>(m)];
            const double d2 = base_r2 > 0 ? base_r2 * std::pow(2.0, -60.0 * next()) : next();
            const int passed = 1 + static_cast<int>(next() * r.limit);
            const double dx = std::sqrt(d2) * 0.6, dy = std::sqrt(d2) * 0.8;
            const double dcx = (next() - 0.5) * width, dcy = (next() - 0.5) * width;
            // The plain climb.
            const auto at = static_cast<unsigned>(m - 1);
            int found = 0;
            for (int k = 1; k < r.bla_levels; ++k) {
                if ((at & ((1u << k) - 1)) != 0)
                    break;
                const std::size_t j = at >> k;
                if (j >= r.bla[k].size() || !(d2 < r.bla[k][j].r2) ||
                    passed + (1 << k) - 1 > r.limit)
                    break;
                found = k;
            }
            int got_m = m, got_passed = passed;
            double got_x = dx, got_y = dy;
            const bool took = deep_skip(r, got_m, d2, got_passed, got_x, got_y, dcx, dcy);
            ASSERT_EQ(took, found > 0) << "trial " << trial << " m " << m;
            if (!took) {
                ASSERT_EQ(got_m, m);
                ASSERT_EQ(got_passed, passed);
                continue;
            }
            ASSERT_EQ(got_m, m + (1 << found)) << "trial " << trial << " m " << m;
            ASSERT_EQ(got_passed, passed + (1 << found) - 1);
            const deep_bla& b = r.bla[found][at >> found];
            EXPECT_EQ(got_x, (b.ax * dx - b.ay * dy) + (b.bx * dcx - b.by * dcy));
            EXPECT_EQ(got_y, (b.ax * dy + b.ay * dx) + (b.bx * dcy + b.by * dcx));
            ++skipped;
        }
        deep_view_clear(v);
    }
    EXPECT_GT(skipped, 1000);
    iteration_limit = pmax;
}

}  // namespace
