// The deep zoom's path, as deep_zoom_path.h derives it.
#include "deep_zoom_path.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include <mpfr.h>

#include "deep_evaluator.h"
#include "deep_held.h"
#include "deep_mode.h"
#include "deep_view.h"

namespace {

// The two ends, a frame being made, and the ends as pictures gave them.
deep_view ends[2];
deep_view frame_made;
bool made = false;
picture_view end_views[2]{};
long last_col = 0;
long last_row = 0;
// The working precision, and ln r of each axis at it.
mpfr_prec_t bits = deep_min_precision;
mpfr_t log_across, log_down;

void make_storage()
{
    if (made)
        return;
    deep_view_init(ends[0]);
    deep_view_init(ends[1]);
    deep_view_init(frame_made);
    mpfr_init2(log_across, deep_min_precision);
    mpfr_init2(log_down, deep_min_precision);
    made = true;
}

// The smaller pixel spacing; frames may be wider than 16-bit screens.
wide_double spacing(const deep_view& v)
{
    const wide_double sx = wide_scale(v.width, 1.0, static_cast<double>(last_col));
    const wide_double sy = wide_scale(v.height, 1.0, static_cast<double>(last_row));
    if (sx.e != sy.e)
        return sx.e < sy.e ? sx : sy;
    return std::fabs(sx.m) < std::fabs(sy.m) ? sx : sy;
}

// The bits a centre needs on the frames: 64 below the pixel spacing.
mpfr_prec_t needed_bits(const deep_view& v)
{
    const long need = deep_centre_exponent(v) - static_cast<long>(spacing(v).e) + 64;
    return std::max<mpfr_prec_t>(deep_min_precision, static_cast<mpfr_prec_t>(need));
}

// The threshold of deep_view_in_double_range, on the frames' size.
bool in_double_range(const deep_view& v)
{
    const wide_double s = spacing(v);
    if (s.e < -1100)
        return false;
    const double size = std::max(std::fabs(mpfr_get_d(v.centre_x, MPFR_RNDN)),
                                 std::fabs(mpfr_get_d(v.centre_y, MPFR_RNDN)));
    return std::fabs(wide_to_double(s)) >
           std::ldexp(std::max(size, 0x1p-1000), -deep_threshold_bits);
}

// Drawable: pixel spacings no finer than the deep evaluator's 2^-1015.
bool drawable(const deep_view& v)
{
    return wide_scale(v.width, 1.0, static_cast<double>(last_col)).e >= -1015 &&
           wide_scale(v.height, 1.0, static_cast<double>(last_row)).e >= -1015;
}

// ln(b / a) for sides of one sign, unbounded in their exponents.
void log_ratio(mpfr_t out, wide_double a, wide_double b)
{
    mpfr_t t;
    mpfr_init2(t, bits);
    mpfr_set_prec(out, bits);
    mpfr_set_d(out, std::fabs(b.m), MPFR_RNDN);
    mpfr_div_d(out, out, std::fabs(a.m), MPFR_RNDN);
    mpfr_log(out, out, MPFR_RNDN);
    mpfr_const_log2(t, MPFR_RNDN);
    mpfr_mul_si(t, t, static_cast<long>(b.e - a.e), MPFR_RNDN);
    mpfr_add(out, out, t, MPFR_RNDN);
    mpfr_clear(t);
}

// The side a exp(t ln r), and the share f(t) of the way the centre moves.
void move_axis(const mpfr_t log_r, const mpfr_t t, wide_double a, const mpfr_t c0, const mpfr_t c1,
               wide_double& side, mpfr_t centre)
{
    mpfr_t x, y;
    mpfr_init2(x, bits);
    mpfr_init2(y, bits);
    mpfr_mul(x, t, log_r, MPFR_RNDN);
    mpfr_exp(y, x, MPFR_RNDN);
    mpfr_mul_d(y, y, a.m, MPFR_RNDN);
    mpfr_mul_2si(y, y, static_cast<long>(a.e), MPFR_RNDN);
    long e = 0;
    const double m = mpfr_get_d_2exp(&e, y, MPFR_RNDN);
    side = {m * 2.0, static_cast<std::int64_t>(e) - 1};
    // f(t); a ratio of 1 is a pan, f(t) = t.
    if (mpfr_zero_p(log_r)) {
        mpfr_set(x, t, MPFR_RNDN);
    } else {
        mpfr_expm1(x, x, MPFR_RNDN);
        mpfr_expm1(y, log_r, MPFR_RNDN);
        mpfr_div(x, x, y, MPFR_RNDN);
    }
    mpfr_set_prec(centre, bits);
    mpfr_sub(centre, c1, c0, MPFR_RNDN);
    mpfr_mul(centre, centre, x, MPFR_RNDN);
    mpfr_add(centre, centre, c0, MPFR_RNDN);
    mpfr_clear(x);
    mpfr_clear(y);
}

bool same_sign(wide_double a, wide_double b)
{
    return a.m != 0.0 && b.m != 0.0 && std::isfinite(a.m) && std::isfinite(b.m) &&
           (a.m > 0.0) == (b.m > 0.0);
}

// The held view becomes v, drawn as a deep view.
picture_view hold(const deep_view& v, picture_view view)
{
    deep_view_copy(deep_held(), v);
    deep_held_changed();
    view.deep = true;
    view.top_x = view.top_y = view.bot_x = view.bot_y = 0.0;
    return view;
}

// An end as its picture gave it.
picture_view end_frame(int which)
{
    picture_view view = end_views[1];
    if (end_views[which].deep)
        return hold(ends[which], view);
    view.deep = false;
    view.top_x = end_views[which].top_x;
    view.top_y = end_views[which].top_y;
    view.bot_x = end_views[which].bot_x;
    view.bot_y = end_views[which].bot_y;
    return view;
}

}  // namespace

void deep_zoom_keep_end(int which)
{
    make_storage();
    deep_view_copy(ends[which == 0 ? 0 : 1], deep_held());
}

int deep_zoom_start(const picture_view& from, const picture_view& to, long width, long height)
{
    make_storage();
    end_views[0] = from;
    end_views[1] = to;
    last_col = width - 1;
    last_row = height - 1;
    for (int i = 0; i < 2; ++i)
        if (!end_views[i].deep)
            deep_view_from_corners(ends[i], end_views[i].top_x, end_views[i].top_y,
                                   end_views[i].bot_x, end_views[i].bot_y);
    if (!same_sign(ends[0].width, ends[1].width) || !same_sign(ends[0].height, ends[1].height))
        return 1;
    if (!drawable(ends[0]) || !drawable(ends[1]))
        return 2;
    bits = std::max({needed_bits(ends[0]), needed_bits(ends[1]), mpfr_min_prec(ends[0].centre_x),
                     mpfr_min_prec(ends[0].centre_y), mpfr_min_prec(ends[1].centre_x),
                     mpfr_min_prec(ends[1].centre_y)}) +
           64;
    log_ratio(log_across, ends[0].width, ends[1].width);
    log_ratio(log_down, ends[0].height, ends[1].height);
    // The evaluator's path, as a poster chooses it.
    (void)set_deep_path(best_deep_path());
    deep_mode = true;
    return 0;
}

picture_view deep_zoom_frame(long k, long n)
{
    if (k <= 0)
        return end_frame(0);
    if (k >= n - 1)
        return end_frame(1);
    mpfr_t t;
    mpfr_init2(t, bits);
    mpfr_set_si(t, k, MPFR_RNDN);
    mpfr_div_si(t, t, n - 1, MPFR_RNDN);
    move_axis(log_across, t, ends[0].width, ends[0].centre_x, ends[1].centre_x, frame_made.width,
              frame_made.centre_x);
    move_axis(log_down, t, ends[0].height, ends[0].centre_y, ends[1].centre_y, frame_made.height,
              frame_made.centre_y);
    mpfr_clear(t);
    // Kept at the bits the frame needs, then at the bits that value has, as
    // a picture's chunk gives it back.
    const mpfr_prec_t keep = needed_bits(frame_made);
    for (mpfr_ptr c : {frame_made.centre_x, frame_made.centre_y}) {
        mpfr_prec_round(c, keep, MPFR_RNDN);
        mpfr_prec_round(c, std::max<mpfr_prec_t>(deep_min_precision, mpfr_min_prec(c)), MPFR_RNDN);
    }
    picture_view view = end_views[1];
    if (!in_double_range(frame_made))
        return hold(frame_made, view);
    view.deep = false;
    deep_view_corners(frame_made, view.top_x, view.top_y, view.bot_x, view.bot_y);
    return view;
}

void deep_zoom_end()
{
    if (!made)
        return;
    deep_view_clear(ends[0]);
    deep_view_clear(ends[1]);
    deep_view_clear(frame_made);
    mpfr_clear(log_across);
    mpfr_clear(log_down);
    made = false;
}
