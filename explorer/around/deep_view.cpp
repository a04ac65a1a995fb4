// The deep view's arithmetic: the centre in MPFR, every operation rounded
// to nearest at the centre's precision; the width and height as wide
// doubles.
#include "deep_view.h"

#include <algorithm>
#include <cmath>
#include <cstring>

wide_double wide_from_double(double d)
{
    if (d == 0.0)
        return {0.0, 0};
    int e = 0;
    const double m = std::frexp(d, &e);  // 0.5 <= |m| < 1
    return {m * 2.0, static_cast<std::int64_t>(e) - 1};
}

double wide_to_double(wide_double w)
{
    if (w.m == 0.0)
        return 0.0;
    if (w.e > 2000)
        return std::copysign(INFINITY, w.m);
    if (w.e < -2000)
        return std::copysign(0.0, w.m);
    return std::ldexp(w.m, static_cast<int>(w.e));
}

wide_double wide_scale(wide_double w, double num, double den)
{
    const wide_double r = wide_from_double((w.m * num) / den);
    return {r.m, r.e + w.e};
}

wide_double wide_ratio(wide_double w, wide_double num, wide_double den)
{
    const wide_double r = wide_from_double((w.m * num.m) / den.m);
    return {r.m, r.e + w.e + num.e - den.e};
}

long deep_centre_exponent(const deep_view& v)
{
    long e = 0;
    if (!mpfr_zero_p(v.centre_x))
        e = std::max(e, static_cast<long>(mpfr_get_exp(v.centre_x)));
    if (!mpfr_zero_p(v.centre_y))
        e = std::max(e, static_cast<long>(mpfr_get_exp(v.centre_y)));
    return e;
}

void deep_view_copy(deep_view& to, const deep_view& from)
{
    mpfr_set_prec(to.centre_x, mpfr_get_prec(from.centre_x));
    mpfr_set_prec(to.centre_y, mpfr_get_prec(from.centre_y));
    mpfr_set(to.centre_x, from.centre_x, MPFR_RNDN);
    mpfr_set(to.centre_y, from.centre_y, MPFR_RNDN);
    to.width = from.width;
    to.height = from.height;
}

namespace {

// The smaller pixel spacing as a wide double.
wide_double spacing(const deep_view& v, std::int16_t x_max, std::int16_t y_max)
{
    const wide_double sx = wide_scale(v.width, 1.0, x_max);
    const wide_double sy = wide_scale(v.height, 1.0, y_max);
    if (sx.e != sy.e)
        return sx.e < sy.e ? sx : sy;
    return sx.m < sy.m ? sx : sy;
}

// x + w * num / den: the product exact, the quotient rounded 64 bits below
// x's precision, the sum rounded to nearest at x's precision. So each zoom
// lands on the box's centre to far below a pixel of every later view too,
// however many zooms follow.
void add_scaled(mpfr_t x, wide_double w, long num, long den)
{
    if (w.m == 0.0 || num == 0)
        return;
    mpfr_t t;
    mpfr_init2(t, mpfr_get_prec(x) + 64);
    mpfr_set_d(t, w.m, MPFR_RNDN);
    mpfr_mul_si(t, t, num, MPFR_RNDN);  // exact: 53 + 32 bits
    mpfr_mul_2si(t, t, static_cast<long>(w.e), MPFR_RNDN);
    mpfr_div_si(t, t, den, MPFR_RNDN);
    mpfr_add(x, x, t, MPFR_RNDN);
    mpfr_clear(t);
}

}  // namespace

void deep_view_init(deep_view& v)
{
    mpfr_init2(v.centre_x, deep_min_precision);
    mpfr_init2(v.centre_y, deep_min_precision);
    mpfr_set_zero(v.centre_x, 1);
    mpfr_set_zero(v.centre_y, 1);
    v.width = {0.0, 0};
    v.height = {0.0, 0};
}

void deep_view_clear(deep_view& v)
{
    mpfr_clear(v.centre_x);
    mpfr_clear(v.centre_y);
}

mpfr_prec_t deep_view_precision(const deep_view& v, std::int16_t x_max, std::int16_t y_max)
{
    const wide_double s = spacing(v, x_max, y_max);
    const long bits = deep_centre_exponent(v) - static_cast<long>(s.e) + 64;
    return std::max<mpfr_prec_t>(deep_min_precision, static_cast<mpfr_prec_t>(bits));
}

void deep_view_set(deep_view& v, const char* centre_x, const char* centre_y, wide_double width,
                   wide_double height)
{
    v.width = width;
    v.height = height;
    // Read at a precision the digits can fill, then kept at what the view needs.
    const auto digits =
        static_cast<mpfr_prec_t>(4 * (std::strlen(centre_x) + std::strlen(centre_y)));
    mpfr_set_prec(v.centre_x, std::max(deep_min_precision, digits));
    mpfr_set_prec(v.centre_y, std::max(deep_min_precision, digits));
    mpfr_set_str(v.centre_x, centre_x, 10, MPFR_RNDN);
    mpfr_set_str(v.centre_y, centre_y, 10, MPFR_RNDN);
}

void deep_view_from_corners(deep_view& v, double top_x, double top_y, double bot_x, double bot_y)
{
    // The sum of two doubles and its half are exact at 2200 bits; the
    // centre is then kept at the bits it has.
    mpfr_set_prec(v.centre_x, 2200);
    mpfr_set_prec(v.centre_y, 2200);
    mpfr_set_d(v.centre_x, top_x, MPFR_RNDN);
    mpfr_add_d(v.centre_x, v.centre_x, bot_x, MPFR_RNDN);
    mpfr_div_2ui(v.centre_x, v.centre_x, 1, MPFR_RNDN);
    mpfr_set_d(v.centre_y, top_y, MPFR_RNDN);
    mpfr_add_d(v.centre_y, v.centre_y, bot_y, MPFR_RNDN);
    mpfr_div_2ui(v.centre_y, v.centre_y, 1, MPFR_RNDN);
    mpfr_t d;
    mpfr_init2(d, 2200);
    mpfr_set_d(d, bot_x, MPFR_RNDN);
    mpfr_sub_d(d, d, top_x, MPFR_RNDN);
    v.width = wide_from_double(mpfr_get_d(d, MPFR_RNDN));
    mpfr_set_d(d, bot_y, MPFR_RNDN);
    mpfr_sub_d(d, d, top_y, MPFR_RNDN);
    v.height = wide_from_double(mpfr_get_d(d, MPFR_RNDN));
    mpfr_clear(d);
    // Kept at the bits the midpoints have (exact).
    mpfr_prec_round(v.centre_x, std::max(deep_min_precision, mpfr_min_prec(v.centre_x)), MPFR_RNDN);
    mpfr_prec_round(v.centre_y, std::max(deep_min_precision, mpfr_min_prec(v.centre_y)), MPFR_RNDN);
}

bool corners_in_double_range(double top_x, double top_y, double bot_x, double bot_y,
                             std::int16_t x_max, std::int16_t y_max)
{
    const double size = std::max(std::fabs(top_x + bot_x), std::fabs(top_y + bot_y)) * 0.5;
    const double sx = std::fabs(bot_x - top_x) / x_max;
    const double sy = std::fabs(bot_y - top_y) / y_max;
    const double floor = std::ldexp(std::max(size, 0x1p-1000), -deep_threshold_bits);
    return sx > floor && sy > floor;
}

bool deep_view_in_double_range(const deep_view& v, std::int16_t x_max, std::int16_t y_max)
{
    const wide_double s = spacing(v, x_max, y_max);
    if (s.e < -1100)
        return false;
    const double size = std::max(std::fabs(mpfr_get_d(v.centre_x, MPFR_RNDN)),
                                 std::fabs(mpfr_get_d(v.centre_y, MPFR_RNDN)));
    return wide_to_double(s) > std::ldexp(std::max(size, 0x1p-1000), -deep_threshold_bits);
}

void deep_view_corners(const deep_view& v, double& top_x, double& top_y, double& bot_x,
                       double& bot_y)
{
    // Exact at these bits (the centre's and half a width's, a double of any
    // exponent the view holds), then rounded once.
    mpfr_t t;
    mpfr_init2(t, std::max(mpfr_get_prec(v.centre_x), mpfr_get_prec(v.centre_y)) + 2200);
    const auto corner = [&t](const mpfr_t c, wide_double w, int sign) {
        mpfr_set_d(t, w.m, MPFR_RNDN);
        mpfr_mul_2si(t, t, static_cast<long>(w.e) - 1, MPFR_RNDN);
        if (sign < 0)
            mpfr_neg(t, t, MPFR_RNDN);
        mpfr_add(t, t, c, MPFR_RNDN);
        return mpfr_get_d(t, MPFR_RNDN);
    };
    top_x = corner(v.centre_x, v.width, -1);
    bot_x = corner(v.centre_x, v.width, 1);
    top_y = corner(v.centre_y, v.height, -1);
    bot_y = corner(v.centre_y, v.height, 1);
    mpfr_clear(t);
}

void deep_zoom_in(deep_view& v, std::int16_t b_x, std::int16_t b_y, std::int16_t scale,
                  std::int16_t x_max, std::int16_t y_max, bool keep_proportions)
{
    const auto right = static_cast<std::int16_t>(b_x + scale);
    const auto bottom = static_cast<std::int16_t>(b_y + scale);
    const double cols = static_cast<double>(right) - b_x;
    const double rows = static_cast<double>(bottom) - b_y;
    const wide_double old_w = v.width;
    const wide_double old_h = v.height;
    v.width = wide_scale(old_w, cols, x_max);
    v.height = wide_scale(old_h, rows, y_max);
    if (keep_proportions)
        v.height = wide_ratio(v.width, old_h, old_w);
    // The new centre is rounded once, to the bits the new view needs or the
    // bits the old centre's value has if more (so exact before the
    // addition): a function of the old view's value, not of how it is
    // stored, so a view read back from a picture zooms as the original.
    const mpfr_prec_t p = deep_view_precision(v, x_max, y_max);
    mpfr_prec_round(v.centre_x, std::max(p, mpfr_min_prec(v.centre_x)), MPFR_RNDN);
    mpfr_prec_round(v.centre_y, std::max(p, mpfr_min_prec(v.centre_y)), MPFR_RNDN);
    // The box's centre column is (b_x + right) / 2: its offset from the
    // view's centre is width (b_x + right - x_max) / (2 x_max).
    add_scaled(v.centre_x, old_w, static_cast<long>(b_x) + right - x_max, 2L * x_max);
    add_scaled(v.centre_y, old_h, static_cast<long>(y_max) - b_y - bottom, 2L * y_max);
}

void deep_zoom_out(deep_view& v)
{
    v.width = wide_scale(v.width, 3.0, 1.0);
    v.height = wide_scale(v.height, 3.0, 1.0);
}

bool deep_view_evaluable(const deep_view& v, std::int16_t x_max, std::int16_t y_max)
{
    return spacing(v, x_max, y_max).e >= -1015;
}

double deep_offset_x(double width, int col, int x_max)
{
    return (width * static_cast<double>(2 * col - x_max)) / static_cast<double>(2 * x_max);
}

double deep_offset_y(double height, int row, int y_max)
{
    return (height * static_cast<double>(y_max - 2 * row)) / static_cast<double>(2 * y_max);
}
