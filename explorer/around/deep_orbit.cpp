// The reference orbit of the deep evaluator and its bilinear
// approximations. Each operation of the orbit is MPFR's, rounded to nearest
// at the reference's precision, so the orbit is the same on every machine;
// the approximations are built from its doubles in double arithmetic,
// rounded at every operation.
#include <algorithm>
#include <cmath>

#include "deep_evaluator.h"
#include "velmo.h"

deep_reference deep_ref;

namespace {

// The steps of the fixed-step styles: the orbit is kept at least this far
// even when it escapes sooner.
constexpr int style_steps = 8;

// How small a difference must stay next to the orbit for dz^2 to drop out:
// |dz| below 2^-48 |Z|, so |dz|^2 below 2^-49 of |2 Z dz|. Near the
// boundary at high limits a pixel's count is so sensitive that the dropped
// terms, carried through the rebases, change more counts the more steps
// are skipped: up to 2^-48 the counts equal the brute force's about as
// often as without skips; 2^-46 takes 14% fewer rounds but loses 11 more of
// 6000 pixels in the seahorse valley at the limit 20000, 2^-40 loses 31
// (docs/performance.md, "Deep views").
constexpr double bla_epsilon = 0x1p-48;

// A skip spans at least 2^skip_min_level steps: the loops try one only
// where that long an approximation is valid. A lane that skips leaves the
// vector paths' blind blocks for a run in the scalar loop, which costs
// more than a short skip saves: at 64 the AVX2 path draws the seahorse
// poster 1.3 times as fast as with skips from 2 steps on, on one thread
// and on every core, and as many counts equal the brute force's
// (docs/performance.md, "Deep views").
constexpr int skip_min_level = 6;

double magnitude(double x, double y) { return std::sqrt(x * x + y * y); }

// The approximation of p's steps and then q's.
deep_bla combined(const deep_bla& p, const deep_bla& q, double dc_max)
{
    deep_bla s{};
    s.ax = q.ax * p.ax - q.ay * p.ay;
    s.ay = q.ax * p.ay + q.ay * p.ax;
    s.bx = (q.ax * p.bx - q.ay * p.by) + q.bx;
    s.by = (q.ax * p.by + q.ay * p.bx) + q.by;
    const double rp = std::sqrt(p.r2);
    const double rq = std::sqrt(q.r2);
    const double a = magnitude(p.ax, p.ay);
    const double through = a > 0.0 ? (rq - magnitude(p.bx, p.by) * dc_max) / a : 0.0;
    const double radius = std::max(0.0, std::min(rp, through));
    s.r2 = radius * radius;
    return s;
}

// The single step from Z_(1 + j): level 0, made where it is needed and
// never kept (a skip spans two steps or more; 40 bytes a step of the orbit
// would be the reference's largest table).
deep_bla single_step(const deep_reference& r, std::size_t j)
{
    const double zx = r.x[j + 1];
    const double zy = r.y[j + 1];
    const double radius = bla_epsilon * magnitude(zx, zy);
    return {zx + zx, zy + zy, 1.0, 0.0, radius * radius};
}

void build_approximations(deep_reference& r)
{
    const double dc_max = magnitude(r.width * 0.5, r.height * 0.5);
    // Level 0: the single steps from Z_1 .. Z_(end-1).
    const auto steps = static_cast<std::size_t>(std::max(0, r.end - 1));
    r.bla[0].clear();
    r.bla_levels = 1;
    for (int k = 1; k < deep_bla_max_levels; ++k) {
        const std::size_t count = (k == 1 ? steps : r.bla[k - 1].size()) / 2;
        if (count == 0)
            break;
        std::vector<deep_bla>& level = r.bla[k];
        level.resize(count);
        for (std::size_t j = 0; j < count; ++j) {
            if (k == 1) {
                level[j] = combined(single_step(r, 2 * j), single_step(r, 2 * j + 1), dc_max);
            } else {
                const std::vector<deep_bla>& below = r.bla[k - 1];
                level[j] = combined(below[2 * j], below[2 * j + 1], dc_max);  // first, then
            }
        }
        r.bla_levels = k + 1;
    }
    for (int k = r.bla_levels; k < deep_bla_max_levels; ++k)
        r.bla[k].clear();
    r.skip_r2.assign(r.x.size(), -1.0);
    if (r.bla_levels > skip_min_level)
        for (std::size_t j = 0; j < r.bla[skip_min_level].size(); ++j)
            r.skip_r2[1 + (j << skip_min_level)] = r.bla[skip_min_level][j].r2;
}

}  // namespace

void deep_reference_compute(const deep_view& v, int x_max, int y_max, bool approximate)
{
    deep_reference& r = deep_ref;
    r.limit = iteration_limit;
    r.width = wide_to_double(v.width);
    r.height = wide_to_double(v.height);
    r.x_max = x_max;
    r.y_max = y_max;
    const mpfr_prec_t needed =
        deep_view_precision(v, static_cast<std::int16_t>(x_max), static_cast<std::int16_t>(y_max));
    // The bits the centre's value has, not those it is stored with: the
    // orbit is a function of the view alone, so a view read back from a
    // picture draws the picture again.
    r.precision = std::max({needed, mpfr_min_prec(v.centre_x), mpfr_min_prec(v.centre_y)});

    mpfr_t zx, zy, xx, yy, t;
    for (mpfr_ptr p : {zx, zy, xx, yy, t})
        mpfr_init2(p, r.precision);
    mpfr_set_zero(zx, 1);
    mpfr_set_zero(zy, 1);
    r.x.clear();
    r.y.clear();
    r.end = -1;
    const int limit = r.limit;
    for (int n = 0;; ++n) {
        const double dx = mpfr_get_d(zx, MPFR_RNDN);
        const double dy = mpfr_get_d(zy, MPFR_RNDN);
        r.x.push_back(dx);
        r.y.push_back(dy);
        if (r.end < 0 && (!(dx * dx + dy * dy < 4.0) || n == limit))
            r.end = n;
        if (r.end >= 0 && n >= style_steps)
            break;
        // z -> z^2 + c, each operation rounded to nearest.
        mpfr_sqr(xx, zx, MPFR_RNDN);
        mpfr_sqr(yy, zy, MPFR_RNDN);
        mpfr_mul(t, zx, zy, MPFR_RNDN);
        mpfr_mul_2ui(t, t, 1, MPFR_RNDN);
        mpfr_add(zy, t, v.centre_y, MPFR_RNDN);
        mpfr_sub(t, xx, yy, MPFR_RNDN);
        mpfr_add(zx, t, v.centre_x, MPFR_RNDN);
    }
    for (mpfr_ptr p : {zx, zy, xx, yy, t})
        mpfr_clear(p);

    if (approximate) {
        build_approximations(r);
    } else {
        for (auto& level : r.bla)
            level.clear();
        r.bla_levels = 0;
        r.skip_r2.assign(r.x.size(), -1.0);
    }
}
