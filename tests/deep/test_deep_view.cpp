// The deep view: where it takes over from the double view, and the zooms
// on it, checked against the box's edges computed afresh in MPFR at every
// zoom, down past the smallest double.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

#include "deep_view.h"

namespace {

constexpr std::int16_t x_max = 639;
constexpr std::int16_t y_max = 399;

struct corners {
    double top_x, top_y, bot_x, bot_y;
};

TEST(deep_threshold, holds_views_in_doubles_while_their_pixels_are_far_above_the_centres_ulp)
{
    const struct {
        corners c;
        bool double_range;
    } cases[] = {
        {{-2.2, -1.2, 0.6, 1.2}, true},  // the opening view
        {{-0.7436 - 5e-10, 0.1318 - 3e-10, -0.7436 + 5e-10, 0.1318 + 3e-10}, true},
        {{-0.7436 - 5e-14, 0.1318 - 3e-14, -0.7436 + 5e-14, 0.1318 + 3e-14}, false},
        {{-0.7436 - 5e-12, 0.1318 - 3e-16, -0.7436 + 5e-12, 0.1318 + 3e-16}, false},  // one side
        {{1e-20, 1e-20, 2e-20, 2e-20}, true},  // near 0 doubles resolve it
        {{3.0, 3.0, 3.0 + 1e-8, 3.0 + 1e-8}, true},
        {{3.0, 3.0, 3.0 + 1e-10, 3.0 + 1e-10}, false},
    };
    for (const auto& t : cases) {
        EXPECT_EQ(corners_in_double_range(t.c.top_x, t.c.top_y, t.c.bot_x, t.c.bot_y, x_max, y_max),
                  t.double_range)
            << t.c.top_x << " " << t.c.bot_x;
        deep_view v;
        deep_view_init(v);
        deep_view_from_corners(v, t.c.top_x, t.c.top_y, t.c.bot_x, t.c.bot_y);
        EXPECT_EQ(deep_view_in_double_range(v, x_max, y_max), t.double_range) << t.c.top_x;
        // The corners come back to within an ulp (the width and height are
        // their differences rounded once).
        corners back{};
        deep_view_corners(v, back.top_x, back.top_y, back.bot_x, back.bot_y);
        const auto ulp = [](double d) {
            return std::nextafter(std::fabs(d), INFINITY) - std::fabs(d);
        };
        EXPECT_LE(std::fabs(back.top_x - t.c.top_x), ulp(t.c.top_x));
        EXPECT_LE(std::fabs(back.bot_x - t.c.bot_x), ulp(t.c.bot_x));
        EXPECT_LE(std::fabs(back.top_y - t.c.top_y), ulp(t.c.top_y));
        EXPECT_LE(std::fabs(back.bot_y - t.c.bot_y), ulp(t.c.bot_y));
        deep_view_clear(v);
    }
}

TEST(deep_zoom_in, agrees_with_the_double_zoom_on_a_view_doubles_resolve)
{
    const corners c{-2.2, -1.2, 0.6, 1.2};
    const struct {
        std::int16_t b_x, b_y, scale;
    } boxes[] = {{0, 0, 10}, {300, 200, 40}, {629, 389, 10}, {600, 380, 90}};
    for (const auto& b : boxes) {
        const double w = c.bot_x - c.top_x;
        const double h = c.bot_y - c.top_y;
        const double top_x = c.top_x + (b.b_x * w) / x_max;
        const double bot_y = c.bot_y - (b.b_y * h) / y_max;
        const double bot_x = c.top_x + ((b.b_x + b.scale) * w) / x_max;
        const double top_y = c.bot_y - ((b.b_y + b.scale) * h) / y_max;
        deep_view v;
        deep_view_init(v);
        deep_view_from_corners(v, c.top_x, c.top_y, c.bot_x, c.bot_y);
        deep_zoom_in(v, b.b_x, b.b_y, b.scale, x_max, y_max);
        corners got{};
        deep_view_corners(v, got.top_x, got.top_y, got.bot_x, got.bot_y);
        const double tolerance = 4e-16 * 2.2;
        EXPECT_NEAR(got.top_x, top_x, tolerance);
        EXPECT_NEAR(got.bot_x, bot_x, tolerance);
        EXPECT_NEAR(got.top_y, top_y, tolerance);
        EXPECT_NEAR(got.bot_y, bot_y, tolerance);
        deep_view_clear(v);
    }
}

// The box's edge pixels of the view, in MPFR at `bits`: centre + size
// (pixel / last - 1/2) for the columns, centre + size (1/2 - pixel / last)
// for the rows.
void edge(mpfr_t out, const mpfr_t centre, wide_double size, long pixel, long last, bool rows)
{
    mpfr_t t;
    mpfr_init2(t, mpfr_get_prec(out));
    mpfr_set_d(t, size.m, MPFR_RNDN);
    mpfr_mul_2si(t, t, static_cast<long>(size.e), MPFR_RNDN);
    mpfr_mul_si(t, t, rows ? last - 2 * pixel : 2 * pixel - last, MPFR_RNDN);
    mpfr_div_si(t, t, 2 * last, MPFR_RNDN);
    mpfr_add(out, centre, t, MPFR_RNDN);
    mpfr_clear(t);
}

TEST(deep_zoom_in, lands_on_the_box_at_every_zoom_down_past_the_smallest_double)
{
    deep_view v;
    deep_view_init(v);
    const double cx = -0.743643887037158, cy = 0.131825904205312, w = 1e-12;
    deep_view_from_corners(v, cx - w / 2, cy - w * 0.3, cx + w / 2, cy + w * 0.3);
    std::uint32_t s = 99u;
    int zooms = 0;
    while (v.width.e > -1100) {
        s = s * 1664525u + 1013904223u;
        const auto scale = static_cast<std::int16_t>(10 + (s >> 8) % 90);
        const auto b_x = static_cast<std::int16_t>((s >> 12) % (x_max - scale));
        const auto b_y = static_cast<std::int16_t>((s >> 20) % (y_max - scale));
        const mpfr_prec_t bits = mpfr_get_prec(v.centre_x) + 200;
        mpfr_t left, right, top, bottom, mid;
        for (mpfr_ptr p : {left, right, top, bottom, mid})
            mpfr_init2(p, bits);
        edge(left, v.centre_x, v.width, b_x, x_max, false);
        edge(right, v.centre_x, v.width, b_x + scale, x_max, false);
        edge(top, v.centre_y, v.height, b_y, y_max, true);
        edge(bottom, v.centre_y, v.height, b_y + scale, y_max, true);
        deep_zoom_in(v, b_x, b_y, scale, x_max, y_max);
        ++zooms;
        // The new centre is the box's centre to far below a pixel.
        mpfr_add(mid, left, right, MPFR_RNDN);
        mpfr_div_2ui(mid, mid, 1, MPFR_RNDN);
        mpfr_sub(mid, mid, v.centre_x, MPFR_RNDN);
        ASSERT_TRUE(mpfr_zero_p(mid) || mpfr_get_exp(mid) < v.width.e - 40) << zooms;
        mpfr_add(mid, top, bottom, MPFR_RNDN);
        mpfr_div_2ui(mid, mid, 1, MPFR_RNDN);
        mpfr_sub(mid, mid, v.centre_y, MPFR_RNDN);
        ASSERT_TRUE(mpfr_zero_p(mid) || mpfr_get_exp(mid) < v.height.e - 40) << zooms;
        // The width is the box's, and the centre holds bits below the pixels.
        mpfr_sub(mid, right, left, MPFR_RNDN);
        mpfr_mul_2si(mid, mid, -static_cast<long>(v.width.e), MPFR_RNDN);
        EXPECT_NEAR(mpfr_get_d(mid, MPFR_RNDN), v.width.m, 1e-15) << zooms;
        EXPECT_GE(mpfr_get_prec(v.centre_x), -v.width.e + 64);
        EXPECT_FALSE(deep_view_in_double_range(v, x_max, y_max));
        for (mpfr_ptr p : {left, right, top, bottom, mid})
            mpfr_clear(p);
    }
    EXPECT_GT(zooms, 100);
    EXPECT_FALSE(deep_view_evaluable(v, x_max, y_max));  // held, but past the doubles
    // Zooming out comes back past the threshold, about the same centre.
    int outs = 0;
    while (!deep_view_in_double_range(v, x_max, y_max)) {
        deep_zoom_out(v);
        ++outs;
    }
    EXPECT_GT(outs, 600);
    corners c{};
    deep_view_corners(v, c.top_x, c.top_y, c.bot_x, c.bot_y);
    EXPECT_TRUE(corners_in_double_range(c.top_x, c.top_y, c.bot_x, c.bot_y, x_max, y_max));
    EXPECT_LT(c.top_x, mpfr_get_d(v.centre_x, MPFR_RNDN));
    EXPECT_GT(c.bot_x, mpfr_get_d(v.centre_x, MPFR_RNDN));
    EXPECT_LT(c.top_y, mpfr_get_d(v.centre_y, MPFR_RNDN));
    EXPECT_GT(c.bot_y, mpfr_get_d(v.centre_y, MPFR_RNDN));
    deep_view_clear(v);
}

}  // namespace
