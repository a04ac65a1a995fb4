// The engine of the batch evaluator, for every vector path: the same
// arithmetic as point() (point_formula.h), operation for operation, carried
// out in 2 or 4 lanes of doubles at once; IEEE doubles give the same
// rounding in a vector lane as in a scalar register, so every result equals
// point()'s bit for bit.
//
// What makes it fast, all exact:
// - several vectors are stepped together, so the multiplies and adds of one
//   hide the latency of the others';
// - in the escape-count style every pixel first takes a few steps with its
//   neighbours, a vector group at a time, and most get their result there;
//   only those still inside the escape radius go on to lanes of their own,
//   and a lane that finishes takes the next of them at once, so lanes
//   rarely idle;
// - a run of several rows maps each column to its point once;
// - the escape test is looked at once every `block` steps, on the block's
//   largest modulus or its last step (see ring_bound), and for a lane that
//   escaped inside the block
//   the step of its first failed test is found afterwards among the moduli
//   that the block stored, the lane's later steps discarded;
// - points well inside the main cardioid or the period-2 bulb are never
//   iterated in the escape-count style: they do not escape, so their result
//   is 0.
//
// Written only with the compiler's vector types (GCC and clang agree on
// them): lane-wise arithmetic, compares that give all ones or all zeros per
// lane, __builtin_convertvector and __builtin_bit_cast. The one thing a path
// brings of its own is B::bits, the lanes of a compare result as the bits
// of a number. Every function here is inlined into the path that uses it,
// so each path is compiled for its own instruction set.
#pragma once

// Every vector helper here is inlined into the path that uses it, so the
// note that a 4-lane vector argument has a different calling convention
// with and without AVX concerns no call that is ever made.
#pragma GCC diagnostic ignored "-Wpsabi"

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "point_formula.h"
#include "velmo.h"

namespace point_lanes {

using v2d = double __attribute__((vector_size(16)));
using v4d = double __attribute__((vector_size(32)));
// The results of a vector's lanes, as 16-bit values.
using v2s = std::int16_t __attribute__((vector_size(4)));
using v4s = std::int16_t __attribute__((vector_size(8)));

// --- The pixels of one batch ------------------------------------------------

// Runs map columns through a table filled once per batch, so the rows of a
// batch share one quotient per column. A row of the widest screen is one
// run; a poster's longer rows go in pieces.
constexpr int max_run = grv_max_width;

struct batch_job {
    const std::int16_t* cols;  // null: first_col + i * col_step
    const std::int16_t* rows;  // null: runs of per_row pixels, one per row
    std::int16_t first_col, col_step, row, row_step;
    // A poster's row (wide): columns first_wide + i on row row_wide, numbers
    // beyond 16 bits, in place of first_col, col_step and row.
    bool wide;
    int first_wide, row_wide;
    int per_row;  // runs: pixels of each row, at most max_run
    int count;
    int next;  // the first pixel not yet mapped
    double top_x, top_y, bot_x, bot_y;
    double width, height;  // bot_x - top_x and bot_y - top_y
    double x_max, y_max;
    std::int16_t* results;
    alignas(64) double col_x[max_run + 4];  // runs: the point of each column
};

template <typename V>
[[gnu::always_inline]] inline V load(const double* from)
{
    V v;
    __builtin_memcpy(&v, from, sizeof(V));
    return v;
}

template <typename V>
[[gnu::always_inline]] inline void store(double* to, const V& v)
{
    __builtin_memcpy(to, &v, sizeof(V));
}

// Pixels are mapped to points a chunk at a time, in vectors.
constexpr int chunk = 256;

// Maps the next pixels of the job (at most `chunk`) to points px, py with
// point()'s arithmetic: difference, product, quotient, sum. Returns how many;
// the arrays are padded with 0 to a whole vector.
template <typename V, int L>
[[gnu::always_inline]] inline int map_chunk(batch_job& job, double* px, double* py)
{
    const int first = job.next;
    const int here = job.count - first < chunk ? job.count - first : chunk;
    job.next += here;
    if (job.cols != nullptr) {
        for (int i = 0; i < here; ++i)
            px[i] = job.cols[first + i];
        for (int i = 0; i < here; ++i)
            py[i] = job.rows[first + i];
        for (int i = here; i % L != 0; ++i) {
            px[i] = 0.0;
            py[i] = 0.0;
        }
        const V top_x = splat<V>(job.top_x);
        const V width = splat<V>(job.width);
        const V x_max = splat<V>(job.x_max);
        for (int i = 0; i < here; i += L) {
            store(px + i, map_x(load<V>(px + i), top_x, width, x_max));
        }
        const V bot_y = splat<V>(job.bot_y);
        const V height = splat<V>(job.height);
        const V y_max = splat<V>(job.y_max);
        for (int i = 0; i < here; i += L) {
            store(py + i, map_y(load<V>(py + i), bot_y, height, y_max));
        }
        return here;
    }
    // Runs: the columns' points from the table, one point per row.
    int r = first / job.per_row;
    int c = first - r * job.per_row;
    int i = 0;
    while (i < here) {
        const double row = job.wide ? static_cast<double>(job.row_wide)
                                    : static_cast<std::int16_t>(job.row + r * job.row_step);
        const double y = map_y<double>(row, job.bot_y, job.height, job.y_max);
        const int take = job.per_row - c < here - i ? job.per_row - c : here - i;
        for (int k = 0; k < take; ++k) {
            px[i + k] = job.col_x[c + k];
            py[i + k] = y;
        }
        i += take;
        c = 0;
        ++r;
    }
    for (int k = here; k % L != 0; ++k) {
        px[k] = 0.0;
        py[k] = 0.0;
    }
    return here;
}

// Fills the column table of a run with point()'s arithmetic: difference,
// product, quotient, sum.
template <typename V, int L>
[[gnu::always_inline]] inline void map_columns(batch_job& job)
{
    if (job.cols != nullptr)
        return;
    for (int i = 0; i < job.per_row; ++i) {
        job.col_x[i] = job.wide ? static_cast<double>(job.first_wide + i)
                                : static_cast<std::int16_t>(job.first_col + i * job.col_step);
    }
    for (int i = job.per_row; i % L != 0; ++i)
        job.col_x[i] = 0.0;
    const V top_x = splat<V>(job.top_x);
    const V width = splat<V>(job.width);
    const V x_max = splat<V>(job.x_max);
    for (int i = 0; i < job.per_row; i += L) {
        store(job.col_x + i, map_x(load<V>(job.col_x + i), top_x, width, x_max));
    }
}

// --- Escape count -------------------------------------------------------------

// `block`, a template argument below, is the number of steps between two
// looks at the escape test. The limit, iteration_limit, is read at run time
// and need not be a whole number of blocks: the block in which a lane
// reaches it is always settled (blocks_until rounds up), the lane's count
// is capped at the limit there, and the steps it took past the limit in
// that block are discarded, as point() never takes them.
static_assert(iteration_limit_max <= 1 << 24);  // step counts are exact in doubles

// Strictly inside the main cardioid or the period-2 bulb, with a margin far
// wider than the rounding of these few operations: such points never
// escape. Near the boundary the margin hands them to the ordinary loop.
// NaN and infinite points fail both tests.
//
// The margin holds for any limit, not only for a few hundred steps. For c
// inside the cardioid, z* = (1 - sqrt(1 - 4c)) / 2 is an attracting fixed
// point with multiplier lambda = 2z*, |lambda| < 1, and f maps the disk
// |z - z*| < r, r = (1 - |lambda|) / 2, into itself, shrinking distances to
// z* by (1 + |lambda|) / 2 (|f(z) - z*| = |z - z*| |z + z*|). A step's
// rounding, about 1e-16, is far less than the (1 - |lambda|) r / 2 the disk
// has to spare once 1 - |lambda| is above about 1e-7: the rounded orbit,
// once in the disk, never leaves it, for any number of steps (the bulb's
// 2-cycle likewise). Closer to the boundary (the test lets 1 - |lambda| get
// down to about 1e-9, at the neck c = -0.75) the orbit takes longer than
// the largest limit to get near z*, and meanwhile is drawn in along the
// parabolic petals, at distances like 1/sqrt(steps), at least 1e-4 within
// 2^24 steps, far beyond rounding. The test
// "shortcut_points_never_escape_at_the_largest_limit" iterates the plain
// loop to the largest limit at the points nearest the boundary that pass,
// on rays from the neck to the cusp.
constexpr double inside_margin = 1e-9;

// A path may look at a lane's test once a block, on its last step: for every c
// iterated in lanes, once a test fails every later one fails too, so the
// last says whether all passed, and the stored moduli then give the first
// failure. Why: with |c|^2 < ring_bound (|c| < 1.975), an orbit with
// |z| >= 2 has |z'| >= |z|^2 - |c| >= 2.025 and from there grows by more
// than 0.1 a step, margins far beyond the rounding of a step, until it
// overflows to infinity or NaN, which fail the test for good. Pixels with
// c nearer to radius 2 are left to point()'s loop.
constexpr double ring_bound = 3.9;

// The lanes of one escape-count run, and the queue of mapped pixels that
// still need iterating. A lane holds orbit z, point c, the step count of the
// run at which it took its pixel, and the pixel (-1 for an idle lane, which
// iterates z = 0 under c = 0 and never reaches the limit).
constexpr double idle_start = 1e300;

template <int N>
struct escape_state {
    alignas(64) double zx[N];
    alignas(64) double zy[N];
    alignas(64) double cx[N];
    alignas(64) double cy[N];
    alignas(64) double start[N];
    // The value of z saved for the periodicity check, and the lane's count
    // at which it is next saved (see cycle_check).
    alignas(64) double saved_x[N];
    alignas(64) double saved_y[N];
    alignas(64) double save_at[N];
    int pixel[N];
    int busy;      // lanes with a pixel
    double steps;  // steps of the run so far
    // The queue: c, the orbit after the first pre_steps steps, the pixel.
    alignas(64) double qx[chunk + N];
    alignas(64) double qy[chunk + N];
    alignas(64) double qzx[chunk];
    alignas(64) double qzy[chunk];
    int qi[chunk];
    int queued, taken;
};

// Every pixel of a chunk first takes this many steps with the others of the
// chunk, lanes not refilled: most pixels that are iterated at all escape
// within them, and get their result a whole vector group at a time. A whole
// number of blocks on every path.
constexpr int pre_steps = 8;

// For vector j of the lanes: how many of the first `steps` stored moduli
// each lane passed (below 4) before its first failed test.
template <typename V, int L, int steps, int N>
[[gnu::always_inline]] inline V steps_passed(const double (*moduli)[N], int j)
{
    using M = decltype(V{} < V{});
    const M one = __builtin_bit_cast(M, splat<V>(1.0));
    M alive = ~M{};
    V count{};
#pragma GCC unroll 16
    for (int step = 0; step < steps; ++step) {
        alive &= inside_radius(load<V>(moduli[step] + j * L));
        count += __builtin_bit_cast(V, alive & one);
    }
    return count;
}

// The pixels of a chunk go through two phases, a group of NV vectors at a
// time: the first steps every pixel of the group pre_steps steps and gives
// each its result, the second queues those that go on.
template <int L>
constexpr int group_vectors = L == 2 ? 6 : 4;

// The first phase, for the group at i of the chunk (mapped to qx, qy, its
// pixels numbered from `first`, `here` of them): every pixel gets its result,
// the steps before its first failed test (1 for a c that fails at once,
// |c|^2 >= 4 or not finite, as point() finds after its first step since
// z1 = c), or 0 inside the cardioid or bulb. Returns the lanes that passed
// every test so far, whose orbit is left in ex, ey; their result is
// overwritten when they are settled.
template <typename B, typename V, int L>
[[gnu::always_inline]] inline std::uint32_t pre_step_group(batch_job& job, const double* qx,
                                                           const double* qy, int first, int i,
                                                           int here, double* ex, double* ey)
{
    constexpr int NV = group_vectors<L>;
    constexpr int N = L * NV;
    using M = decltype(V{} < V{});
    using S = std::conditional_t<L == 2, v2s, v4s>;
    using I = std::conditional_t<L == 2, std::int32_t __attribute__((vector_size(8))),
                                 std::int32_t __attribute__((vector_size(16)))>;
    const V quarter = splat<V>(0.25);
    const V one_v = splat<V>(1.0);
    const V cardioid_bound = splat<V>(inside_margin);
    const V bulb_bound = splat<V>(0.0625 - inside_margin);
    const V pre = splat<V>(pre_steps);
    const V ring = splat<V>(ring_bound);
    // Inside the cardioid or bulb: 0 without a step; a c that fails the test
    // at once: 1. A group wholly decided so is common (wide areas inside or
    // far out; the padding past the chunk's end, at c = 0, is inside), so it
    // skips the steps.
    M inside[NV];
    M near_ring[NV];
    M all_decided = ~M{};
    alignas(64) double decided_value[N];
#pragma GCC unroll 16
    for (int j = 0; j < NV; ++j) {
        const V x = load<V>(qx + i + j * L);
        const V y = load<V>(qy + i + j * L);
        const V yy = y * y;
        const V xq = x - quarter;
        const V q = xq * xq + yy;
        const V xb = x + one_v;
        inside[j] = (q * (q + xq) < quarter * yy - cardioid_bound) | (xb * xb + yy < bulb_bound);
        const V m = modulus(x * x, yy);
        const M below = inside_radius(m);
        // Only a path that looks at the last test alone needs it.
        near_ring[j] = B::test_last_only ? ~(m < ring) : M{};
        all_decided &= inside[j] | ~below;
        store(decided_value + j * L, inside[j] ? V{} : one_v);
    }
    if (B::bits(all_decided) == (std::uint32_t{1} << L) - 1) {
        const int lanes = here - i < N ? here - i : N;
        for (int k = 0; k < lanes; ++k)
            job.results[first + i + k] = static_cast<std::int16_t>(decided_value[k]);
        return 0;
    }
    alignas(64) double moduli[pre_steps][N];
    V zx[NV];
    V zy[NV];
#pragma GCC unroll 16
    for (int j = 0; j < NV; ++j) {
        zx[j] = V{};
        zy[j] = V{};
    }
#pragma GCC unroll 16
    for (int step = 0; step < pre_steps; ++step) {
#pragma GCC unroll 16
        for (int j = 0; j < NV; ++j) {
            const V xx = zx[j] * zx[j];
            const V yy = zy[j] * zy[j];
            store(moduli[step] + j * L, modulus(xx, yy));
            orbit_step(zx[j], zy[j], xx, yy, load<V>(qx + i + j * L), load<V>(qy + i + j * L));
        }
    }
    std::uint32_t stays = 0;
    std::uint32_t ring_stays = 0;
#pragma GCC unroll 16
    for (int j = 0; j < NV; ++j) {
        const V count = steps_passed<V, L, pre_steps, N>(moduli, j);
        // At most pre_steps, below every limit: the count is its own
        // colour.
        const V value = inside[j] ? V{} : count;
        const S result = __builtin_convertvector(__builtin_convertvector(value, I), S);
        const int at = i + j * L;
        if (here - at >= L) {
            __builtin_memcpy(job.results + first + at, &result, sizeof result);
        } else {
            for (int k = 0; k < here - at; ++k)
                job.results[first + at + k] = result[k];
        }
        const M going_on = (count == pre) & ~inside[j];
        stays |= B::bits(going_on & ~near_ring[j]) << (j * L);
        ring_stays |= B::bits(going_on & near_ring[j]) << (j * L);
        store(ex + j * L, zx[j]);
        store(ey + j * L, zy[j]);
    }
    // Lanes past the chunk's end stay out.
    if (here - i < N) {
        stays &= (std::uint32_t{1} << (here - i)) - 1;
        ring_stays &= (std::uint32_t{1} << (here - i)) - 1;
    }
    // Near radius 2 the block's look at its last test alone would not be
    // exact (see escape_batch): such pixels, rare, go on in point()'s own
    // loop.
    while (ring_stays != 0) {
        const int k = __builtin_ctz(ring_stays);
        ring_stays &= ring_stays - 1;
        job.results[first + i + k] = static_cast<std::int16_t>(
            escape_value(escape_steps(ex[k], ey[k], qx[i + k], qy[i + k], pre_steps)));
    }
    return stays;
}

// The second phase: the lanes `stays` of the group at i join the queue at
// `stay` with their point, orbit and pixel; returns the queue's new end.
// Compacted in place: stay never passes i, and the group's points are read
// already.
template <typename V, int L, int NS>
[[gnu::always_inline]] inline int queue_group(escape_state<NS>& s, int first, int i,
                                              std::uint32_t stays, const double* ex,
                                              const double* ey, int stay)
{
    constexpr int NV = group_vectors<L>;
    constexpr int N = L * NV;
    if (stays == (std::uint32_t{1} << N) - 1) {
        // The whole group stays, as in views deep in the set's boundary:
        // moved a vector at a time. A vector's copy ends where the next
        // vector's points begin.
#pragma GCC unroll 16
        for (int j = 0; j < NV; ++j) {
            const V x = load<V>(s.qx + i + j * L);
            const V y = load<V>(s.qy + i + j * L);
            store(s.qx + stay + j * L, x);
            store(s.qy + stay + j * L, y);
            store(s.qzx + stay + j * L, load<V>(ex + j * L));
            store(s.qzy + stay + j * L, load<V>(ey + j * L));
        }
        for (int k = 0; k < N; ++k)
            s.qi[stay + k] = first + i + k;
        return stay + N;
    }
    while (stays != 0) {
        const int k = __builtin_ctz(stays);
        stays &= stays - 1;
        s.qx[stay] = s.qx[i + k];
        s.qy[stay] = s.qy[i + k];
        s.qzx[stay] = ex[k];
        s.qzy[stay] = ey[k];
        s.qi[stay] = first + i + k;
        ++stay;
    }
    return stay;
}

// Maps chunks until one leaves pixels to iterate further, each group of the
// chunk through both phases.
template <typename B, typename V, int L, int NS>
[[gnu::always_inline]] inline void refill_queue(batch_job& job, escape_state<NS>& s)
{
    constexpr int N = L * group_vectors<L>;
    static_assert(N <= NS && chunk % L == 0);
    alignas(64) double ex[N];
    alignas(64) double ey[N];
    while (s.taken == s.queued && job.next < job.count) {
        const int first = job.next;
        const int here = map_chunk<V, L>(job, s.qx, s.qy);
        for (int k = here; k % N != 0; ++k) {
            s.qx[k] = 0.0;
            s.qy[k] = 0.0;
        }
        int stay = 0;
        for (int i = 0; i < here; i += N) {
            const std::uint32_t stays =
                pre_step_group<B, V, L>(job, s.qx, s.qy, first, i, here, ex, ey);
            if (stays != 0)
                stay = queue_group<V, L>(s, first, i, stays, ex, ey, stay);
        }
        s.queued = stay;
        s.taken = 0;
    }
}

template <typename B, typename V, int L, int N>
[[gnu::always_inline]] inline void take_pixel(batch_job& job, escape_state<N>& s, int l)
{
    if (s.taken == s.queued)
        refill_queue<B, V, L>(job, s);
    s.busy -= s.pixel[l] >= 0;
    if (s.taken < s.queued) {
        const int k = s.taken++;
        s.zx[l] = s.qzx[k];
        s.zy[l] = s.qzy[k];
        s.cx[l] = s.qx[k];
        s.cy[l] = s.qy[k];
        s.start[l] = s.steps - pre_steps;
        s.saved_x[l] = s.zx[l];
        s.saved_y[l] = s.zy[l];
        s.save_at[l] = 2 * pre_steps;
        s.pixel[l] = s.qi[k];
        ++s.busy;
    } else {
        s.zx[l] = 0.0;
        s.zy[l] = 0.0;
        s.cx[l] = 0.0;
        s.cy[l] = 0.0;
        s.start[l] = idle_start;
        // Never equal to anything: the idle orbit stays at 0 for ever but
        // is no pixel's.
        s.saved_x[l] = __builtin_nan("");
        s.saved_y[l] = __builtin_nan("");
        s.save_at[l] = idle_start;
        s.pixel[l] = -1;
    }
}

// The blocks until `steps` (at least 1) more steps are taken: the last of
// them is the block in which they are. With every lane idle the count is
// that of idle_start, far beyond an int: it is capped, since no lane then
// needs it.
template <int block>
[[gnu::always_inline]] inline int blocks_until(double steps)
{
    return steps < 1e9 ? static_cast<int>((steps + (block - 1)) / block) : 1 << 30;
}

// The blocks until the next lane reaches the limit.
template <typename V, int L, int NV, int block, int N>
[[gnu::always_inline]] inline int blocks_to_next_limit(const escape_state<N>& s)
{
    V first_start = load<V>(s.start);
#pragma GCC unroll 16
    for (int j = 1; j < NV; ++j) {
        const V start = load<V>(s.start + j * L);
        first_start = start < first_start ? start : first_start;
    }
    double earliest = first_start[0];
#pragma GCC unroll 4
    for (int k = 1; k < L; ++k)
        earliest = first_start[k] < earliest ? first_start[k] : earliest;
    return blocks_until<block>(earliest + iteration_limit - s.steps);
}

// After a block in which some lane escaped or reached the limit. The arrays
// hold the state at the block's start, zx and zy the state at its end, and
// moduli[step] the squared modulus that each lane tested on each step of
// the block. Counting the tests a lane passed before its first failed one
// gives exactly point()'s escape step. Each finished lane gets its result
// and takes the next pixel, and the others go on from the block's end.
// Returns the blocks until the next lane reaches the limit.
template <typename B, typename V, int L, int NV, int block, int N>
[[gnu::always_inline]] inline int settle_lanes(batch_job& job, escape_state<N>& s, const V* zx,
                                               const V* zy, const double (*moduli)[N])
{
    using M = decltype(V{} < V{});
    alignas(64) double passed[N];
#pragma GCC unroll 16
    for (int j = 0; j < NV; ++j) {
        store(passed + j * L, steps_passed<V, L, block, N>(moduli, j));
        store(s.zx + j * L, zx[j]);
        store(s.zy + j * L, zy[j]);
    }
    const double before = s.steps;
    s.steps += block;
    // The lanes that finished: escaped, or at the limit after this block.
    // An idle lane does neither: its orbit stays at 0, its start is far off.
    const V blocks = splat<V>(block);
    const double limit = iteration_limit;
    const V limit_v = splat<V>(limit);
    const V before_v = splat<V>(before);
    std::uint32_t finished = 0;
#pragma GCC unroll 16
    for (int j = 0; j < NV; ++j) {
        const M done = (load<V>(passed + j * L) < blocks) |
                       ((before_v - load<V>(s.start + j * L)) + blocks >= limit_v);
        finished |= B::bits(done) << (j * L);
    }
    while (finished != 0) {
        const int l = __builtin_ctz(finished);
        finished &= finished - 1;
        // The tests passed before the first failed one, capped at the
        // limit: the lane may have gone past it in this block.
        const double n0 = before - s.start[l];
        const double n = n0 + (passed[l] < limit - n0 ? passed[l] : limit - n0);
        job.results[s.pixel[l]] = escape_value(static_cast<int>(n));
        take_pixel<B, V, L>(job, s, l);
    }
    return blocks_to_next_limit<V, L, NV, block>(s);
}

// The steps between two periodicity checks of a lane (a whole number of
// blocks on every path): often enough to end a cycling orbit soon after it
// cycles (a look at the end of a block, not after every step, finds it
// nearly as soon: the saved value's interval soon spans many periods),
// rarely enough to cost little where none does. Cycles are looked for only
// above watch_limit: below it an orbit ends soon anyway, and at the default
// limit the loop stays exactly as fast as without the check.
constexpr int check_steps = 32;
constexpr int watch_limit = 512;

// The periodicity check, after a block that every lane passed whole: a lane
// whose z equals the value saved for it has come back to a value it had, so
// it never escapes and its result is 0, as the limit would give. The saved
// value moves on to z each time the lane's count reaches save_at, which
// then doubles (Brent's way of finding a cycle: the intervals grow until
// one holds a whole number of periods). The saved value is a z the lane
// has since tested, and every value from it to this z passed its test, so
// the orbit repeats values that all pass. == rather than bits: see
// escape_steps. Returns whether any lane finished; those took new pixels.
template <typename B, typename V, int L, int NV, int N>
[[gnu::always_inline]] inline bool cycle_check(batch_job& job, escape_state<N>& s, const V* zx,
                                               const V* zy)
{
    std::uint32_t cycled = 0;
    const V steps = splat<V>(s.steps);
#pragma GCC unroll 16
    for (int j = 0; j < NV; ++j) {
        const V sx = load<V>(s.saved_x + j * L);
        const V sy = load<V>(s.saved_y + j * L);
        cycled |= B::bits((zx[j] == sx) & (zy[j] == sy)) << (j * L);
        const V count = steps - load<V>(s.start + j * L);
        const V at = load<V>(s.save_at + j * L);
        const auto save = count >= at;
        store(s.saved_x + j * L, save ? zx[j] : sx);
        store(s.saved_y + j * L, save ? zy[j] : sy);
        store(s.save_at + j * L, save ? count + count : at);
    }
    if (cycled == 0)
        return false;
    while (cycled != 0) {
        const int l = __builtin_ctz(cycled);
        cycled &= cycled - 1;
        job.results[s.pixel[l]] = 0;
        take_pixel<B, V, L>(job, s, l);
    }
    return true;
}

// V vectors of L lanes each; NV vectors are stepped together, `block`
// steps between two looks at the escape test.
template <typename B, typename V, int L, int NV, int block>
[[gnu::always_inline]] inline void escape_batch(batch_job& job)
{
    static_assert(check_steps % block == 0);
    constexpr int N = L * NV;
    static_assert(N <= 32);  // a bit for each lane in a std::uint32_t
    escape_state<N> s;
    s.busy = 0;
    s.steps = 0.0;
    s.queued = 0;
    s.taken = 0;
    double earliest = idle_start;
    for (int l = 0; l < N; ++l) {
        s.pixel[l] = -1;
        take_pixel<B, V, L>(job, s, l);
        if (s.start[l] < earliest)
            earliest = s.start[l];
    }
    static_assert(pre_steps % block == 0 && pre_steps < iteration_limit_min);
    int blocks_to_limit = blocks_until<block>(earliest + iteration_limit);
    int blocks_to_check = check_steps / block;
    const bool watching = iteration_limit > watch_limit;

    using M = decltype(V{} < V{});
    alignas(64) double moduli[block][N];
    while (s.busy > 0) {
        V zx[NV];
        V zy[NV];
        // Whether every lane passed every test of the block: either its
        // last test (which says it, see ring_bound), or the largest squared
        // modulus of the block over all lanes (the first failed test of a
        // lane sees a finite value or +inf, since z enters the block finite
        // and so does every c that is iterated, so NaNs that follow it may
        // be passed over).
        M passed_all = ~M{};
        V seen{};
#pragma GCC unroll 16
        for (int j = 0; j < NV; ++j) {
            zx[j] = load<V>(s.zx + j * L);
            zy[j] = load<V>(s.zy + j * L);
        }
#pragma GCC unroll 16
        for (int step = 0; step < block; ++step) {
#pragma GCC unroll 16
            for (int j = 0; j < NV; ++j) {
                // point()'s step: the squares of the test are reused.
                const V xx = zx[j] * zx[j];
                const V yy = zy[j] * zy[j];
                const V m = modulus(xx, yy);
                store(moduli[step] + j * L, m);
                if constexpr (B::test_last_only) {
                    if (step == block - 1)
                        passed_all &= inside_radius(m);
                } else {
                    seen = seen < m ? m : seen;
                }
                orbit_step(zx[j], zy[j], xx, yy, load<V>(s.cx + j * L), load<V>(s.cy + j * L));
            }
        }
        --blocks_to_limit;
        if constexpr (!B::test_last_only)
            passed_all = inside_radius(seen);
        if (B::bits(passed_all) == (std::uint32_t{1} << L) - 1 && blocks_to_limit > 0) {
#pragma GCC unroll 16
            for (int j = 0; j < NV; ++j) {
                store(s.zx + j * L, zx[j]);
                store(s.zy + j * L, zy[j]);
            }
            s.steps += block;
            if (watching && --blocks_to_check == 0) {
                blocks_to_check = check_steps / block;
                if (cycle_check<B, V, L, NV>(job, s, zx, zy))
                    blocks_to_limit = blocks_to_next_limit<V, L, NV, block>(s);
            }
        } else {
            blocks_to_limit = settle_lanes<B, V, L, NV, block>(job, s, zx, zy, moduli);
        }
    }
}

// --- Logarithm and sine styles: a fixed number of steps, no test --------------

template <typename V, int L, int NV, int steps>
[[gnu::always_inline]] inline void fixed_batch(batch_job& job)
{
    constexpr int N = L * NV;
    static_assert(chunk % N == 0);
    alignas(64) double px[chunk];
    alignas(64) double py[chunk];
    alignas(64) double m[chunk];
    while (job.next < job.count) {
        const int first = job.next;
        const int here = map_chunk<V, L>(job, px, py);
        for (int i = here; i % N != 0; ++i) {
            px[i] = 0.0;
            py[i] = 0.0;
        }
        for (int base = 0; base < here; base += N) {
            V zx[NV];
            V zy[NV];
            V cx[NV];
            V cy[NV];
#pragma GCC unroll 16
            for (int j = 0; j < NV; ++j) {
                cx[j] = load<V>(px + base + j * L);
                cy[j] = load<V>(py + base + j * L);
                zx[j] = V{};
                zy[j] = V{};
            }
#pragma GCC unroll 16
            for (int step = 0; step < steps; ++step) {
#pragma GCC unroll 16
                for (int j = 0; j < NV; ++j) {
                    orbit_step(zx[j], zy[j], zx[j] * zx[j], zy[j] * zy[j], cx[j], cy[j]);
                }
            }
#pragma GCC unroll 16
            for (int j = 0; j < NV; ++j) {
                store(m + base + j * L, modulus(zx[j] * zx[j], zy[j] * zy[j]));
            }
        }
        for (int i = 0; i < here; ++i) {
            job.results[first + i] = steps == sine_steps ? sine_value(m[i]) : log_value(m[i]);
        }
    }
}

// --- The paths ------------------------------------------------------------------

// Vectors stepped together in the fixed-step styles: enough to cover the
// latency of a step's dependent multiply and adds, few enough to stay in the
// 16 registers. (The escape count's choice is each path's own: see the
// paths' files.)
constexpr int fixed_vectors = 4;

template <typename B, typename V, int L, int escape_vectors, int block>
[[gnu::always_inline]] inline void vector_batch(batch_job& job)
{
    map_columns<V, L>(job);
    if (style_type == 2) {
        fixed_batch<V, L, fixed_vectors, sine_steps>(job);
    } else if (style_type == 1) {
        fixed_batch<V, L, fixed_vectors, log_steps>(job);
    } else {
        escape_batch<B, V, L, escape_vectors, block>(job);
    }
}

// What a path brings of its own: `bits`, the lanes of a compare result as
// the bits of a number, lane k in bit k; and `test_last_only`, whether the
// escape test of a block is read on its last step alone (see ring_bound) or
// on the largest modulus of the block, whichever the path runs faster with.
// The portable form reads the lanes themselves: every target's compiler
// builds it.
struct portable_bits {
    static constexpr bool test_last_only = false;
    template <typename M>
    [[gnu::always_inline]] static std::uint32_t bits(const M& mask)
    {
        std::uint32_t b = 0;
#pragma GCC unroll 8
        for (unsigned k = 0; k < sizeof(M) / sizeof(mask[0]); ++k) {
            b |= static_cast<std::uint32_t>(mask[k] != 0) << k;
        }
        return b;
    }
};

// The paths, each compiled for its instruction set.
void generic_batch(batch_job& job);
#if defined(__x86_64__)
void sse2_batch(batch_job& job);
void avx2_batch(batch_job& job);
[[nodiscard]] bool cpu_has_avx2();
#endif

}  // namespace point_lanes
