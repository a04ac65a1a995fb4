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
// more, and spans of up to three pixels written directly. With helper
// threads the calling thread only files the triangles, which the helpers
// draw in bands of columns (below).
#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cstdlib>
#include <cstdint>
#include <cstring>
#include <thread>
#include <type_traits>

#if defined(__SANITIZE_THREAD__)
#define KIT_THREAD_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define KIT_THREAD_SANITIZER 1
#endif
#endif
#if defined(__linux__)
#include <sys/mman.h>
#endif
#if defined(__linux__) && defined(MADV_POPULATE_WRITE)
#define KIT_POPULATE_PLACES 1
#else
#define KIT_POPULATE_PLACES 0
#endif

#if defined(__x86_64__) && !defined(KIT_THREAD_SANITIZER)
#include <emmintrin.h>
#define KIT_STREAM_RINGS 1
#else
#define KIT_STREAM_RINGS 0
#endif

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

// The columns and rows a triangle may write: the screen's, or a band's
// columns, or a tile's columns and rows.
struct columns {
    int left, right, top, bottom;
};

// How a pixel is written. Directly, when the triangles are drawn in their
// order; or, when a tile draws a batch of groups from the last triangle to
// the first, only where no later triangle has written: each pixel keeps a
// bit, set by the first write, so the last writer of every pixel is the one
// it is in the triangles' order, and what later triangles cover is never
// drawn at all. A triangle writes each of its pixels once, or twice with
// one colour; only the flat one below writes a pixel with two, and it
// writes in reverse when covered.
constexpr int cover_word_shift = 6;  // 64 rows a word
// For every 64 rows, each column's word: a tile's are whole lines of its own.
alignas(
    64) std::array<std::uint64_t, (grv_max_height >> cover_word_shift) * grv_max_width> cover_bits;
static_assert(grv_max_height % 64 == 0);

[[nodiscard]] inline std::uint64_t& cover_word(int x, int y)
{
    return cover_bits[static_cast<std::size_t>((y >> cover_word_shift) * grv_max_width + x)];
}

struct direct_writes {
    static constexpr bool covered = false;
    static void put(std::uint8_t* row, int x, int, int value)
    {
        row[x] = static_cast<std::uint8_t>(value);
    }
};
struct covered_writes {
    static constexpr bool covered = true;
    static void put(std::uint8_t* row, int x, int y, int value)
    {
        std::uint64_t& word = cover_word(x, y);
        const std::uint64_t bit = std::uint64_t{1} << (y & 63);
        if ((word & bit) == 0) {
            row[x] = static_cast<std::uint8_t>(value);
            word |= bit;
        }
    }
};

// Columns xa..xb (xa <= xb) of an on-screen row, colours ca to cb (0..255),
// only those within `clip`; a span of one pixel takes cb. The colour ramp
// fits 32 bits: its numerator stays below 2 * 255 * 65536 + 65536 + 510 *
// 65536.
template <typename W>
void span_clipped(std::uint8_t* row, int y, int xa, int ca, int xb, int cb, columns clip)
{
    const int left = std::max(xa, clip.left);
    const int right = std::min(xb, clip.right);
    if (left > right)
        return;
    const int n = xb - xa;
    if (n == 0) {
        W::put(row, xa, y, cb);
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
        W::put(row, x, y, value);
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
template <typename W>
inline void span(std::uint8_t* row, int y, int xa, int ca, int xb, int cb, columns clip)
{
    const int n = xb - xa;
    if (xa >= clip.left && xb <= clip.right && n <= 2) {
        if (n == 0) {
            W::put(row, xa, y, cb);
            return;
        }
        W::put(row, xa, y, ca);
        if (n == 2)
            W::put(row, xa + 1, y, (ca + cb + 1) >> 1);
        W::put(row, xb, y, cb);
        return;
    }
    span_clipped<W>(row, y, xa, ca, xb, cb, clip);
}

// One row between the long edge and a short edge. Where both meet on one
// pixel, the short edge's colour shows, so that the middle corner keeps its
// own colour on its row.
template <typename W, typename I>
inline void edge_span(std::uint8_t* row, int y, I long_x, I long_c, I short_x, I short_c,
                      columns clip)
{
    if (long_x <= short_x)
        span<W>(row, y, static_cast<int>(long_x), static_cast<int>(long_c),
                static_cast<int>(short_x), static_cast<int>(short_c), clip);
    else
        span<W>(row, y, static_cast<int>(short_x), static_cast<int>(short_c),
                static_cast<int>(long_x), static_cast<int>(long_c), clip);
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

// The lanes are put together in registers: four lanes stored one by one
// and read back as a vector would wait for every store to reach the cache.
inline ramps lanes_of(const ramp<int>& x_long, const ramp<int>& c_long, const ramp<int>& x_short,
                      const ramp<int>& c_short)
{
    return {
        four_ramps{x_long.value, c_long.value, x_short.value, c_short.value},
        four_ramps{x_long.remainder, c_long.remainder, x_short.remainder, c_short.remainder},
        four_ramps{x_long.divisor, c_long.divisor, x_short.divisor, c_short.divisor},
        four_ramps{x_long.step_value, c_long.step_value, x_short.step_value, c_short.step_value},
        four_ramps{x_long.step_remainder, c_long.step_remainder, x_short.step_remainder,
                   c_short.step_remainder}};
}

// The long edge's lanes as they are, the short edge's from `x_short` and
// `c_short`.
inline ramps short_edge_of(const ramps& r, const ramp<int>& x_short, const ramp<int>& c_short)
{
    return {four_ramps{r.value[0], r.value[1], x_short.value, c_short.value},
            four_ramps{r.remainder[0], r.remainder[1], x_short.remainder, c_short.remainder},
            four_ramps{r.divisor[0], r.divisor[1], x_short.divisor, c_short.divisor},
            four_ramps{r.step_value[0], r.step_value[1], x_short.step_value, c_short.step_value},
            four_ramps{r.step_remainder[0], r.step_remainder[1], x_short.step_remainder,
                       c_short.step_remainder}};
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
template <span_kind kind, typename W>
inline void row_span(std::uint8_t* row, int y, const four_ramps& v, columns clip)
{
    if constexpr (kind == span_kind::any) {
        edge_span<W>(row, y, v[0], v[1], v[2], v[3], clip);
    } else {
        // The lanes taken out as two halves of 64 bits, one edge each: its
        // column (on the screen, so not negative) low, its colour high.
        // Four lanes taken out one by one cost a shuffle each.
        static_assert(std::endian::native == std::endian::little);
        constexpr bool long_left = kind == span_kind::small_long_left;
        std::array<std::uint64_t, 2> edges;
        std::memcpy(edges.data(), &v, sizeof edges);
        const std::uint64_t left_edge = long_left ? edges[0] : edges[1];
        const std::uint64_t right_edge = long_left ? edges[1] : edges[0];
        const auto xa = static_cast<int>(static_cast<std::uint32_t>(left_edge));
        const auto ca = static_cast<int>(left_edge >> 32);
        const auto xb = static_cast<int>(static_cast<std::uint32_t>(right_edge));
        const auto cb = static_cast<int>(right_edge >> 32);
        const int n = xb - xa;
        W::put(row, xa, y, n == 0 ? static_cast<int>(edges[1] >> 32) : ca);
        if (n != 0) {
            // For two pixels xa + 1 is xb.
            const int wide = -static_cast<int>(n == 2);
            W::put(row, xa + 1, y, cb ^ ((((ca + cb + 1) >> 1) ^ cb) & wide));
            W::put(row, xb, y, cb);
        }
    }
}

// Rows a.y .. c.y of a triangle whose corners are sorted, not all on one
// row and within narrow_limit, walked from the first row on the screen to
// the last.
template <span_kind kind, typename W>
void walk_lanes(const corner& a, const corner& b, const corner& c, int top, int bottom,
                columns clip)
{
    const ramp<int> x_long = ramp_start<int>(a.x, c.x, c.y - a.y, top - a.y);
    const ramp<int> c_long = ramp_start<int>(a.c, c.c, c.y - a.y, top - a.y);
    int y = top;
    std::uint8_t* row = &kit_screen[static_cast<std::size_t>(y) * kit_width];

    ramps r;
    if (y < b.y) {
        r = lanes_of(x_long, c_long, ramp_start<int>(a.x, b.x, b.y - a.y, y - a.y),
                     ramp_start<int>(a.c, b.c, b.y - a.y, y - a.y));
        const int last = std::min(b.y - 1, bottom);
        for (; y <= last; ++y, row += kit_width) {
            row_span<kind, W>(row, y, r.value, clip);
            ramps_step(r);
        }
    } else {
        r = lanes_of(x_long, c_long, x_long, c_long);  // the short edge's lanes come below
    }
    if (y > bottom)
        return;
    if (b.y == c.y) {
        // Flat bottom: the last row runs from the bottom corner to the middle one.
        const four_ramps v{r.value[0], r.value[1], b.x, b.c};
        row_span<kind, W>(row, y, v, clip);
        return;
    }
    r = short_edge_of(r, ramp_start<int>(b.x, c.x, c.y - b.y, y - b.y),
                      ramp_start<int>(b.c, c.c, c.y - b.y, y - b.y));
    for (; y <= bottom; ++y, row += kit_width) {
        row_span<kind, W>(row, y, r.value, clip);
        ramps_step(r);
    }
}

// The four ramps from `v0` to `v1` over `n` rows (each at least 1), at
// their first row: ramp_start's with k0 = 0, lane by lane. Most edges move
// less than a pixel a row and most colours less than one step a row, so
// the whole step is 0 or -1, d's sign, and no lane divides.
inline ramps ramps_from_top(four_ramps v0, four_ramps v1, four_ramps n)
{
    const four_ramps d = v1 - v0;
    ramps r;
    r.value = v0;
    r.remainder = n;
    r.divisor = n + n;
    const four_ramps within = (d >= -n) & (d < n);
    if (within[0] & within[1] & within[2] & within[3]) {
        r.step_value = d >> 31;
        r.step_remainder = d + d + (r.divisor & r.step_value);
        return r;
    }
    for (int i = 0; i < 4; ++i) {
        const int step = floor_div(d[i], n[i]);
        r.step_value[i] = step;
        r.step_remainder[i] = 2 * d[i] - step * r.divisor[i];
    }
    return r;
}

// walk_lanes for a small triangle (span_kind small_*) whose top row is
// drawn, the relief's common case: the ramps start at their corners, so
// they are set up together without a multiplication.
template <span_kind kind, typename W>
void walk_small(const corner& a, const corner& b, const corner& c, int bottom)
{
    const int n_long = c.y - a.y;
    int y = a.y;
    std::uint8_t* row = &kit_screen[static_cast<std::size_t>(y) * kit_width];
    const columns unused{};
    ramps r;
    if (a.y < b.y) {
        const int n_short = b.y - a.y;
        r = ramps_from_top(four_ramps{a.x, a.c, a.x, a.c}, four_ramps{c.x, c.c, b.x, b.c},
                           four_ramps{n_long, n_long, n_short, n_short});
        // Both edges start at the top corner, alone on its row: one pixel
        // in its colour, written here so that the rows' loop seldom meets
        // a span of one pixel.
        W::put(row, a.x, y, a.c);
        ramps_step(r);
        ++y;
        row += kit_width;
        const int last = std::min(b.y - 1, bottom);
        for (; y <= last; ++y, row += kit_width) {
            row_span<kind, W>(row, y, r.value, unused);
            ramps_step(r);
        }
        if (y > bottom)
            return;
        if (b.y == c.y) {
            const four_ramps v{r.value[0], r.value[1], b.x, b.c};
            row_span<kind, W>(row, y, v, unused);
            return;
        }
        // The long edge's lanes go on; the short edge's start at the middle
        // corner, on this row.
        const int n_lower = c.y - b.y;
        const ramps s = ramps_from_top(four_ramps{0, 0, b.x, b.c}, four_ramps{0, 0, c.x, c.c},
                                       four_ramps{1, 1, n_lower, n_lower});
        const four_ramps keep{-1, -1, 0, 0};
        r.value = (r.value & keep) | (s.value & ~keep);
        r.remainder = (r.remainder & keep) | (s.remainder & ~keep);
        r.divisor = (r.divisor & keep) | (s.divisor & ~keep);
        r.step_value = (r.step_value & keep) | (s.step_value & ~keep);
        r.step_remainder = (r.step_remainder & keep) | (s.step_remainder & ~keep);
    } else {
        // Flat top: the short edge runs from the middle corner.
        r = ramps_from_top(four_ramps{a.x, a.c, b.x, b.c}, four_ramps{c.x, c.c, c.x, c.c},
                           four_ramps{n_long, n_long, n_long, n_long});
    }
    // The bottom corner's row, below the middle corner's, is likewise one
    // pixel where both edges end.
    const int last = std::min(c.y - 1, bottom);
    for (; y <= last; ++y, row += kit_width) {
        row_span<kind, W>(row, y, r.value, unused);
        ramps_step(r);
    }
    if (y <= bottom)
        W::put(row, c.x, y, c.c);
}

// The same for corners anywhere in 16 bits, in 64-bit ramps.
template <typename W>
void walk_wide(const corner& a, const corner& b, const corner& c, int top, int bottom, columns clip)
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
            edge_span<W>(row, y, long_x.value, long_c.value, short_x.value, short_c.value, clip);
            ramp_step(long_x);
            ramp_step(long_c);
            ramp_step(short_x);
            ramp_step(short_c);
        }
    }
    if (y > bottom)
        return;
    if (b.y == c.y) {
        edge_span<W, I>(row, y, long_x.value, long_c.value, b.x, b.c, clip);
        return;
    }
    ramp<I> short_x = ramp_start<I>(b.x, c.x, c.y - b.y, y - b.y);
    ramp<I> short_c = ramp_start<I>(b.c, c.c, c.y - b.y, y - b.y);
    for (; y <= bottom; ++y, row += kit_width) {
        edge_span<W>(row, y, long_x.value, long_c.value, short_x.value, short_c.value, clip);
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

// Narrows rows top .. bottom to those from the first to the last where
// some pixel of columns left .. right is not yet covered; false when none
// is.
[[nodiscard]] inline bool open_rows(int left, int right, int& top, int& bottom)
{
    if ((top >> cover_word_shift) == (bottom >> cover_word_shift) && right - left <= 2) {
        // Most triangles: one word in each of at most three columns.
        const int word_top = top & ~63;
        const std::uint64_t covered = cover_word(left, word_top) &
                                      cover_word(std::min(left + 1, right), word_top) &
                                      cover_word(right, word_top);
        const std::uint64_t rows = (~std::uint64_t{0} >> (63 - (bottom - top))) << (top - word_top);
        const std::uint64_t open = ~covered & rows;
        if (open == 0)
            return false;
        top = word_top + std::countr_zero(open);
        bottom = word_top + 63 - std::countl_zero(open);
        return true;
    }
    int first = -1;
    int last = -1;
    for (int word_top = top & ~63; word_top <= bottom; word_top += 64) {
        std::uint64_t covered = ~std::uint64_t{0};
        for (int x = left; x <= right; ++x)
            covered &= cover_word(x, word_top);
        std::uint64_t open = ~covered;
        if (word_top < top)
            open &= ~std::uint64_t{0} << (top - word_top);
        if (bottom - word_top < 63)
            open &= ~std::uint64_t{0} >> (63 - (bottom - word_top));
        if (open != 0) {
            if (first < 0)
                first = word_top + std::countr_zero(open);
            last = word_top + 63 - std::countl_zero(open);
        }
    }
    if (first < 0)
        return false;
    top = first;
    bottom = last;
    return true;
}

// One triangle, only its pixels in the columns of `clip`. Every ramp starts
// exactly where stepping from the top corner would have brought it, and a
// span's colours where stepping from its left end would, so a triangle drawn
// band by band gives the same pixels as drawn at once. Inlined where it is
// drawn from: passed on the stack, the clip's four words were stored one by
// one and read back together, a stall for every triangle. With
// covered_writes, `clip` is a tile's.
template <typename W>
[[gnu::always_inline]] inline void draw_triangle(int x0, int y0, int c0, int x1, int y1, int c1,
                                                 int x2, int y2, int c2, columns clip)
{
    // Every edge, and so every span, lies between the leftmost and the
    // rightmost corner.
    const int left = std::min({x0, x1, x2});
    const int right = std::max({x0, x1, x2});
    const int y_first = std::min({y0, y1, y2});
    const int y_last = std::max({y0, y1, y2});
    if (y_first > clip.bottom || y_last < clip.top || right < clip.left || left > clip.right)
        return;
    int top = std::max(y_first, clip.top);
    int bottom = std::min(y_last, clip.bottom);
    if constexpr (W::covered) {
        // Only the rows from the first to the last that later triangles
        // have not covered in every column of the clip the triangle
        // reaches: its spans there would write nothing. (Looked at for
        // narrow triangles, the relief's, and those a band's edge cuts;
        // before the corners are sorted, since many are covered whole.)
        const int first_column = std::max(left, clip.left);
        const int last_column = std::min(right, clip.right);
        if (last_column - first_column < 8 && !open_rows(first_column, last_column, top, bottom))
            return;
    }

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

    if (a.y == c.y) {
        // All corners on one row: the span runs through them from left to
        // right, shaded between neighbouring corners.
        // Both spans write the middle corner's pixel, the second last; so
        // when later triangles are drawn first, so is the second span.
        std::uint8_t* row = &kit_screen[static_cast<std::size_t>(a.y) * kit_width];
        if constexpr (W::covered) {
            span<W>(row, a.y, b.x, b.c, c.x, c.c, clip);
            span<W>(row, a.y, a.x, a.c, b.x, b.c, clip);
        } else {
            span<W>(row, a.y, a.x, a.c, b.x, b.c, clip);
            span<W>(row, a.y, b.x, b.c, c.x, c.c, clip);
        }
        return;
    }

    if (left >= clip.left && right <= clip.right && right - left <= 2) {
        // The middle corner's side of the long edge; on it, both edges
        // meet only where they cross, at the corners.
        const int side = (b.x - a.x) * (c.y - a.y) - (c.x - a.x) * (b.y - a.y);
        if (top == a.y) {
            if (side >= 0)
                walk_small<span_kind::small_long_left, W>(a, b, c, bottom);
            else
                walk_small<span_kind::small_long_right, W>(a, b, c, bottom);
        } else if (side >= 0) {
            walk_lanes<span_kind::small_long_left, W>(a, b, c, top, bottom, clip);
        } else {
            walk_lanes<span_kind::small_long_right, W>(a, b, c, top, bottom, clip);
        }
    } else if (a.y > -narrow_limit && c.y < narrow_limit && left > -narrow_limit &&
               right < narrow_limit) {
        walk_lanes<span_kind::any, W>(a, b, c, top, bottom, clip);
    } else {
        walk_wide<W>(a, b, c, top, bottom, clip);
    }
}

// --- Drawing on several threads ------------------------------------------------
//
// With helpers (grv_draw_threads), a triangle is not drawn on the calling
// thread: the screen is cut into bands of whole columns, and the triangle
// waits in the ring of every band it reaches, in the order the triangles
// came. A band's ring is drawn by one thread at a time, in that order,
// clipped to the band's columns, so every pixel's last writer is the same
// triangle as when drawn one after another, and the screen is the same.
// The calling thread only files triangles; the helpers draw the rings
// while it goes on, and it waits only when a ring is full or when
// something could see or change the screen (kit_flush).
//
// A ring's triangles are handed over a few hundred at a time (`published`),
// so the lines the calling thread writes are whole before any helper reads
// them, and read long before it writes them again. Its counters count up
// for the whole run: entry n lives at n % ring_size.

// Waiting a moment for another thread; now and then giving the core away,
// since on a busy machine the thread waited for may need it.
void relax_a_little()
{
    static thread_local unsigned turns = 0;
    if (++turns % 64 == 0)
        std::this_thread::yield();
    else
        grv_relax();
}

// One waiting triangle: only the low 8 bits of a colour are ever drawn.
struct alignas(16) waiting {
    std::int16_t x0, y0, x1, y1, x2, y2;
    std::uint8_t c0, c1, c2, unused;
};
static_assert(sizeof(waiting) == 16);
waiting waiting_of(std::int16_t x0, std::int16_t y0, std::int16_t c0, std::int16_t x1,
                   std::int16_t y1, std::int16_t c1, std::int16_t x2, std::int16_t y2,
                   std::int16_t c2)
{
    return {x0,
            y0,
            x1,
            y1,
            x2,
            y2,
            static_cast<std::uint8_t>(c0),
            static_cast<std::uint8_t>(c1),
            static_cast<std::uint8_t>(c2),
            0};
}

// Bands are multiples of 64 columns wide, so that two threads never write
// one cache line of the screen.
constexpr int narrowest_band_shift = 6;
constexpr int most_bands =
    (grv_max_width + (1 << narrowest_band_shift) - 1) >> narrowest_band_shift;
constexpr std::uint32_t ring_size = 8192;
constexpr std::uint32_t hand_over = 1024;
static_assert((ring_size & (ring_size - 1)) == 0 && hand_over < ring_size);

// What the calling thread alone uses, what it hands over, and what the
// helpers write, on lines of their own, so that neither side fetches the
// other's lines back for every triangle.
struct band_filing {
    std::uint32_t filed = 0;        // entries written
    std::uint32_t handed = 0;       // `published` as last written
    std::uint32_t known_drawn = 0;  // `drawn` as last read, at most the real one
    std::uint32_t unused = 0;
};
struct alignas(64) band_handing {
    std::atomic<std::uint32_t> published{0};  // entries the helpers may draw
};
struct alignas(64) band_drawing {
    std::atomic<std::uint32_t> drawn{0};  // entries drawn, their places free
    std::atomic<bool> taken{false};       // a thread is drawing the band
};

// Groups are drawn in tiles, a band's columns and 1 << slab_shift rows, so
// that the tall triangles of a few columns are shared out too.
constexpr int slab_shift = 8;
static_assert(slab_shift >= cover_word_shift);
constexpr int most_slabs = (grv_max_height + (1 << slab_shift) - 1) >> slab_shift;
constexpr int most_tiles = most_bands * most_slabs;
struct alignas(64) tile_drawing {
    std::atomic<std::uint32_t> groups_drawn{0};  // groups drawn in the tile
    std::atomic<bool> taken{false};              // a thread is drawing the tile
};
std::array<tile_drawing, most_tiles> tile_state;
// Whole lines each, shared with nothing else.
alignas(64) std::array<band_filing, most_bands> filing;
static_assert(sizeof(filing) % 64 == 0);
std::array<band_handing, most_bands> handing;
std::array<band_drawing, most_bands> drawing;
alignas(64) std::array<std::array<waiting, ring_size>, most_bands> rings;  // written before read

// The bands: 1 << band_shift columns each, `bands` of them across the
// screen's width. Changed only while nothing waits, and published to the
// helpers with the entries.
int band_shift = narrowest_band_shift;
grv_own_line<int> bands{0};
int bands_width = 0;   // the screen size and thread count the bands were
int bands_height = 0;  // cut for
int bands_threads = 0;
int slabs = 1;               // rows of tiles
grv_own_line<int> tiles{0};  // bands * slabs
// Bands, slabs and the bands' shift in one word, for the helpers' look for
// work and their tiles, which run whether or not anything waits, so also
// while the screen is cut anew: the counts read apart could be of two cuts
// and reach past the tiles. Published last by cut_bands.
grv_own_line<std::uint32_t> shape{0};
static_assert(most_bands < 256 && most_slabs < 256);
[[nodiscard]] constexpr std::uint32_t shape_of(int band_count, int slab_count, int shift)
{
    return static_cast<std::uint32_t>(band_count) | static_cast<std::uint32_t>(slab_count) << 8 |
           static_cast<std::uint32_t>(shift) << 16;
}
[[nodiscard]] constexpr int shape_bands(std::uint32_t cut) { return static_cast<int>(cut & 0xff); }
[[nodiscard]] constexpr int shape_slabs(std::uint32_t cut)
{
    return static_cast<int>(cut >> 8 & 0xff);
}
[[nodiscard]] constexpr int shape_shift(std::uint32_t cut) { return static_cast<int>(cut >> 16); }
// Threads drawing, the calling one included; 1 draws every triangle at once.
int draw_threads = 1;
void (*wake_helpers)() = nullptr;
// Counted up whenever entries are handed over.
grv_own_line<std::uint32_t> handed{0};

// Groups (grv_group_open): a group's triangles in the order filed, and for
// each band the range of them that reaches it (the relief files a grid
// row's cells from left to right, so a band's triangles lie together).
// Groups are counted for the whole run; group n lives at n % slots.
// A place's other words lie apart from its entries, all places' together
// on a few pages, so that a group of fills and row writes, which files no
// entry, touches none of the entries' pages (the box renderer's some 200
// groups a picture would otherwise fault in a page each), and each on
// lines of its own, as each is written by the thread that fills it: on
// pairs of lines, which the processor fetches together (on 64-byte lines
// the relief took 2 per cent longer).
struct alignas(128) group_store {
    kit_group_calls common;  // first, so that kit_open_group leads back here
    std::array<std::uint16_t, most_tiles> first, end;  // tile band + slab * bands
    int filed;
    int top, bottom;  // rows reached
};
static_assert(grv_group_most <= 65535 && grv_groups_ahead < grv_group_slots);
// Whole-run numbers wrap onto the same places.
static_assert((grv_group_slots & (grv_group_slots - 1)) == 0);
static_assert(std::is_standard_layout_v<group_store>);
std::array<group_store, grv_group_slots> groups;
// Written before read. Each place starts a page (grv_group_most entries
// are whole pages), so that a place touches no page more than its entries
// need: a relief's grid row of 1,278 triangles fills five.
static_assert(grv_group_most * sizeof(waiting) % 4096 == 0);
alignas(4096) std::array<std::array<waiting, grv_group_most>, grv_group_slots> group_entries;
// Groups handed over, for the whole run; the drawing thread alone writes it.
grv_own_line<std::uint32_t> groups_handed{0};
// Groups the tiles may draw, for the whole run: those handed over up to
// the last time something had to see the screen or the groups' places ran
// short. A tile draws such a batch from its last triangle to its first
// (covered_writes), so that what later triangles cover is never drawn;
// the drawing thread alone writes it.
grv_own_line<std::uint32_t> batch_end{0};
// For each slab of tiles, 1 + the whole-run number of the last group
// handed over that reached its rows; the drawing thread alone writes it.
alignas(64) std::array<std::atomic<std::uint32_t>, most_slabs> slab_reached{};
// A tile with nothing to draw passes its empty groups when this many wait.
constexpr std::uint32_t groups_passed_idle = (grv_group_slots - grv_groups_ahead) / 2;
// The whole-run number of the current numbering's group 0.
std::uint32_t groups_base = 0;
// The drawing thread's lower bound of the groups every tile has drawn.
std::uint32_t tiles_known_drawn = 0;
// Which kind waits, so that a triangle of the other kind is filed only
// once they are drawn and the order stays.
bool rings_waiting = false;
bool groups_waiting = false;

// The places' pages, faulted in by the helpers as they look for work, the
// first time triangles are filed in groups (and again for a wider screen):
// a relief's places take some 1,300 pages, and faulted in as they were
// filed and handed over they made a process's first relief 2.5 ms rather
// than 2.05. A fault costs about a microsecond here, and faults on several
// threads at once scale to about four times one: chunks of 32 places, so
// that at most eight helpers fault at once. Each place as far as one
// triangle a column of the screen, as the relief files a grid row; any
// further entries are faulted in as they are written. The kernel only
// fills in page tables and writes nothing, so places open meanwhile keep
// what is filed in them.
#if KIT_POPULATE_PLACES
grv_own_line<int> places_width{0};  // entries a place is faulted in for
grv_own_line<int> places_next{-1};  // the next chunk of places; -1: none
constexpr int places_a_chunk = 32;
#endif

// The filing thread, for a triangle in a group.
void ask_for_places()
{
#if KIT_POPULATE_PLACES
    int width = places_width.load(std::memory_order_relaxed);
    if (width >= kit_width)
        return;
    if (places_width.compare_exchange_strong(width, kit_width, std::memory_order_relaxed))
        places_next.store(0, std::memory_order_release);
#endif
}

// A helper looking for work: true once it has faulted in a chunk of places.
bool fault_in_places()
{
#if KIT_POPULATE_PLACES
    const int next = places_next.load(std::memory_order_acquire);
    if (next < 0 || next * places_a_chunk >= grv_group_slots)
        return false;
    const int chunk = places_next.fetch_add(1, std::memory_order_acquire);
    if (chunk * places_a_chunk >= grv_group_slots)
        return false;
    const auto bytes =
        static_cast<std::size_t>(places_width.load(std::memory_order_relaxed)) * sizeof(waiting);
    // Kernels before 5.14 know no such advice; the pages are then faulted
    // in as they are written, as without it.
    for (int place = chunk * places_a_chunk; place < (chunk + 1) * places_a_chunk; ++place)
        madvise(group_entries[static_cast<std::size_t>(place)].data(), bytes, MADV_POPULATE_WRITE);
    return true;
#else
    return false;
#endif
}

// Cuts the screen into about two bands a thread, so that a thread that
// finds its band taken finds another.
void cut_bands()
{
    if (bands_width == kit_width && bands_height == kit_height && bands_threads == draw_threads)
        return;
    int shift = narrowest_band_shift;
    while (shift < 16 && (kit_width >> shift) > 2 * draw_threads)
        ++shift;
    // No group waits: every tile starts level with those handed over, also
    // those past the last cut's tiles, which passed over none of the groups
    // handed over since. Before the new cut is published, so that a helper
    // that finds the new cut finds no group of the last one left to draw.
    tiles_known_drawn = groups_handed.load(std::memory_order_relaxed);
    for (auto& d : tile_state)
        d.groups_drawn.store(tiles_known_drawn, std::memory_order_relaxed);
    band_shift = shift;
    bands.store(std::max((kit_width + (1 << shift) - 1) >> shift, 1), std::memory_order_relaxed);
    slabs = std::max((kit_height + (1 << slab_shift) - 1) >> slab_shift, 1);
    tiles.store(bands.load(std::memory_order_relaxed) * slabs, std::memory_order_relaxed);
    shape.store(shape_of(bands.load(std::memory_order_relaxed), slabs, shift),
                std::memory_order_release);
    bands_width = kit_width;
    bands_height = kit_height;
    bands_threads = draw_threads;
}

// Whether a tile of slab `slab`, which has drawn `drawn` of the `handed`
// groups, has anything to draw: a group after those reached its rows, or
// it has fallen so far behind that its empty groups had better be passed
// now than by the drawing thread when the groups' places run short.
[[nodiscard]] bool tile_has_work(int slab, std::uint32_t drawn, std::uint32_t handed)
{
    const std::uint32_t last =
        slab_reached[static_cast<std::size_t>(slab)].load(std::memory_order_relaxed);
    return static_cast<std::int32_t>(last - drawn) > 0 || handed - drawn > groups_passed_idle;
}

// Draws the groups let go in tile `tile` (up to batch_end), if no other
// thread is drawing it; true when anything was drawn. With `slab`, the
// tile's slab, only if it has anything to draw (tile_has_work); with -1 all
// the same, passing its empty groups. Either way what is drawn at once is
// drawn from its last triangle to its first, each pixel only by the last
// triangle in order that reaches it: this only says when.
bool draw_tile(int tile, int slab)
{
    tile_drawing& d = tile_state[static_cast<std::size_t>(tile)];
    bool any = false;
    for (;;) {
        const std::uint32_t handed_now = batch_end.load(std::memory_order_seq_cst);
        const std::uint32_t drawn_now = d.groups_drawn.load(std::memory_order_relaxed);
        if (handed_now == drawn_now || (slab >= 0 && !tile_has_work(slab, drawn_now, handed_now)) ||
            d.taken.load(std::memory_order_seq_cst) ||
            d.taken.exchange(true, std::memory_order_seq_cst))
            return any;
        for (;;) {
            // The groups let go first, then the cut, then what the tile drew:
            // groups let go after a new cut come with that cut, and a tile
            // of a new cut, or of a numbering moved on, is level with the
            // groups let go before it (cut_bands, grv_groups_start).
            const std::uint32_t to = batch_end.load(std::memory_order_acquire);
            const std::uint32_t cut = shape.load(std::memory_order_acquire);
            const std::uint32_t from = d.groups_drawn.load(std::memory_order_acquire);
            if (static_cast<std::int32_t>(to - from) <= 0)
                break;
            // Groups are waiting, so the tiles are as they were cut for them;
            // a tile past them is of an earlier cut, which a helper looked at
            // before the screen was cut anew, and no group reaches it.
            const int count = shape_bands(cut);
            if (tile >= count * shape_slabs(cut)) {
                d.groups_drawn.store(to, std::memory_order_release);
                continue;
            }
            const int shift = shape_shift(cut);
            const int band = tile % count;
            const int slab = tile / count;
            const columns clip{band << shift, std::min(((band + 1) << shift) - 1, kit_width - 1),
                               slab << slab_shift,
                               std::min(((slab + 1) << slab_shift) - 1, kit_height - 1)};
            const auto t = static_cast<std::size_t>(tile);
            // Nothing of the batch is covered yet.
            for (int y = clip.top; y <= clip.bottom; y += 64)
                std::fill(&cover_word(clip.left, y), &cover_word(clip.right, y) + 1,
                          std::uint64_t{0});
            for (std::uint32_t n = to; n != from;) {
                --n;
                const group_store& g = groups[n % grv_group_slots];
                const auto& entries = group_entries[n % grv_group_slots];
                // The group drawn next comes from memory: its entries were
                // written around the caches.
                if (n != from) {
                    const group_store& next = groups[(n - 1) % grv_group_slots];
                    const auto& next_entries = group_entries[(n - 1) % grv_group_slots];
                    const auto* line = reinterpret_cast<const char*>(&next_entries[next.first[t]]);
                    const auto* end = reinterpret_cast<const char*>(&next_entries[next.end[t]]);
                    for (; line < end; line += 64)
                        __builtin_prefetch(line);
                }
                for (int i = g.end[t]; i > g.first[t];) {
                    --i;
                    const waiting& w = entries[static_cast<std::size_t>(i)];
                    draw_triangle<covered_writes>(w.x0, w.y0, w.c0, w.x1, w.y1, w.c1, w.x2, w.y2,
                                                  w.c2, clip);
                }
            }
            d.groups_drawn.store(to, std::memory_order_release);
            any = true;
        }
        d.taken.store(false, std::memory_order_seq_cst);
    }
}

// Draws what is handed over in band `band`, if no other thread is drawing
// it; true when anything was drawn.
bool draw_band(int band)
{
    const band_handing& h = handing[static_cast<std::size_t>(band)];
    band_drawing& d = drawing[static_cast<std::size_t>(band)];
    bool any = false;
    for (;;) {
        if (h.published.load(std::memory_order_seq_cst) ==
                d.drawn.load(std::memory_order_relaxed) ||
            d.taken.load(std::memory_order_seq_cst) ||
            d.taken.exchange(true, std::memory_order_seq_cst))
            return any;
        for (;;) {
            const std::uint32_t from = d.drawn.load(std::memory_order_relaxed);
            const std::uint32_t to = h.published.load(std::memory_order_acquire);
            if (to == from)
                break;
            // Entries are waiting, so the bands are as they were cut for them.
            const columns clip{band << band_shift,
                               std::min(((band + 1) << band_shift) - 1, kit_width - 1), 0,
                               kit_height - 1};
            const waiting* ring = rings[static_cast<std::size_t>(band)].data();
            for (std::uint32_t n = from; n != to; ++n) {
                const waiting& t = ring[n % ring_size];
                draw_triangle<direct_writes>(t.x0, t.y0, t.c0, t.x1, t.y1, t.c1, t.x2, t.y2, t.c2,
                                             clip);
            }
            d.drawn.store(to, std::memory_order_release);
            any = true;
        }
        // Let go, then look again: entries handed over while the band was
        // taken may have been passed over by every other thread.
        d.taken.store(false, std::memory_order_seq_cst);
    }
}

// Writes a waiting triangle, a ring's entry or a group's. On x86 it goes
// around the caches: its line was last read by another thread, and taking
// it back for an ordinary write would wait on that thread's cache for
// every few triangles. (ThreadSanitizer sees ordinary writes, so it is
// given them.)
inline void write_waiting(waiting* place, const waiting& t)
{
#if KIT_STREAM_RINGS
    _mm_stream_si128(reinterpret_cast<__m128i*>(place),
                     _mm_setr_epi16(t.x0, t.y0, t.x1, t.y1, t.x2, t.y2,
                                    static_cast<std::int16_t>(t.c0 | (t.c1 << 8)),
                                    static_cast<std::int16_t>(t.c2)));
#else
    *place = t;
#endif
}
inline void write_entry(int band, std::uint32_t n, const waiting& t)
{
    write_waiting(&rings[static_cast<std::size_t>(band)][n % ring_size], t);
}

// Makes band `band`'s entries filed so far the helpers' to draw; false
// when there were none.
bool hand_over_band(int band)
{
    band_filing& f = filing[static_cast<std::size_t>(band)];
    if (f.handed == f.filed)
        return false;
#if KIT_STREAM_RINGS
    // Streamed writes are ordered only by a fence.
    _mm_sfence();
#endif
    f.handed = f.filed;
    handing[static_cast<std::size_t>(band)].published.store(f.filed, std::memory_order_release);
    return true;
}

void tell_helpers()
{
    handed.store(handed.load(std::memory_order_relaxed) + 1, std::memory_order_seq_cst);
    wake_helpers();
}

// Waits, drawing meanwhile, until band `band`'s ring has room for one more.
void make_room(int band)
{
    band_filing& f = filing[static_cast<std::size_t>(band)];
    const band_drawing& d = drawing[static_cast<std::size_t>(band)];
    if (hand_over_band(band))
        tell_helpers();
    for (;;) {
        f.known_drawn = d.drawn.load(std::memory_order_acquire);
        if (f.filed - f.known_drawn < ring_size)
            return;
        // Any band: with few threads the one wanted is often being drawn.
        if (!grv_help_draw(band))
            relax_a_little();
    }
}

inline void file(int band, const waiting& t)
{
    band_filing& f = filing[static_cast<std::size_t>(band)];
    if (f.filed - f.known_drawn == ring_size)
        make_room(band);
    write_entry(band, f.filed, t);
    ++f.filed;
    if (f.filed - f.handed >= hand_over) {
        hand_over_band(band);
        tell_helpers();
    }
}

}  // namespace

bool kit_triangles_waiting = false;

void grv_draw_threads(int threads, void (*wake)())
{
    kit_flush();
    draw_threads = wake == nullptr ? 1 : std::max(threads, 1);
    wake_helpers = wake;
}

std::uint32_t grv_draw_handed() { return handed.load(std::memory_order_seq_cst); }

bool grv_help_draw(int first)
{
    if (fault_in_places())
        return true;
    // The bands and tiles are walked without a division: this runs at
    // every look for work.
    const std::uint32_t cut = shape.load(std::memory_order_relaxed);
    const int count = shape_bands(cut);
    if (count <= 0)
        return false;
    const int first_band = first % count;
    for (int i = 0, band = first_band; i < count; ++i) {
        if (draw_band(band))
            return true;
        if (++band == count)
            band = 0;
    }
    // Threads start spread over the tiles, so that they do not all meet at
    // the first, and over every slab: the lower ones hold the sunk parts of
    // earlier groups, which the groups' places wait for. (Starting where
    // the last groups begin left those behind and was slower.)
    const int tile_count = count * shape_slabs(cut);
    int slab = first % std::max(tile_count / count, 1);
    int band = first * 7 % count;
    for (int i = 0; i < tile_count; ++i) {
        if (draw_tile(slab * count + band, slab))
            return true;
        if (++band == count) {
            band = 0;
            if (++slab * count >= tile_count)
                slab = 0;
        }
    }
    return false;
}

void kit_draw_waiting()
{
    const int count = bands.load(std::memory_order_relaxed);
    bool any = false;
    for (int band = 0; band < count; ++band)
        any = hand_over_band(band) || any;
    if (any)
        tell_helpers();
    // Drawing alongside the helpers until every band is drawn; the loads
    // of `drawn` make the helpers' pixels this thread's.
    for (int band = 0; band < count;) {
        band_filing& f = filing[static_cast<std::size_t>(band)];
        f.known_drawn =
            drawing[static_cast<std::size_t>(band)].drawn.load(std::memory_order_acquire);
        if (f.known_drawn == f.filed) {
            ++band;
            continue;
        }
        if (!grv_help_draw(band))
            relax_a_little();
    }
    const std::uint32_t all = groups_handed.load(std::memory_order_relaxed);
    if (batch_end.load(std::memory_order_relaxed) != all) {
        batch_end.store(all, std::memory_order_release);
        tell_helpers();
    }
    const int tile_count = tiles.load(std::memory_order_relaxed);
    for (int tile = 0; tile < tile_count;) {
        if (tile_state[static_cast<std::size_t>(tile)].groups_drawn.load(
                std::memory_order_acquire) == all) {
            ++tile;
            continue;
        }
        if (!draw_tile(tile, -1) && !grv_help_draw(tile))
            relax_a_little();
    }
    kit_triangles_waiting = false;
    rings_waiting = false;
    groups_waiting = false;
}

void grv_groups_start()
{
    kit_flush();
    cut_bands();
    // Nothing waits: the numbering starts again at the first place, so that
    // every drawing uses the same places and touches no new pages. The tiles
    // are moved on first, so that a helper that looks meanwhile never finds
    // more groups let go than it has drawn (draw_tile).
    const std::uint32_t now = groups_handed.load(std::memory_order_relaxed);
    const std::uint32_t next = (now + grv_group_slots - 1) & ~std::uint32_t{grv_group_slots - 1};
    if (next != now) {
        for (auto& d : tile_state)
            d.groups_drawn.store(next, std::memory_order_seq_cst);
        groups_handed.store(next, std::memory_order_relaxed);
        batch_end.store(next, std::memory_order_seq_cst);
        tiles_known_drawn = next;
    }
    groups_base = next;
}

void grv_group_open(int group)
{
    const std::uint32_t n = groups_base + static_cast<std::uint32_t>(group);
    group_store& g = groups[n % grv_group_slots];
    g.common.canvas = kit_canvas_of(static_cast<int>(n % grv_group_canvases));
    kit_group_start(g.common);
    g.filed = 0;
    g.top = kit_height;
    g.bottom = -1;
    g.first.fill(0);
    g.end.fill(0);
    kit_open_group = &g.common;
}

void grv_group_close()
{
#if KIT_STREAM_RINGS
    // The group's streamed entries are ordered before whatever this thread
    // writes next (the mark that its grid row is done) only by a fence.
    _mm_sfence();
#endif
    kit_open_group = nullptr;
}

void grv_group_pass(int group)
{
    const std::uint32_t n = groups_base + static_cast<std::uint32_t>(group);
    group_store& g = groups[n % grv_group_slots];
    const bool plain = g.common.plain;
    kit_group_start(g.common);
    g.filed = 0;
    g.first.fill(0);
    g.end.fill(0);
    // A group of triangles keeps its place in their order, empty.
    if (!plain)
        grv_group_draw(group);
}

void grv_group_draw(int group)
{
    const std::uint32_t n = groups_base + static_cast<std::uint32_t>(group);
    const group_store& g = groups[n % grv_group_slots];
    if (g.common.plain) {
        // Fills and row writes: drawn here and now from the group's canvas,
        // after whatever waits, and not numbered among the triangles'
        // groups, which the helpers draw in tiles.
        kit_flush();
        kit_group_handed(g.common);
        return;
    }
    if (rings_waiting)
        kit_draw_waiting();
    kit_group_handed(g.common);
    if (g.filed != 0) {
        kit_touch(g.top, g.bottom);
        for (int slab = g.top >> slab_shift; slab <= g.bottom >> slab_shift; ++slab)
            slab_reached[static_cast<std::size_t>(slab)].store(n + 1, std::memory_order_relaxed);
    }
    // An empty group too takes its place in the order, and the places'
    // reuse below waits for it like any other.
    groups_handed.store(n + 1, std::memory_order_release);
    kit_triangles_waiting = true;
    groups_waiting = true;
    if (draw_threads <= 1) {
        kit_draw_waiting();
        return;
    }
    // The groups opened from now on take the places of groups drawn by
    // then: each band is kept within grv_group_slots - grv_groups_ahead
    // groups of the one handed over, drawing meanwhile. So the tiles are
    // let go a batch once two thirds of those places wait, and draw it
    // while the next batch is filed.
    constexpr std::uint32_t lag = grv_group_slots - grv_groups_ahead - 1;
    constexpr std::uint32_t batch_groups = lag * 2 / 3;
    if (n + 1 - batch_end.load(std::memory_order_relaxed) >= batch_groups) {
        batch_end.store(n + 1, std::memory_order_release);
        tell_helpers();
    }
    // The tiles are looked at only when the fewest groups a tile had drawn
    // when last looked at are too few: most groups need no look at all.
    if (n + 1 - tiles_known_drawn <= lag)
        return;
    const int tile_count = tiles.load(std::memory_order_relaxed);
    std::uint32_t fewest = n + 1;
    for (int tile = 0; tile < tile_count;) {
        const std::uint32_t drawn =
            tile_state[static_cast<std::size_t>(tile)].groups_drawn.load(std::memory_order_acquire);
        if (n + 1 - drawn <= lag) {
            if (drawn - tiles_known_drawn < fewest - tiles_known_drawn)
                fewest = drawn;
            ++tile;
            continue;
        }
        if (!draw_tile(tile, -1) && !grv_help_draw(tile))
            relax_a_little();
    }
    tiles_known_drawn = fewest;
}

void grv_shaded_triangle(std::int16_t x0, std::int16_t y0, std::int16_t c0, std::int16_t x1,
                         std::int16_t y1, std::int16_t c1, std::int16_t x2, std::int16_t y2,
                         std::int16_t c2)
{
    // The common part leads: the two are one address.
    group_store* const g = reinterpret_cast<group_store*>(kit_open_group);
    if (g == nullptr)
        kit_count(&grv_call_counts::shaded_triangle);
    else
        kit_group_triangle(g->common);
    const int y_min = std::min({y0, y1, y2});
    const int y_max = std::max({y0, y1, y2});
    if (y_min >= kit_height || y_max < 0)
        return;
    const int x_min = std::min({x0, x1, x2});
    const int x_max = std::max({x0, x1, x2});
    if (x_max < 0 || x_min >= kit_width)
        return;
    if (g != nullptr) {
        ask_for_places();
        // Marked and drawn when the group is handed over.
        if (g->filed == grv_group_most)
            std::abort();
        const auto i = static_cast<std::uint16_t>(g->filed++);
        write_waiting(&group_entries[static_cast<std::size_t>(g - groups.data())][i],
                      waiting_of(x0, y0, c0, x1, y1, c1, x2, y2, c2));
        g->top = std::min(g->top, std::max(y_min, 0));
        g->bottom = std::max(g->bottom, std::min(y_max, kit_height - 1));
        const int count = bands.load(std::memory_order_relaxed);
        const int first = std::max(x_min, 0) >> band_shift;
        const int last = std::min(x_max, kit_width - 1) >> band_shift;
        const int top = std::max(y_min, 0) >> slab_shift;
        const int bottom = std::min(y_max, kit_height - 1) >> slab_shift;
        for (int slab = top; slab <= bottom; ++slab) {
            for (int band = first; band <= last; ++band) {
                const auto t = static_cast<std::size_t>(slab * count + band);
                if (g->end[t] == 0)
                    g->first[t] = i;
                g->end[t] = static_cast<std::uint16_t>(i + 1);
            }
        }
        return;
    }
    // Marked now, so that the window's next frame takes these rows; they
    // are drawn before it copies them.
    kit_touch(std::max(y_min, 0), std::min(y_max, kit_height - 1));
    if (draw_threads <= 1) {
        draw_triangle<direct_writes>(x0, y0, c0, x1, y1, c1, x2, y2, c2,
                                     {0, kit_width - 1, 0, kit_height - 1});
        return;
    }
    if (groups_waiting)
        kit_draw_waiting();
    if (!kit_triangles_waiting) {
        cut_bands();
        kit_triangles_waiting = true;
    }
    rings_waiting = true;
    const waiting t = waiting_of(x0, y0, c0, x1, y1, c1, x2, y2, c2);
    const int first = std::max(x_min, 0) >> band_shift;
    const int last = std::min(x_max, kit_width - 1) >> band_shift;
    for (int band = first; band <= last; ++band)
        file(band, t);
}
