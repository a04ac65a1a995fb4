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
#include <algorithm>
#include <utility>

#include "gravik.h"
#include "kit.h"

namespace {

struct corner {
    int x, y, c;
};

// Floor division for a positive divisor.
constexpr long long floor_div(long long a, long long d)
{
    const long long q = a / d;
    return (a % d != 0 && a < 0) ? q - 1 : q;
}

// value(k) = floor((2 v0 n + n + 2 (v1 - v0) k) / 2n), kept as a quotient and
// a remainder in 0 .. 2n - 1 so that a step is two additions and a compare.
struct ramp {
    long long value, remainder, divisor, step_value, step_remainder;
};

ramp ramp_start(int v0, int v1, int n, int k0)
{
    ramp r{};
    r.divisor = 2LL * n;
    const long long increment = 2LL * (v1 - v0);
    if (k0 == 0) {
        r.value = v0;
        r.remainder = n;
    } else {
        const long long numerator = 2LL * v0 * n + n + increment * k0;
        r.value = floor_div(numerator, r.divisor);
        r.remainder = numerator - r.value * r.divisor;
    }
    r.step_value = floor_div(increment, r.divisor);
    r.step_remainder = increment - r.step_value * r.divisor;
    return r;
}

inline void ramp_step(ramp& r)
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
void span(std::uint8_t* row, int xa, int ca, int xb, int cb)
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
    if (n == 1) {
        // The relief's cells are two columns wide: most spans are one or
        // two pixels, their ends' colours.
        if (left == xa)
            row[xa] = static_cast<std::uint8_t>(ca);
        if (right == xb)
            row[xb] = static_cast<std::uint8_t>(cb);
        return;
    }
    const int divisor = 2 * n;
    const int increment = 2 * (cb - ca);
    int value = ca;
    int remainder = n;
    if (left > xa) {
        const int numerator = 2 * ca * n + n + increment * (left - xa);
        value = static_cast<int>(floor_div(numerator, divisor));
        remainder = numerator - value * divisor;
    }
    const int step_value = static_cast<int>(floor_div(increment, divisor));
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

// One row between the long edge and a short edge. Where both meet on one
// pixel, the short edge's colour shows, so that the middle corner keeps its
// own colour on its row.
inline void edge_span(int y, long long long_x, long long long_c, long long short_x,
                      long long short_c)
{
    std::uint8_t* row = &kit_screen[static_cast<std::size_t>(y) * kit_width];
    if (long_x <= short_x)
        span(row, static_cast<int>(long_x), static_cast<int>(long_c), static_cast<int>(short_x),
             static_cast<int>(short_c));
    else
        span(row, static_cast<int>(short_x), static_cast<int>(short_c), static_cast<int>(long_x),
             static_cast<int>(long_c));
}

constexpr bool above(const corner& p, const corner& q)
{
    if (p.y != q.y)
        return p.y < q.y;
    if (p.x != q.x)
        return p.x < q.x;
    return p.c < q.c;
}

}  // namespace

void grv_shaded_triangle(std::int16_t x0, std::int16_t y0, std::int16_t c0, std::int16_t x1,
                         std::int16_t y1, std::int16_t c1, std::int16_t x2, std::int16_t y2,
                         std::int16_t c2)
{
    ++kit_counts.shaded_triangle;
    corner a{x0, y0, c0 & 255}, b{x1, y1, c1 & 255}, c{x2, y2, c2 & 255};
    // A total order of the corners makes the picture independent of the
    // order and winding in which they come.
    if (above(b, a))
        std::swap(a, b);
    if (above(c, b))
        std::swap(b, c);
    if (above(b, a))
        std::swap(a, b);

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
    ramp long_x = ramp_start(a.x, c.x, c.y - a.y, top - a.y);
    ramp long_c = ramp_start(a.c, c.c, c.y - a.y, top - a.y);
    int y = top;

    if (y < b.y) {
        ramp short_x = ramp_start(a.x, b.x, b.y - a.y, y - a.y);
        ramp short_c = ramp_start(a.c, b.c, b.y - a.y, y - a.y);
        const int last = std::min(b.y - 1, bottom);
        for (; y <= last; ++y) {
            edge_span(y, long_x.value, long_c.value, short_x.value, short_c.value);
            ramp_step(long_x);
            ramp_step(long_c);
            ramp_step(short_x);
            ramp_step(short_c);
        }
    }
    if (y > bottom)
        return;
    if (b.y == c.y) {
        // Flat bottom: the last row runs from the bottom corner to the middle one.
        edge_span(y, long_x.value, long_c.value, b.x, b.c);
        return;
    }
    ramp short_x = ramp_start(b.x, c.x, c.y - b.y, y - b.y);
    ramp short_c = ramp_start(b.c, c.c, c.y - b.y, y - b.y);
    for (; y <= bottom; ++y) {
        edge_span(y, long_x.value, long_c.value, short_x.value, short_c.value);
        ramp_step(long_x);
        ramp_step(long_c);
        ramp_step(short_x);
        ramp_step(short_c);
    }
}
