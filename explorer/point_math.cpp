// The logarithm and the sine of the colouring formulas, our own rather than
// the C library's: each library rounds its last bit its own way (glibc on
// x86-64 even picks code by the processor, and Emscripten's musl differs
// from glibc for about one argument in seventy), so a picture could depend
// on where it was drawn. These use plain double arithmetic only, every
// operation rounded on its own, and give the same bits on every machine and
// in every build, the web page's included.
//
// Both are correctly rounded for every argument. A quick way in pairs of
// doubles comes with a bound on its error and gives its result only when
// no value within the bound rounds otherwise; the sine has a middle way for
// what the quick one leaves (all arguments from 10^6 up), and what neither
// decides is worked out in fixed point (point_math_wide.cpp), about one
// argument in 10^5.
#include <cstdint>
#include <cstring>
#include <limits>

#include "point_formula.h"
#include "point_math.h"

namespace {

// --- Pairs of doubles: hi + lo, |lo| at most half an ulp of hi -------------

struct dd {
    double hi, lo;
};

[[gnu::always_inline]] constexpr dd two_sum(double a, double b)
{
    const double s = a + b;
    const double bb = s - a;
    return {s, (a - (s - bb)) + (b - bb)};
}

[[gnu::always_inline]] constexpr dd fast_two_sum(double a, double b)
{  // |a| >= |b|
    const double s = a + b;
    return {s, b - (s - a)};
}

// The exact product, by splitting each factor into halves of 26 bits.
[[gnu::always_inline]] constexpr dd two_prod(double a, double b)
{
    const double p = a * b;
    const double ca = 134217729.0 * a;
    const double ah = ca - (ca - a), al = a - ah;
    const double cb = 134217729.0 * b;
    const double bh = cb - (cb - b), bl = b - bh;
    return {p, ((ah * bh - p) + ah * bl + al * bh) + al * bl};
}

[[gnu::always_inline]] constexpr dd add(dd x, dd y)
{
    dd s = two_sum(x.hi, y.hi);
    const dd t = two_sum(x.lo, y.lo);
    s.lo += t.hi;
    s = fast_two_sum(s.hi, s.lo);
    s.lo += t.lo;
    return fast_two_sum(s.hi, s.lo);
}

[[gnu::always_inline]] constexpr dd mul(dd x, dd y)
{
    dd p = two_prod(x.hi, y.hi);
    p.lo += x.hi * y.lo + x.lo * y.hi;
    return fast_two_sum(p.hi, p.lo);
}

constexpr dd div(dd x, dd y)
{
    const double q1 = x.hi / y.hi;
    dd r = add(x, mul(y, {-q1, 0.0}));
    const double q2 = r.hi / y.hi;
    r = add(r, mul(y, {-q2, 0.0}));
    const double q3 = r.hi / y.hi;
    return add(fast_two_sum(q1, q2), {q3, 0.0});
}

std::uint64_t bits_of(double d)
{
    std::uint64_t u;
    std::memcpy(&u, &d, sizeof u);
    return u;
}

double from_bits(std::uint64_t u)
{
    double d;
    std::memcpy(&d, &u, sizeof d);
    return d;
}

constexpr dd half_pi{1.5707963267948966, 6.123233995736766e-17};

// --- Logarithm ------------------------------------------------------------------

// log(c) for c = j / 128, j = 90 .. 182 (0.70 .. 1.42), from the series
// 2 atanh(s), s = (c - 1) / (c + 1), summed in pairs of doubles.
constexpr int log_first = 90;
constexpr int log_last = 182;

// atanh(s) = s + s^3 / 3 + s^5 / 5 + ..., 41 terms, enough for |s| < 0.18.
constexpr dd atanh_series(const dd& s)
{
    const dd s2 = mul(s, s);
    dd power = s;
    dd sum = s;
    for (int n = 1; n <= 40; ++n) {
        power = mul(power, s2);
        sum = add(sum, div(power, {2.0 * n + 1.0, 0.0}));
    }
    return sum;
}

// The quick way, for every positive normal x: f times a rounded 1/c is
// exactly 1 + r + r_lo (a product of two doubles held as a pair, |r| < 1/182,
// |r_lo| <= 2^-53), log(1 + r + r_lo) by its series, and log(1/c) from a
// table. The terms of r_lo beyond r_lo (1 - r + r^2) stay below 2^-75.5,
// the tail's roundings below 2^-74.8, the table's, log 2's and the sum's
// below 2^-93 |result|: the bound 2^-69 + 2^-80 |result| holds with room
// to spare for the roundings of the test itself. When it could move the
// rounding (about one argument in 10^5), or for the special values,
// wide_log decides. Either way the result is the same correctly rounded
// double.
constexpr double ln2_42{0x1.62e42fefa3800p-1};  // 42 bits: k ln2_42 is exact
constexpr double ln2_rest{0x1.ef35793c76730p-45};

struct quick_log_entry {
    double inverse;  // 1/c rounded
    dd minus_log;    // -log(inverse)
};

struct quick_log_table {
    quick_log_entry entry[log_last - log_first + 1];
};

constexpr quick_log_table make_quick_log_table()
{
    quick_log_table t{};
    for (int j = log_first; j <= log_last; ++j) {
        const double inverse = 128.0 / j;
        const dd s = div({inverse - 1.0, 0.0}, two_sum(inverse, 1.0));
        const dd sum = atanh_series(s);
        t.entry[j - log_first] = {inverse, {-2.0 * sum.hi, -2.0 * sum.lo}};
    }
    return t;
}

// Worked out by the compiler: the same IEEE operations, rounded one by one,
// and nothing left for the start of the process.
constexpr quick_log_table quick_log_of_grid = make_quick_log_table();

// The result when the error bound cannot move its rounding. The test's own
// sums round lo + bound by at most 2^-53 of it, which the bounds' room
// covers.
[[gnu::always_inline]] inline bool settled(const point_math_estimate& e, double& out)
{
    const double result = e.hi + e.lo;
    if (e.hi + (e.lo + e.bound) != result || e.hi + (e.lo - e.bound) != result)
        return false;
    out = result;
    return true;
}

[[gnu::always_inline]] inline bool quick_log(double x, point_math_estimate& out)
{
    const std::uint64_t u = bits_of(x);
    if (!(x > 0.0) || (u >> 52) == 0 || (u >> 52) == 0x7FF)
        return false;
    int k = static_cast<int>(u >> 52) - 1023;
    double f = from_bits((u & 0x000FFFFFFFFFFFFFull) | 0x3FF0000000000000ull);
    if (f >= 1.4140625) {
        f *= 0.5;
        ++k;
    }
    const int j = static_cast<int>(f * 128.0 + 0.5);
    const quick_log_entry& e = quick_log_of_grid.entry[j - log_first];
    const dd p = two_prod(f, e.inverse);
    const double r = p.hi - 1.0;  // exact: p.hi is within 0.006 of 1
    const double r_lo = p.lo;
    const dd r2 = two_prod(r, r);
    const double tail =
        r * r * r *
        (1.0 / 3 +
         r * (-1.0 / 4 +
              r * (1.0 / 5 +
                   r * (-1.0 / 6 +
                        r * (1.0 / 7 +
                             r * (-1.0 / 8 +
                                  r * (1.0 / 9 +
                                       r * (-1.0 / 10 + r * (1.0 / 11 + r * (-1.0 / 12))))))))));
    const dd a = two_sum(k * ln2_42, e.minus_log.hi);
    const dd b = two_sum(a.hi, r);
    const dd c = two_sum(b.hi, -0.5 * r2.hi);
    const double lo = a.lo + b.lo + c.lo + e.minus_log.lo + k * ln2_rest + r_lo - 0.5 * r2.lo -
                      r * r_lo + r2.hi * r_lo + tail;
    const double magnitude = c.hi < 0.0 ? -c.hi : c.hi;
    out = {c.hi, lo, 0x1p-69 + 0x1p-80 * magnitude};
    return true;
}

double our_log(double x)
{
    point_math_estimate e;
    double result;
    return quick_log(x, e) && settled(e, result) ? result : wide_log(x);
}

// --- Sine --------------------------------------------------------------------------

// Taylor coefficients (-1)^n / (2n + 1)! and (-1)^n / (2n)!, n = 0 .. 14.
struct series_table {
    dd sine[15];
    dd cosine[15];
};

constexpr series_table make_series()
{
    series_table t{};
    dd factorial{1.0, 0.0};
    for (int i = 0; i <= 29; ++i) {
        if (i > 0)
            factorial = mul(factorial, {static_cast<double>(i), 0.0});
        dd term = div({1.0, 0.0}, factorial);
        if ((i / 2) % 2 == 1)
            term = {-term.hi, -term.lo};
        if (i % 2 == 1) {
            t.sine[i / 2] = term;
        } else {
            t.cosine[i / 2] = term;
        }
    }
    return t;
}

constexpr series_table series = make_series();

// sin(r) (cosine false) or cos(r), |r| <= pi/4: the first five terms in
// pairs of doubles, the others (below 2^-28 of the whole) in plain doubles.
dd sine_or_cosine(dd r, bool cosine)
{
    const dd* c = cosine ? series.cosine : series.sine;
    const dd r2 = mul(r, r);
    const double q = r2.hi;
    double tail = c[14].hi;
    for (int n = 13; n >= 5; --n)
        tail = tail * q + c[n].hi;
    dd p{tail, 0.0};
    for (int n = 4; n >= 0; --n)
        p = add(mul(p, r2), c[n]);
    return cosine ? p : mul(p, r);
}

// x = (4 n + quadrant) pi/2 + r, |r| <= pi/4, for |x| > pi/4: x times the
// bits of 2/pi that matter (the product's bits above 2^2 are whole turns,
// those far below it cannot reach the result), in integers.
dd reduce(double x, int& quadrant)
{
    const std::uint64_t u = bits_of(x);
    const std::uint64_t m = (u & 0x000FFFFFFFFFFFFFull) | 0x0010000000000000ull;
    const int e = static_cast<int>(u >> 52) - 1075;  // x = m 2^e
    const int first = e - 1 > 1 ? e - 1 : 1;
    const std::uint64_t w0 = two_over_pi_bits(first);
    const std::uint64_t w1 = two_over_pi_bits(first + 64);
    const std::uint64_t w2 = two_over_pi_bits(first + 128);
    // m (53 bits) times the 192-bit window, as four words, least first.
    __extension__ typedef unsigned __int128 u128;
    std::uint64_t p[4];
    u128 t = static_cast<u128>(m) * w2;
    p[0] = static_cast<std::uint64_t>(t);
    t = static_cast<u128>(m) * w1 + (t >> 64);
    p[1] = static_cast<std::uint64_t>(t);
    t = static_cast<u128>(m) * w0 + (t >> 64);
    p[2] = static_cast<std::uint64_t>(t);
    p[3] = static_cast<std::uint64_t>(t >> 64);
    // x 2/pi = p 2^-point, with point in 190 .. 245 for |x| > pi/4.
    const int point = first + 191 - e;
    const auto bits_from = [&p](int at) {  // 64 bits of p from bit `at` up
        const int word = at / 64, shift = at % 64;
        std::uint64_t v = p[word] >> shift;
        if (shift != 0 && word + 1 < 4)
            v |= p[word + 1] << (64 - shift);
        return v;
    };
    quadrant = static_cast<int>(bits_from(point) & 3);
    u128 fraction = (static_cast<u128>(bits_from(point - 64)) << 64) | bits_from(point - 128);
    // The nearer multiple of pi/2: a fraction of a half or more is taken
    // from the next one, as a negative r.
    bool negative = false;
    if ((fraction >> 127) != 0) {
        fraction = ~fraction + 1;
        negative = true;
        quadrant = (quadrant + 1) & 3;
    }
    if (fraction == 0)
        return {0.0, 0.0};
    // The fraction (128 bits, of 2^-128 each) as a pair of doubles.
    int lead = 0;
    while ((fraction >> 127) == 0) {
        fraction <<= 1;
        ++lead;
    }
    const auto high = static_cast<std::uint64_t>(fraction >> 75);  // the top 53 bits
    const auto low = static_cast<std::uint64_t>(fraction >> 11);   // the 64 below them
    const double scale = from_bits(static_cast<std::uint64_t>(1023 - 53 - lead) << 52);
    dd f = two_sum(static_cast<double>(high) * scale,
                   static_cast<double>(low) * (scale * (1.0 / 18446744073709551616.0)));
    if (negative)
        f = {-f.hi, -f.lo};
    return mul(f, half_pi);
}

// The middle way, for the arguments the quick way leaves (all from 10^6
// up, and the few below whose rounding it cannot decide): r is off by
// under 2^-127.3 (the 128 bits of the fraction) and 2^-102 |r| (its pair
// and pi/2's), the series by under 2^-74 of the whole (its plain-double
// terms): the bound 2^-124 + 2^-70 |result| leaves room. When even that
// could move the rounding, wide_sin decides.
bool middle_sin(double a, point_math_estimate& out)
{  // a >= 2^-26
    dd r{a, 0.0};
    int quadrant = 0;
    if (a > 0.7853981633974483)
        r = reduce(a, quadrant);
    dd v = sine_or_cosine(r, (quadrant & 1) != 0);
    if (quadrant >= 2)
        v = {-v.hi, -v.lo};
    const double magnitude = v.hi < 0.0 ? -v.hi : v.hi;
    out = {v.hi, v.lo, 0x1p-124 + 0x1p-70 * magnitude};
    return true;
}

// The quick way, for 2^-26 <= |x| < 10^6: x less the nearest multiple of
// pi/2, held in three parts (the first two of 33 bits, so that their
// multiples are exact), then the first terms of the series in pairs and the
// others in plain doubles. r is off by under 2^-101; the plain-double terms,
// from r^7/7! of the sine and r^6/6! of the cosine on (at most 2^-14.7 and
// 2^-11.6), by under eight roundings of theirs, 2^-64.3 and 2^-61.1 of the
// whole: the bound 2^-96 + 2^-63 |result| for the sine and 2^-96 + 2^-60
// |result| for the cosine holds. When it could move the rounding, the
// middle way decides.
constexpr double half_pi_1 = 0x1.921fb54400000p+0;
constexpr double half_pi_2 = 0x1.0b4611a600000p-34;
constexpr double half_pi_3 = 0x1.3198a2e037073p-69;

[[gnu::always_inline]] inline bool quick_sin(double x, point_math_estimate& out)
{
    const bool negative = x < 0.0;
    const double a = negative ? -x : x;
    if (!(a >= 1.4901161193847656e-08 && a < 1e6))
        return false;
    // The nearest whole number of a 2/pi (a 2/pi < 2^20, far below 2^51).
    const double k = (a * 0x1.45f306dc9c883p-1 + 0x1.8p52) - 0x1.8p52;
    const double t1 = a - k * half_pi_1;  // exact
    const dd t2 = two_sum(t1, -(k * half_pi_2));
    const dd t3 = two_sum(t2.hi, -(k * half_pi_3));
    const dd r = fast_two_sum(t3.hi, t2.lo + t3.lo);
    const int quadrant = static_cast<int>(k) & 3;
    dd r2 = two_prod(r.hi, r.hi);
    r2.lo += 2.0 * r.hi * r.lo;
    const double z = r.hi * r.hi;
    dd v;
    if ((quadrant & 1) == 0) {
        const dd r3 = mul(r2, r);
        const dd r5 = mul(r3, r2);
        double tail = series.sine[11].hi;
        for (int n = 10; n >= 3; --n)
            tail = tail * z + series.sine[n].hi;
        v = add(add(r, mul(r3, series.sine[1])),
                add(mul(r5, series.sine[2]), {r5.hi * z * tail, 0.0}));
    } else {
        const dd r4 = mul(r2, r2);
        double tail = series.cosine[12].hi;
        for (int n = 11; n >= 3; --n)
            tail = tail * z + series.cosine[n].hi;
        v = add(add({1.0, 0.0}, {-0.5 * r2.hi, -0.5 * r2.lo}),
                add(mul(r4, series.cosine[2]), {r4.hi * z * tail, 0.0}));
    }
    if (quadrant >= 2)
        v = {-v.hi, -v.lo};
    if (negative)
        v = {-v.hi, -v.lo};
    const double magnitude = v.hi < 0.0 ? -v.hi : v.hi;
    out = {v.hi, v.lo, 0x1p-96 + ((quadrant & 1) == 0 ? 0x1p-63 : 0x1p-60) * magnitude};
    return true;
}

double our_sin(double x)
{
    point_math_estimate e;
    double result;
    if (quick_sin(x, e) && settled(e, result))
        return result;
    const double a = x < 0.0 ? -x : x;
    if (a >= 1.4901161193847656e-08 && a - a == 0.0 && middle_sin(a, e) && settled(e, result))
        return x < 0.0 ? -result : result;
    return wide_sin(x);  // also NaN, the infinities and tiny x
}

}  // namespace

double point_log(double m) { return our_log(m); }

double point_sin(double m) { return our_sin(m); }

bool quick_log_estimate(double x, point_math_estimate& e) { return quick_log(x, e); }

bool quick_sin_estimate(double x, point_math_estimate& e) { return quick_sin(x, e); }

bool middle_sin_estimate(double x, point_math_estimate& e)
{
    const double a = x < 0.0 ? -x : x;
    if (!(a >= 1.4901161193847656e-08 && a - a == 0.0) || !middle_sin(a, e))
        return false;
    if (x < 0.0)
        e = {-e.hi, -e.lo, e.bound};
    return true;
}
