// The logarithm and the sine in fixed point: W words of 64 bits, least
// significant first, the top word the whole part (two's complement) and the
// W - 1 below it the fraction, so that one unit is 2^-64(W-1). Every step
// is exact or truncates by less than a unit, so the error of a result is a
// count of units that the comments bound; the result is rounded only when
// the whole interval it may lie in rounds to one double.
//
// 256 bits of fraction keep the result within 2^-180 of its size for every
// double (the smallest results, sines near multiples of pi, are about
// 2^-61), far closer than the hardest cases of the published searches come
// to a rounding boundary (about 2^-120 of their size; log 1 and sin 0, the
// exact ones, are answered apart). Should 256 bits ever not decide, 512
// are tried, and what even they leave is taken as their nearest double,
// wrong only within 2^-430 of a boundary.
#include "point_math.h"

#include <array>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <limits>

namespace {

__extension__ typedef unsigned __int128 u128;

template <std::size_t W>
using wide = std::array<std::uint64_t, W>;

constexpr std::size_t narrow = 5;  // 256 bits of fraction
constexpr std::size_t broad = 9;   // 512

std::uint64_t bits_of(double d)
{
    std::uint64_t u;
    std::memcpy(&u, &d, sizeof u);
    return u;
}

template <std::size_t W>
bool is_negative(const wide<W>& a)
{
    return (a[W - 1] >> 63) != 0;
}

template <std::size_t W>
bool is_zero(const wide<W>& a)
{
    for (const std::uint64_t w : a)
        if (w != 0)
            return false;
    return true;
}

template <std::size_t W>
wide<W> whole(std::uint64_t k)
{
    wide<W> r{};
    r[W - 1] = k;
    return r;
}

template <std::size_t W>
wide<W> add(const wide<W>& a, const wide<W>& b)
{
    wide<W> s{};
    std::uint64_t carry = 0;
    for (std::size_t i = 0; i < W; ++i) {
        const u128 t = static_cast<u128>(a[i]) + b[i] + carry;
        s[i] = static_cast<std::uint64_t>(t);
        carry = static_cast<std::uint64_t>(t >> 64);
    }
    return s;
}

template <std::size_t W>
wide<W> negate(const wide<W>& a)
{
    wide<W> r{};
    std::uint64_t carry = 1;
    for (std::size_t i = 0; i < W; ++i) {
        const u128 t = static_cast<u128>(~a[i]) + carry;
        r[i] = static_cast<std::uint64_t>(t);
        carry = static_cast<std::uint64_t>(t >> 64);
    }
    return r;
}

template <std::size_t W>
wide<W> sub(const wide<W>& a, const wide<W>& b)
{
    return add(a, negate(b));
}

template <std::size_t W>
wide<W> magnitude(const wide<W>& a)
{
    return is_negative(a) ? negate(a) : a;
}

// a k, exact while it fits (the callers' values stay far below 2^63).
template <std::size_t W>
wide<W> times_small(const wide<W>& a, std::uint64_t k)
{
    const wide<W> m = magnitude(a);
    wide<W> r{};
    std::uint64_t carry = 0;
    for (std::size_t i = 0; i < W; ++i) {
        const u128 t = static_cast<u128>(m[i]) * k + carry;
        r[i] = static_cast<std::uint64_t>(t);
        carry = static_cast<std::uint64_t>(t >> 64);
    }
    return is_negative(a) ? negate(r) : r;
}

// a / k, the magnitude truncated: off by less than a unit.
template <std::size_t W>
wide<W> over_small(const wide<W>& a, std::uint64_t k)
{
    const wide<W> m = magnitude(a);
    wide<W> r{};
    u128 rest = 0;
    for (std::size_t i = W; i-- > 0;) {
        const u128 t = (rest << 64) | m[i];
        r[i] = static_cast<std::uint64_t>(t / k);
        rest = t % k;
    }
    return is_negative(a) ? negate(r) : r;
}

// a b, the magnitude truncated: off by less than a unit.
template <std::size_t W>
wide<W> mul(const wide<W>& a, const wide<W>& b)
{
    const wide<W> x = magnitude(a), y = magnitude(b);
    std::array<std::uint64_t, 2 * W> p{};
    for (std::size_t i = 0; i < W; ++i) {
        std::uint64_t carry = 0;
        for (std::size_t j = 0; j < W; ++j) {
            const u128 t = static_cast<u128>(x[i]) * y[j] + p[i + j] + carry;
            p[i + j] = static_cast<std::uint64_t>(t);
            carry = static_cast<std::uint64_t>(t >> 64);
        }
        p[i + W] = carry;
    }
    wide<W> r{};
    for (std::size_t i = 0; i < W; ++i)
        r[i] = p[i + W - 1];
    return is_negative(a) != is_negative(b) ? negate(r) : r;
}

// 64 bits of the words a from bit `at` up (bit 0 the lowest of a[0]); bits
// below 0 and above the top read as zeros.
template <std::size_t S>
std::uint64_t bits_from(const std::array<std::uint64_t, S>& a, int at)
{
    if (at < 0)
        return at <= -64 ? 0 : bits_from(a, 0) << -at;
    const auto word = static_cast<std::size_t>(at / 64);
    const int shift = at % 64;
    if (word >= S)
        return 0;
    std::uint64_t v = a[word] >> shift;
    if (shift != 0 && word + 1 < S)
        v |= a[word + 1] << (64 - shift);
    return v;
}

// Whether any bit of a below bit `at` is set.
template <std::size_t W>
bool any_below(const wide<W>& a, int at)
{
    for (int i = 0; i < at; i += 64) {
        const std::uint64_t w = a[static_cast<std::size_t>(i / 64)];
        const int n = at - i < 64 ? at - i : 64;
        if ((n == 64 ? w : w & ((std::uint64_t{1} << n) - 1)) != 0)
            return true;
    }
    return false;
}

// A non-negative double, exactly: its last bit must not be finer than a
// unit (every caller's is).
template <std::size_t W>
wide<W> from_double(double x)
{
    const std::uint64_t u = bits_of(x);
    const std::uint64_t m = (u & 0x000FFFFFFFFFFFFFull) | 0x0010000000000000ull;
    const int at = static_cast<int>(u >> 52) - 1075 + 64 * static_cast<int>(W - 1);
    wide<W> r{};
    const auto word = static_cast<std::size_t>(at / 64);
    const int shift = at % 64;
    r[word] = m << shift;
    if (shift != 0 && word + 1 < W)
        r[word + 1] = m >> (64 - shift);
    return r;
}

// The double nearest to a, ties to even.
template <std::size_t W>
double nearest(const wide<W>& a)
{
    const wide<W> m = magnitude(a);
    int top = -1;  // the highest bit set
    for (std::size_t i = W; i-- > 0 && top < 0;)
        if (m[i] != 0)
            top = 64 * static_cast<int>(i) + 63 - __builtin_clzll(m[i]);
    if (top < 0)
        return 0.0;
    const int low = top - 52;  // the last bit kept
    std::uint64_t kept = bits_from(m, low) & 0x001FFFFFFFFFFFFFull;
    if (low > 0 && (bits_from(m, low - 1) & 1) != 0 && (any_below(m, low - 1) || (kept & 1) != 0))
        ++kept;  // may reach 2^53, still exact
    const double r = std::ldexp(static_cast<double>(kept), low - 64 * static_cast<int>(W - 1));
    return is_negative(a) ? -r : r;
}

// The correctly rounded result when every value within `error` units of v
// rounds alike; out is v's nearest double either way.
template <std::size_t W>
bool settle(const wide<W>& v, std::uint64_t error, double& out)
{
    wide<W> e{};
    e[0] = error;
    out = nearest(v);
    return nearest(sub(v, e)) == out && nearest(add(v, e)) == out;
}

// --- Logarithm ---------------------------------------------------------------

// 2 atanh(a / b) = log((b + a) / (b - a)) for small whole a < b / 5:
// 2 (s + s^3/3 + s^5/5 + ...), s = a / b, each power from the one before by
// a^2 / b^2. Each power is off by at most 1.03 units and each term by 2.1,
// so the whole by under 4.3 units a term: 4.3 (64 (W - 1) / log2(b^2 / a^2)
// + 2), under 1000 units for every call here.
template <std::size_t W>
wide<W> two_atanh_of_ratio(std::uint64_t a, std::uint64_t b)
{
    wide<W> power = over_small(whole<W>(a), b);
    wide<W> sum = power;
    for (std::uint64_t n = 1; !is_zero(power); ++n) {
        power = over_small(times_small(power, a * a), b * b);
        sum = add(sum, over_small(power, 2 * n + 1));
    }
    return add(sum, sum);
}

// x = 2^k f, f in [0.707, 1.414), c = j / 128 the nearest grid point:
// log x = k log 2 + log c + log(1 + r), r = f / c - 1, |r| < 1/182, and
// log(1 + r) = r - r^2/2 + r^3/3 - ... With r off by under a unit, each
// power of r is off by under 2.1 units and each term by under 3.1, for
// under 4 units a term over at most 64 (W - 1) / 7.5 + 1 terms. log 2 is
// off by under 1000 units, k log 2 (|k| <= 1075) by under 2^20 - 2000:
// 2^20 units bound the whole.
template <std::size_t W>
bool log_at(double x, double& out)
{
    int k = 0;
    std::uint64_t u = bits_of(x);
    if ((u >> 52) == 0) {
        u = bits_of(x * 18014398509481984.0);  // 2^54: subnormals made normal
        k = -54;
    }
    k += static_cast<int>(u >> 52) - 1023;
    double f = 0.0;
    const std::uint64_t f_bits = (u & 0x000FFFFFFFFFFFFFull) | 0x3FF0000000000000ull;
    std::memcpy(&f, &f_bits, sizeof f);
    if (f >= 1.4140625) {  // 181 / 128
        f *= 0.5;
        ++k;
    }
    const auto j = static_cast<std::uint64_t>(f * 128.0 + 0.5);
    const wide<W> r = sub(over_small(times_small(from_double<W>(f), 128), j), whole<W>(1));
    wide<W> sum = r;
    wide<W> power = r;
    for (std::uint64_t n = 2;; ++n) {
        power = mul(power, r);
        if (is_zero(power))
            break;
        const wide<W> term = over_small(power, n);
        sum = n % 2 == 0 ? sub(sum, term) : add(sum, term);
    }
    if (j > 128)
        sum = add(sum, two_atanh_of_ratio<W>(j - 128, j + 128));
    if (j < 128)
        sum = sub(sum, two_atanh_of_ratio<W>(128 - j, 128 + j));
    if (k != 0) {
        const wide<W> k_log2 =
            times_small(two_atanh_of_ratio<W>(1, 3), static_cast<std::uint64_t>(k < 0 ? -k : k));
        sum = k > 0 ? add(sum, k_log2) : sub(sum, k_log2);
    }
    return settle(sum, std::uint64_t{1} << 20, out);
}

// --- Sine --------------------------------------------------------------------------

// atan(1 / b) = 1/b - 1/(3 b^3) + 1/(5 b^5) - ..., each term off by under
// two units.
template <std::size_t W>
wide<W> atan_of_reciprocal(std::uint64_t b)
{
    wide<W> power = over_small(whole<W>(1), b);
    wide<W> sum = power;
    bool minus = true;
    for (std::uint64_t n = 1; !is_zero(power); ++n, minus = !minus) {
        power = over_small(power, b * b);
        const wide<W> term = over_small(power, 2 * n + 1);
        sum = minus ? sub(sum, term) : add(sum, term);
    }
    return sum;
}

// pi/2 = 8 atan(1/5) - 2 atan(1/239) (Machin), off by under 2000 units.
template <std::size_t W>
wide<W> half_pi()
{
    return sub(times_small(atan_of_reciprocal<W>(5), 8),
               times_small(atan_of_reciprocal<W>(239), 2));
}

// a 2/pi less its nearest whole number q, in [-1/2, 1/2], off by under two
// units, and q mod 4 in quadrant; a = m 2^e, a >= pi/4. The bits of 2/pi
// before bit e - 1 only add multiples of 4, those after the window of W
// words less than a unit.
template <std::size_t W>
wide<W> quarter_turns(double a, int& quadrant)
{
    const std::uint64_t u = bits_of(a);
    const std::uint64_t m = (u & 0x000FFFFFFFFFFFFFull) | 0x0010000000000000ull;
    const int e = static_cast<int>(u >> 52) - 1075;
    const int first = e - 1 > 1 ? e - 1 : 1;
    std::array<std::uint64_t, W + 1> p{};  // m times the window, least first
    std::uint64_t carry = 0;
    for (std::size_t i = 0; i < W; ++i) {
        const std::uint64_t window = two_over_pi_bits(first + 64 * static_cast<int>(W - 1 - i));
        const u128 t = static_cast<u128>(m) * window + carry;
        p[i] = static_cast<std::uint64_t>(t);
        carry = static_cast<std::uint64_t>(t >> 64);
    }
    p[W] = carry;
    // a 2/pi = p 2^(e - first + 1 - 64 W); in units, p shifted right by:
    const int shift = 63 - e + first;  // 62 .. 117
    wide<W> f{};
    for (std::size_t i = 0; i < W; ++i)
        f[i] = bits_from(p, shift + 64 * static_cast<int>(i));
    quadrant = static_cast<int>(f[W - 1] & 3);
    f[W - 1] = 0;
    if ((f[W - 2] >> 63) != 0) {  // a half or more: from the next whole number
        f[W - 1] = ~std::uint64_t{0};
        quadrant = (quadrant + 1) & 3;
    }
    return f;
}

// sin r or cos r for |r| <= pi/4 by their series, each term from the one
// before times r^2 / ((n + 1)(n + 2)): with r off by d units, the sum is
// off by under d + 2 d + 3 units a term.
template <std::size_t W>
wide<W> sine_or_cosine(const wide<W>& r, bool cosine)
{
    const wide<W> r2 = mul(r, r);
    wide<W> term = cosine ? whole<W>(1) : r;
    wide<W> sum = term;
    bool minus = true;
    for (std::uint64_t n = cosine ? 1 : 2; !is_zero(term); n += 2, minus = !minus) {
        term = over_small(mul(term, r2), n * (n + 1));
        sum = minus ? sub(sum, term) : add(sum, term);
    }
    return sum;
}

// sin a for a >= 2^-26. r is a itself or q pi/2 off a, off by under 1000
// units (half of pi/2's error and a few more), the sum by under 3200 for
// under 40 terms: 2^12 units bound it.
template <std::size_t W>
bool sin_at(double a, double& out)
{
    int quadrant = 0;
    const wide<W> r = a <= 0x1.921fb54442d18p-1 ? from_double<W>(a)  // below pi/4
                                                : mul(quarter_turns<W>(a, quadrant), half_pi<W>());
    wide<W> v = sine_or_cosine(r, (quadrant & 1) != 0);
    if (quadrant >= 2)
        v = negate(v);
    return settle(v, std::uint64_t{1} << 12, out);
}

constexpr std::uint64_t two_over_pi[28] = {
    0xA2F9836E4E441529, 0xFC2757D1F534DDC0, 0xDB6295993C439041, 0xFE5163ABDEBBC561,
    0xB7246E3A424DD2E0, 0x06492EEA09D1921C, 0xFE1DEB1CB129A73E, 0xE88235F52EBB4484,
    0xE99C7026B45F7E41, 0x3991D639835339F4, 0x9C845F8BBDF9283B, 0x1FF897FFDE05980F,
    0xEF2F118B5A0A6D1F, 0x6D367ECF27CB09B7, 0x4F463F669E5FEA2D, 0x7527BAC7EBE5F17B,
    0x3D0739F78A5292EA, 0x6BFB5FB11F8D5D08, 0x56033046FC7B6BAB, 0xF0CFBC209AF4361D,
    0xA9E391615EE61B08, 0x6599855F14A06840, 0x8DFFD8804D732731, 0x06061556CA73A8C9,
    0x60E27BC08C6B47C4, 0x19C367CDDCE8092A, 0x8359C4768B961CA6, 0xDDAF44D15719053E};

}  // namespace

std::uint64_t two_over_pi_bits(int first)
{
    const int word = (first - 1) / 64, shift = (first - 1) % 64;
    const std::uint64_t high = two_over_pi[word];
    if (shift == 0)
        return high;
    return (high << shift) | (two_over_pi[word + 1] >> (64 - shift));
}

double wide_log(double x)
{
    if (!(x > 0.0)) {
        if (x == 0.0)
            return -std::numeric_limits<double>::infinity();
        return std::numeric_limits<double>::quiet_NaN();  // negative, or NaN
    }
    if (x == std::numeric_limits<double>::infinity())
        return x;
    if (x == 1.0)
        return 0.0;  // the one exact logarithm, which no interval settles
    double out;
    if (!log_at<narrow>(x, out))
        (void)log_at<broad>(x, out);
    return out;
}

double wide_sin(double x)
{
    if (x != x || x - x != 0.0)
        return x - x;  // NaN for NaN and the infinities
    const double a = x < 0.0 ? -x : x;
    if (a < 1.4901161193847656e-08)
        return x;  // 2^-26: sin x rounds to x (and sin 0 is 0, with its sign)
    double out;
    if (!sin_at<narrow>(a, out))
        (void)sin_at<broad>(a, out);
    return x < 0.0 ? -out : out;
}
