// The rounding rule of shaded triangles, pixel by pixel, on a screen of
// the test's own: the reference the kit's triangles are checked against,
// on one thread (test_triangle.cpp) and on several (test_triangle_threads.cpp).
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <tuple>
#include <vector>

#include "kit_test.h"

namespace triangle_reference {

struct corner {
    int x, y, c;
};

// floor(v0 + (v1 - v0) k / n + 1/2), the kit's rounding of every ramp.
inline long ramp(long v0, long v1, long n, long k)
{
    const long numerator = 2 * v0 * n + n + 2 * (v1 - v0) * k;
    const long denominator = 2 * n;
    long q = numerator / denominator;
    if (numerator % denominator != 0 && numerator < 0)
        --q;
    return q;
}

struct model_screen {
    int width, height;
    std::vector<std::uint8_t> pixels;
    void put(long x, long y, long c)
    {
        if (x >= 0 && y >= 0 && x < width && y < height)
            pixels[static_cast<std::size_t>(y * width + x)] = static_cast<std::uint8_t>(c);
    }
    // Columns xa..xb of row y, shaded ca..cb; one pixel takes cb.
    void span(long y, long xa, long ca, long xb, long cb)
    {
        if (xa == xb) {
            put(xa, y, cb);
            return;
        }
        for (long x = std::max(xa, -1L); x <= std::min(xb, long{width}); ++x)
            put(x, y, ramp(ca, cb, xb - xa, x - xa));
    }
};

// The rule, pixel by pixel: corners ordered by row, then column, then colour;
// each row's span joins the long edge (top to bottom corner) and the short
// edge through the middle corner; where the two meet on one pixel the short
// edge's colour shows; corners all on one row are joined left to right.
inline void reference_triangle(model_screen& m, corner p, corner q, corner r)
{
    std::array<corner, 3> v{p, q, r};
    for (auto& k : v)
        k.c &= 255;
    std::sort(v.begin(), v.end(), [](const corner& s, const corner& t) {
        return std::tie(s.y, s.x, s.c) < std::tie(t.y, t.x, t.c);
    });
    const corner a = v[0], b = v[1], c = v[2];
    if (a.y == c.y) {
        m.span(a.y, a.x, a.c, b.x, b.c);
        m.span(a.y, b.x, b.c, c.x, c.c);
        return;
    }
    for (long y = std::max(a.y, -1); y <= std::min(c.y, m.height); ++y) {
        const long lx = ramp(a.x, c.x, c.y - a.y, y - a.y);
        const long lc = ramp(a.c, c.c, c.y - a.y, y - a.y);
        long sx, sc;
        if (y < b.y) {
            sx = ramp(a.x, b.x, b.y - a.y, y - a.y);
            sc = ramp(a.c, b.c, b.y - a.y, y - a.y);
        } else if (b.y == c.y) {
            sx = b.x;
            sc = b.c;
        } else {
            sx = ramp(b.x, c.x, c.y - b.y, y - b.y);
            sc = ramp(b.c, c.c, c.y - b.y, y - b.y);
        }
        if (lx <= sx)
            m.span(y, lx, lc, sx, sc);
        else
            m.span(y, sx, sc, lx, lc);
    }
}

inline void draw(const corner& p, const corner& q, const corner& r)
{
    grv_shaded_triangle(static_cast<std::int16_t>(p.x), static_cast<std::int16_t>(p.y),
                        static_cast<std::int16_t>(p.c), static_cast<std::int16_t>(q.x),
                        static_cast<std::int16_t>(q.y), static_cast<std::int16_t>(q.c),
                        static_cast<std::int16_t>(r.x), static_cast<std::int16_t>(r.y),
                        static_cast<std::int16_t>(r.c));
}

// A triangle within three columns, as the relief's cells are, of any
// height from one row to more than the screen's (640x400), anywhere from
// above the screen to below it, its colours anywhere in 0..255: edges and
// colours that step less than a unit a row, and steeper ones.
template <typename Random>
std::array<corner, 3> narrow_triangle(Random& random)
{
    auto value = [&](int low, int high) {
        return low + static_cast<int>(random() % static_cast<unsigned>(high - low + 1));
    };
    constexpr std::array<int, 6> heights{0, 2, 4, 12, 60, 500};
    const int height = heights[static_cast<std::size_t>(value(0, 5))];
    const int left = value(0, 637);
    const int top = value(-40, 420);
    std::array<corner, 3> v;
    for (auto& k : v)
        k = {left + value(0, 2), top + value(0, height), value(0, 255)};
    return v;
}

inline std::vector<std::uint8_t> screen_copy()
{
    return {grv_screen(), grv_screen() + XResolution * YResolution};
}

}  // namespace triangle_reference
