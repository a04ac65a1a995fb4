// Gouraud-shaded triangles for the relief view. The corners are sorted from
// top to bottom; every row from the top corner to the bottom one gets one
// span between the long edge (top to bottom corner) and the short edges (top
// to middle, middle to bottom), both span ends included. Edge positions,
// edge colours and span colours are ramps that step exactly in integers:
// the k-th of n steps from v0 to v1 is floor(v0 + (v1 - v0) k / n + 1/2), so
// the ends of every ramp are exactly its corners' values, and an edge shared
// by two triangles lands on the same pixels in both, whatever the corner
// order. Only rows and columns on the screen are walked: rows above the
// screen are jumped over, rows below it are never reached.
//
// The relief draws some 650,000 of these a screen, most a few rows high and
// two columns wide, so the common case is kept cheap: corners sorted as
// packed keys without branches, ramps in 32-bit integers whenever the
// corners allow it, a division only where a ramp steps by a whole pixel or
// more, and spans of up to three pixels written directly.
#include <algorithm>
#include <cstdint>

#include "gravik.h"
#include "kit.h"

namespace {

// Floor division for a positive divisor.
template <typename I>
constexpr I floor_div(I a, I d)
{
    const I q = a / d;
    return (a % d != 0 && a < 0) ? q - 1 : q;
}

// value(k) = floor((2 v0 n + n + 2 (v1 - v0) k) / 2n), kept as a quotient and
// a remainder in 0 .. 2n - 1 so that a step is two additions and a compare.
template <typename I>
struct ramp {
    I value, remainder, divisor, step_value, step_remainder;
};

template <typename I>
[[gnu::always_inline]] inline ramp<I> ramp_start(I v0, I v1, I n, I k0)
{
    ramp<I> r{};
    r.divisor = 2 * n;
    const I increment = 2 * (v1 - v0);
    if (k0 == 0) {
        r.value = v0;
        r.remainder = n;
    } else {
        const I numerator = 2 * v0 * n + n + increment * k0;
        r.value = floor_div(numerator, r.divisor);
        r.remainder = numerator - r.value * r.divisor;
    }
    // floor(2d / 2n) = floor(d / n); most edges move less than a pixel a row.
    const I d = v1 - v0;
    if (d >= 0 && d < n)
        r.step_value = 0;
    else if (d < 0 && d >= -n)
        r.step_value = -1;
    else
        r.step_value = floor_div(d, n);
    r.step_remainder = increment - r.step_value * r.divisor;
    return r;
}

template <typename I>
inline void ramp_step(ramp<I>& r)
{
    r.value += r.step_value;
    r.remainder += r.step_remainder;
    if (r.remainder >= r.divisor) {
        r.remainder -= r.divisor;
        ++r.value;
    }
}

// Columns xa..xb (xa <= xb) of an on-screen row, colours ca to cb (0..255);
// a span of one pixel takes cb. The colour ramp fits 32 bits: its numerator
// stays below 2 * 255 * 65536 + 65536 + 510 * 65536.
void span_clipped(std::uint8_t* row, int xa, int ca, int xb, int cb)
{
    const int left = std::max(xa, 0);
    const int right = std::min(xb, kit_width - 1);
    if (left > right)
        return;
    const int n = xb - xa;
    if (n == 0) {
        row[xa] = static_cast<std::uint8_t>(cb);
        return;
    }
    const int divisor = 2 * n;
    const int increment = 2 * (cb - ca);
    int value = ca;
    int remainder = n;
    if (left > xa) {
        const int numerator = 2 * ca * n + n + increment * (left - xa);
        value = floor_div(numerator, divisor);
        remainder = numerator - value * divisor;
    }
    const int step_value = floor_div(increment, divisor);
    const int step_remainder = increment - step_value * divisor;
    for (int x = left; x <= right; ++x) {
        row[x] = static_cast<std::uint8_t>(value);
        value += step_value;
        remainder += step_remainder;
        if (remainder >= divisor) {
            remainder -= divisor;
            ++value;
        }
    }
}

// The relief's cells are two columns wide: most spans are one to three
// pixels on the screen, their ends' colours and, for three, the middle one
// floor((ca + cb + 1) / 2).
inline void span(std::uint8_t* row, int xa, int ca, int xb, int cb)
{
    const int n = xb - xa;
    if (xa >= 0 && xb < kit_width && n <= 2) {
        if (n == 0) {
            row[xa] = static_cast<std::uint8_t>(cb);
            return;
        }
        row[xa] = static_cast<std::uint8_t>(ca);
        if (n == 2)
            row[xa + 1] = static_cast<std::uint8_t>((ca + cb + 1) >> 1);
        row[xb] = static_cast<std::uint8_t>(cb);
        return;
    }
    span_clipped(row, xa, ca, xb, cb);
}

// One row between the long edge and a short edge. Where both meet on one
// pixel, the short edge's colour shows, so that the middle corner keeps its
// own colour on its row.
template <typename I>
inline void edge_span(std::uint8_t* row, I long_x, I long_c, I short_x, I short_c)
{
    if (long_x <= short_x)
        span(row, static_cast<int>(long_x), static_cast<int>(long_c), static_cast<int>(short_x),
             static_cast<int>(short_c));
    else
        span(row, static_cast<int>(short_x), static_cast<int>(short_c), static_cast<int>(long_x),
             static_cast<int>(long_c));
}

struct corner {
    int x, y, c;
};

// The corners' order: by row, then column, then colour, as one number.
constexpr std::uint64_t key_of(int x, int y, int c)
{
    return (static_cast<std::uint64_t>(y + 32768) << 32) |
           (static_cast<std::uint64_t>(x + 32768) << 8) | static_cast<std::uint64_t>(c);
}
constexpr corner corner_of(std::uint64_t key)
{
    return {static_cast<int>((key >> 8) & 0xffff) - 32768, static_cast<int>(key >> 32) - 32768,
            static_cast<int>(key & 255)};
}

// The four ramps of a row (long edge x and colour, short edge x and colour)
// stepped together, one lane each: in 32 bits, for corners within
// narrow_limit of the screen. GCC's vector extension; a compare gives -1
// in a lane where the remainder carries.
typedef int four_ramps __attribute__((vector_size(16)));
struct ramps {
    four_ramps value, remainder, divisor, step_value, step_remainder;
};

void set_lanes(ramps& r, int lane, const ramp<int>& one)
{
    r.value[lane] = one.value;
    r.remainder[lane] = one.remainder;
    r.divisor[lane] = one.divisor;
    r.step_value[lane] = one.step_value;
    r.step_remainder[lane] = one.step_remainder;
}

inline void ramps_step(ramps& r)
{
    r.remainder += r.step_remainder;
    const four_ramps carry = r.remainder >= r.divisor;
    r.value += r.step_value - carry;
    r.remainder -= r.divisor & carry;
}

// How a row's span is written. `small`: within the screen and at most two
// columns wide (the relief's cells), written without clipping: its ends
// and, for three pixels, the middle floor((ca + cb + 1) / 2). Then
// `long_left` says on which side the long edge lies on every row of the
// triangle (the middle corner's side of the long edge decides it, and
// rounding keeps the order); on a row where both edges meet the short
// edge's colour shows.
enum class span_kind { small_long_left, small_long_right, any };

// One row's span between the long edge (lanes 0, 1) and the short edge
// (lanes 2, 3).
template <span_kind kind>
inline void row_span(std::uint8_t* row, const four_ramps& v)
{
    if constexpr (kind == span_kind::any) {
        edge_span(row, v[0], v[1], v[2], v[3]);
    } else {
        constexpr bool long_left = kind == span_kind::small_long_left;
        const int xa = long_left ? v[0] : v[2];
        const int ca = long_left ? v[1] : v[3];
        const int xb = long_left ? v[2] : v[0];
        const int cb = long_left ? v[3] : v[1];
        const int n = xb - xa;
        row[xa] = static_cast<std::uint8_t>(n == 0 ? v[3] : ca);
        if (n != 0) {
            // For two pixels xa + 1 is xb.
            row[xa + 1] = static_cast<std::uint8_t>(n == 2 ? (ca + cb + 1) >> 1 : cb);
            row[xb] = static_cast<std::uint8_t>(cb);
        }
    }
}

// Rows a.y .. c.y of a triangle whose corners are sorted, not all on one
// row and within narrow_limit, walked from the first row on the screen to
// the last.
template <span_kind kind>
void walk_lanes(const corner& a, const corner& b, const corner& c, int top, int bottom)
{
    ramps r{};
    set_lanes(r, 0, ramp_start<int>(a.x, c.x, c.y - a.y, top - a.y));
    set_lanes(r, 1, ramp_start<int>(a.c, c.c, c.y - a.y, top - a.y));
    int y = top;
    std::uint8_t* row = &kit_screen[static_cast<std::size_t>(y) * kit_width];

    if (y < b.y) {
        set_lanes(r, 2, ramp_start<int>(a.x, b.x, b.y - a.y, y - a.y));
        set_lanes(r, 3, ramp_start<int>(a.c, b.c, b.y - a.y, y - a.y));
        const int last = std::min(b.y - 1, bottom);
        for (; y <= last; ++y, row += kit_width) {
            row_span<kind>(row, r.value);
            ramps_step(r);
        }
    }
    if (y > bottom)
        return;
    if (b.y == c.y) {
        // Flat bottom: the last row runs from the bottom corner to the middle one.
        four_ramps v = r.value;
        v[2] = b.x;
        v[3] = b.c;
        row_span<kind>(row, v);
        return;
    }
    set_lanes(r, 2, ramp_start<int>(b.x, c.x, c.y - b.y, y - b.y));
    set_lanes(r, 3, ramp_start<int>(b.c, c.c, c.y - b.y, y - b.y));
    for (; y <= bottom; ++y, row += kit_width) {
        row_span<kind>(row, r.value);
        ramps_step(r);
    }
}

// The same for corners anywhere in 16 bits, in 64-bit ramps.
void walk_wide(const corner& a, const corner& b, const corner& c, int top, int bottom)
{
    using I = long long;
    ramp<I> long_x = ramp_start<I>(a.x, c.x, c.y - a.y, top - a.y);
    ramp<I> long_c = ramp_start<I>(a.c, c.c, c.y - a.y, top - a.y);
    int y = top;
    std::uint8_t* row = &kit_screen[static_cast<std::size_t>(y) * kit_width];

    if (y < b.y) {
        ramp<I> short_x = ramp_start<I>(a.x, b.x, b.y - a.y, y - a.y);
        ramp<I> short_c = ramp_start<I>(a.c, b.c, b.y - a.y, y - a.y);
        const int last = std::min(b.y - 1, bottom);
        for (; y <= last; ++y, row += kit_width) {
            edge_span(row, long_x.value, long_c.value, short_x.value, short_c.value);
            ramp_step(long_x);
            ramp_step(long_c);
            ramp_step(short_x);
            ramp_step(short_c);
        }
    }
    if (y > bottom)
        return;
    if (b.y == c.y) {
        edge_span<I>(row, long_x.value, long_c.value, b.x, b.c);
        return;
    }
    ramp<I> short_x = ramp_start<I>(b.x, c.x, c.y - b.y, y - b.y);
    ramp<I> short_c = ramp_start<I>(b.c, c.c, c.y - b.y, y - b.y);
    for (; y <= bottom; ++y, row += kit_width) {
        edge_span(row, long_x.value, long_c.value, short_x.value, short_c.value);
        ramp_step(long_x);
        ramp_step(long_c);
        ramp_step(short_x);
        ramp_step(short_c);
    }
}

// Below this every position ramp's numerator, 2 v0 n + n + 2 (v1 - v0) k with
// |v| < 8192 and n, k < 16384, stays within 32 bits.
constexpr int narrow_limit = 8192;
static_assert(2LL * narrow_limit * 2 * narrow_limit + 2 * narrow_limit +
                  2LL * 2 * narrow_limit * 2 * narrow_limit <
              (1LL << 31));

}  // namespace

void grv_shaded_triangle(std::int16_t x0, std::int16_t y0, std::int16_t c0, std::int16_t x1,
                         std::int16_t y1, std::int16_t c1, std::int16_t x2, std::int16_t y2,
                         std::int16_t c2)
{
    kit_count(&grv_call_counts::shaded_triangle);
    // A total order of the corners makes the picture independent of the
    // order and winding in which they come.
    const std::uint64_t k0 = key_of(x0, y0, c0 & 255);
    const std::uint64_t k1 = key_of(x1, y1, c1 & 255);
    const std::uint64_t k2 = key_of(x2, y2, c2 & 255);
    const std::uint64_t low = std::min(k0, k1);
    const std::uint64_t high = std::max(k0, k1);
    const std::uint64_t last = std::max(high, k2);
    const std::uint64_t between = std::min(high, k2);
    const corner a = corner_of(std::min(low, between));
    const corner b = corner_of(std::max(low, between));
    const corner c = corner_of(last);

    if (a.y >= kit_height || c.y < 0)
        return;
    if (std::max({a.x, b.x, c.x}) < 0 || std::min({a.x, b.x, c.x}) >= kit_width)
        return;

    if (a.y == c.y) {
        // All corners on one row: the span runs through them from left to
        // right, shaded between neighbouring corners.
        std::uint8_t* row = &kit_screen[static_cast<std::size_t>(a.y) * kit_width];
        kit_touch(a.y, a.y);
        span(row, a.x, a.c, b.x, b.c);
        span(row, b.x, b.c, c.x, c.c);
        return;
    }

    const int top = std::max(a.y, 0);
    const int bottom = std::min(c.y, kit_height - 1);
    kit_touch(top, bottom);
    const int left = std::min({a.x, b.x, c.x});
    const int right = std::max({a.x, b.x, c.x});
    // Every edge, and so every span, lies between the leftmost and the
    // rightmost corner.
    if (left >= 0 && right < kit_width && right - left <= 2) {
        // The middle corner's side of the long edge; on it, both edges
        // meet only where they cross, at the corners.
        const int side = (b.x - a.x) * (c.y - a.y) - (c.x - a.x) * (b.y - a.y);
        if (side >= 0)
            walk_lanes<span_kind::small_long_left>(a, b, c, top, bottom);
        else
            walk_lanes<span_kind::small_long_right>(a, b, c, top, bottom);
    } else if (a.y > -narrow_limit && c.y < narrow_limit && left > -narrow_limit &&
               right < narrow_limit) {
        walk_lanes<span_kind::any>(a, b, c, top, bottom);
    } else {
        walk_wide(a, b, c, top, bottom);
    }
}
