// Binary floating point of many bits with the few operations the reference
// orbit takes (addition, subtraction, multiplication, squaring, scaling by
// 2, conversion from and to double), each rounded to nearest, ties to even,
// at a precision chosen per operation: the results MPFR gives, bit for bit
// (a test compares them on many random operands), for builds that cannot
// link MPFR. Plain C++, no heap: the digits live in a fixed
// array.
#pragma once

#include <cstdint>
#include <cstring>

// Up to 64 * deep_float_limbs bits, about 1e-770 of depth.
inline constexpr int deep_float_limbs = 40;

// The value is sign * 0.d * 2^exp with the top bit of d set, as MPFR keeps
// it: d little-endian in the first limbs(prec) limbs, the bits below prec
// zero. zero means 0 (of that sign).
struct deep_float {
    std::int64_t exp;
    int prec;
    bool negative;
    bool zero;
    std::uint64_t d[deep_float_limbs];
};

namespace deep_float_detail {

// The exact product of two limbs (GCC and clang have the type on every
// 64-bit target and on WebAssembly).
__extension__ typedef unsigned __int128 u128;

[[nodiscard]] constexpr int limbs(int prec) { return (prec + 63) / 64; }

// The largest buffer an exact sum or product takes.
inline constexpr int buffer_limbs = 3 * deep_float_limbs + 4;

// Rounds the magnitude 0.buf * 2^e_top (buf[count - 1] the top limb) to
// prec bits, to nearest with ties to even, into x. buf is changed.
inline void round_into(deep_float& x, std::uint64_t* buf, int count, std::int64_t e_top, int prec,
                       bool negative)
{
    int top = count - 1;
    while (top >= 0 && buf[top] == 0)
        --top;
    x.prec = prec;
    x.negative = negative;
    if (top < 0) {
        x.zero = true;
        x.exp = 0;
        std::memset(x.d, 0, sizeof x.d);
        return;
    }
    x.zero = false;
    const int lz = __builtin_clzll(buf[top]);
    // Shift left so that the top bit is bit 63 of limb `top`, then the top
    // n limbs are the window.
    if (lz > 0) {
        for (int i = top; i > 0; --i)
            buf[i] = (buf[i] << lz) | (buf[i - 1] >> (64 - lz));
        buf[0] <<= lz;
    }
    std::int64_t e = e_top - static_cast<std::int64_t>(64) * (count - 1 - top) - lz;
    const int n = limbs(prec);
    const int s = 64 * n - prec;  // bits of the window below prec
    const int low = top - n + 1;  // the window's lowest limb in buf (may be < 0)
    std::uint64_t w[deep_float_limbs] = {};
    for (int i = 0; i < n; ++i)
        w[i] = low + i >= 0 ? buf[low + i] : 0;
    bool sticky = false;
    for (int i = 0; i < low - (s == 0 ? 1 : 0); ++i)
        sticky = sticky || buf[i] != 0;
    bool round_bit = false;
    if (s > 0) {
        round_bit = ((w[0] >> (s - 1)) & 1) != 0;
        sticky = sticky || (s > 1 && (w[0] & ((std::uint64_t{1} << (s - 1)) - 1)) != 0);
        w[0] &= ~((std::uint64_t{1} << s) - 1);
    } else if (low - 1 >= 0) {
        round_bit = (buf[low - 1] >> 63) != 0;
        sticky = sticky || (buf[low - 1] << 1) != 0;
    }
    const bool lsb = ((w[0] >> s) & 1) != 0;
    if (round_bit && (sticky || lsb)) {
        std::uint64_t carry = std::uint64_t{1} << s;
        for (int i = 0; i < n && carry != 0; ++i) {
            const std::uint64_t before = w[i];
            w[i] += carry;
            carry = w[i] < before ? 1 : 0;
        }
        if (carry != 0) {  // 0.111..1 rounded up to 1.0
            std::memset(w, 0, sizeof w);
            w[n - 1] = std::uint64_t{1} << 63;
            ++e;
        }
    }
    std::memset(x.d, 0, sizeof x.d);
    std::memcpy(x.d, w, sizeof(std::uint64_t) * static_cast<unsigned>(n));
    x.exp = e;
}

// -1, 0, 1 as |a| is below, equal to or above |b| (neither zero).
inline int compare_magnitudes(const deep_float& a, const deep_float& b)
{
    if (a.exp != b.exp)
        return a.exp < b.exp ? -1 : 1;
    const int na = limbs(a.prec), nb = limbs(b.prec);
    const int n = na > nb ? na : nb;
    for (int k = 0; k < n; ++k) {  // from the top limb down
        const std::uint64_t x = k < na ? a.d[na - 1 - k] : 0;
        const std::uint64_t y = k < nb ? b.d[nb - 1 - k] : 0;
        if (x != y)
            return x < y ? -1 : 1;
    }
    return 0;
}

}  // namespace deep_float_detail

// x = d, exactly, at 64 bits (d finite).
inline void deep_float_set_double(deep_float& x, double d)
{
    std::memset(x.d, 0, sizeof x.d);
    x.prec = 64;
    x.negative = d < 0.0 || (d == 0.0 && __builtin_signbit(d));
    if (d == 0.0) {
        x.zero = true;
        x.exp = 0;
        return;
    }
    x.zero = false;
    std::uint64_t bits = 0;
    std::memcpy(&bits, &d, sizeof bits);
    const auto biased = static_cast<int>((bits >> 52) & 0x7ff);
    std::uint64_t mantissa = bits & ((std::uint64_t{1} << 52) - 1);
    // d = mantissa * 2^e0.
    std::int64_t e0 = -1074;
    if (biased != 0) {
        mantissa |= std::uint64_t{1} << 52;
        e0 = biased - 1075;
    }
    const int lz = __builtin_clzll(mantissa);
    x.d[0] = mantissa << lz;
    x.exp = e0 - lz + 64;
}

// x rounded to prec bits (to nearest, ties to even) into r.
inline void deep_float_round(deep_float& r, const deep_float& x, int prec)
{
    if (x.zero) {
        r = x;
        r.prec = prec;
        return;
    }
    std::uint64_t buf[deep_float_limbs];
    const int n = deep_float_detail::limbs(x.prec);
    std::memcpy(buf, x.d, sizeof(std::uint64_t) * static_cast<unsigned>(n));
    deep_float_detail::round_into(r, buf, n, x.exp, prec, x.negative);
}

// r = a * b at prec bits.
inline void deep_float_mul(deep_float& r, const deep_float& a, const deep_float& b, int prec)
{
    const bool negative = a.negative != b.negative;
    if (a.zero || b.zero) {
        std::memset(r.d, 0, sizeof r.d);
        r.zero = true;
        r.exp = 0;
        r.prec = prec;
        r.negative = negative;
        return;
    }
    const int na = deep_float_detail::limbs(a.prec), nb = deep_float_detail::limbs(b.prec);
    std::uint64_t buf[deep_float_detail::buffer_limbs] = {};
    for (int i = 0; i < na; ++i) {
        deep_float_detail::u128 carry = 0;
        for (int j = 0; j < nb; ++j) {
            const deep_float_detail::u128 t =
                static_cast<deep_float_detail::u128>(a.d[i]) * b.d[j] + buf[i + j] + carry;
            buf[i + j] = static_cast<std::uint64_t>(t);
            carry = t >> 64;
        }
        buf[i + nb] = static_cast<std::uint64_t>(carry);
    }
    deep_float_detail::round_into(r, buf, na + nb, a.exp + b.exp, prec, negative);
}

inline void deep_float_sqr(deep_float& r, const deep_float& a, int prec)
{
    deep_float_mul(r, a, a, prec);
}

// r = a + b (subtract: a - b) at prec bits.
inline void deep_float_add(deep_float& r, const deep_float& a, const deep_float& b, int prec,
                           bool subtract = false)
{
    const bool b_negative = b.negative != subtract;
    if (b.zero) {
        if (a.zero) {  // the sign of a sum of zeros, rounding to nearest
            deep_float_round(r, a, prec);
            r.negative = a.negative && b_negative;
            return;
        }
        deep_float_round(r, a, prec);
        return;
    }
    if (a.zero) {
        deep_float_round(r, b, prec);
        r.negative = b_negative;
        return;
    }
    const int order = deep_float_detail::compare_magnitudes(a, b);
    const bool same = a.negative == b_negative;
    if (order == 0 && !same) {  // exact cancellation gives +0
        deep_float_set_double(r, 0.0);
        r.prec = prec;
        return;
    }
    const deep_float& big = order >= 0 ? a : b;
    const deep_float& small = order >= 0 ? b : a;
    const bool negative = order >= 0 ? a.negative : b_negative;
    const int nbig = deep_float_detail::limbs(big.prec);
    const int nsmall = deep_float_detail::limbs(small.prec);
    const int np = deep_float_detail::limbs(prec);
    // A far smaller term rounds as any other nonzero term below the guard
    // bits does: it is brought up to just below them.
    const std::int64_t far = 64 * static_cast<std::int64_t>(nbig > np ? nbig : np) + 4;
    std::int64_t shift = big.exp - small.exp;
    std::uint64_t small_d[deep_float_limbs] = {};
    int ns = nsmall;
    if (shift > far) {
        shift = far;
        ns = 1;
        small_d[0] = std::uint64_t{1} << 63;
    } else {
        std::memcpy(small_d, small.d, sizeof(std::uint64_t) * static_cast<unsigned>(nsmall));
    }
    const int count = nbig + ns + (nbig > np ? nbig : np) + 4;
    std::uint64_t buf[deep_float_detail::buffer_limbs] = {};
    std::uint64_t t[deep_float_detail::buffer_limbs] = {};
    // big's top limb just below the carry limb count - 1.
    for (int k = 0; k < nbig; ++k)
        buf[count - 1 - nbig + k] = big.d[k];
    const auto q = static_cast<int>(shift / 64);
    const auto rb = static_cast<int>(shift % 64);
    for (int k = 0; k < ns; ++k) {
        const int idx = count - 1 - ns + k - q;
        const std::uint64_t v = small_d[k];
        if (rb == 0) {
            t[idx] |= v;
        } else {
            t[idx] |= v >> rb;
            t[idx - 1] |= v << (64 - rb);
        }
    }
    if (same) {
        std::uint64_t carry = 0;
        for (int i = 0; i < count; ++i) {
            const std::uint64_t s1 = buf[i] + t[i];
            const std::uint64_t c1 = s1 < buf[i] ? 1 : 0;
            const std::uint64_t s2 = s1 + carry;
            const std::uint64_t c2 = s2 < s1 ? 1 : 0;
            buf[i] = s2;
            carry = c1 + c2;
        }
    } else {
        std::uint64_t borrow = 0;
        for (int i = 0; i < count; ++i) {
            const std::uint64_t d1 = buf[i] - t[i];
            const std::uint64_t b1 = buf[i] < t[i] ? 1 : 0;
            const std::uint64_t d2 = d1 - borrow;
            const std::uint64_t b2 = d1 < borrow ? 1 : 0;
            buf[i] = d2;
            borrow = b1 + b2;
        }
    }
    deep_float_detail::round_into(r, buf, count, big.exp + 64, prec, negative);
}

// x * 2^k, exactly.
inline void deep_float_mul_2exp(deep_float& x, std::int64_t k)
{
    if (!x.zero)
        x.exp += k;
}

// x rounded to the nearest double, ties to even (x within the doubles'
// range: |x| below 2^1024).
[[nodiscard]] inline double deep_float_get_double(const deep_float& x)
{
    if (x.zero)
        return x.negative ? -0.0 : 0.0;
    // Normal doubles: 0.1 * 2^-1021 and up; below, fewer bits.
    int bits = 53;
    if (x.exp < -1021)
        bits = 53 - static_cast<int>(-1021 - x.exp);
    if (bits <= 0) {
        // Below the smallest subnormal 2^-1074: nearest is 0 or 2^-1074.
        bool above_half = false;
        if (bits == 0) {  // 2^-1075 <= |x| < 2^-1074
            const int n = deep_float_detail::limbs(x.prec);
            above_half = x.d[n - 1] != (std::uint64_t{1} << 63);
            for (int i = 0; i < n - 1; ++i)
                above_half = above_half || x.d[i] != 0;
        }
        const double m = above_half ? 0x1p-1074 : 0.0;
        return x.negative ? -m : m;
    }
    deep_float r;
    deep_float_round(r, x, bits);
    const int n = deep_float_detail::limbs(bits);
    const std::uint64_t top = r.d[n - 1];
    // 0.top * 2^exp, top's 53 (or fewer) bits exact in a double.
    double m = static_cast<double>(top >> 11) * 0x1p-53;
    std::int64_t e = r.exp;
    // Scale by 2^e in steps that stay exact.
    while (e > 0) {
        const std::int64_t step = e > 1000 ? 1000 : e;
        m *= __builtin_ldexp(1.0, static_cast<int>(step));
        e -= step;
    }
    while (e < 0) {
        const std::int64_t step = e < -1000 ? -1000 : e;
        // The last step may land in the subnormals, where top has only the
        // bits that fit: exact.
        m *= __builtin_ldexp(1.0, static_cast<int>(step));
        e -= step;
    }
    return x.negative ? -m : m;
}
