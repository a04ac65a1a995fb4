// What the deep evaluator's scalar loop and its vector paths share: the
// bilinear skip, and the engine that steps many pixels' differences at
// once. Every lane performs the scalar loop's operations in the scalar
// loop's order (IEEE doubles round alike in a vector lane and in a scalar
// register), so every path gives the scalar loop's results bit for bit.
#pragma once

// The engine's vector helpers are inlined into the path that uses them, so
// the note that a 4-lane vector argument has a different calling convention
// with and without AVX concerns no call that is ever made.
#pragma GCC diagnostic ignored "-Wpsabi"

#include <cstddef>
#include <cstdint>

#include "deep_evaluator.h"
#include "velmo.h"

// Skips from Z_m over the longest approximation valid for |dz|^2 = d2 that
// ends within the limit, updating dz, m and passed (the tests of the steps
// skipped count as passed); false, changing nothing, when none spans more
// than one step. An approximation's radius is at most that of the first
// half it was made from, so the search climbs the levels from the shortest
// and stops at the first that fails.
[[gnu::always_inline]] inline bool deep_skip(const deep_reference& r, int& m, double d2,
                                             int& passed, double& dx, double& dy, double dcx,
                                             double dcy)
{
    const auto i = static_cast<unsigned>(m - 1);
    // The levels that start at Z_m (2^k dividing m - 1) and end within the
    // limit (2^k - 1 more tests passed) are those up to top; of them the
    // search takes the longest run from level 1 that is there and valid.
    const int room = r.limit - passed + 1;
    if (room <= 1)
        return false;
    int top = r.bla_levels - 1;
    if (i != 0 && __builtin_ctz(i) < top)
        top = __builtin_ctz(i);
    if (31 - __builtin_clz(static_cast<unsigned>(room)) < top)
        top = 31 - __builtin_clz(static_cast<unsigned>(room));
    int found = 0;
    for (int k = 1; k <= top; ++k) {
        const std::vector<deep_bla>& level = r.bla[k];
        const std::size_t j = i >> k;
        if (j >= level.size() || !(d2 < level[j].r2))
            break;
        found = k;
    }
    if (found == 0)
        return false;
    const deep_bla& b = r.bla[found][i >> found];
    const double nx = (b.ax * dx - b.ay * dy) + (b.bx * dcx - b.by * dcy);
    const double ny = (b.ax * dy + b.ay * dx) + (b.bx * dcy + b.by * dcx);
    dx = nx;
    dy = ny;
    m += 1 << found;
    passed += (1 << found) - 1;
    return true;
}

namespace deep_lanes {

using v2d = double __attribute__((vector_size(16)));
using v4d = double __attribute__((vector_size(32)));

// A lane that meets a test goes on alone in the scalar loop until it has
// taken this many plain steps (skips between them not counted): skips come
// in runs, with runs of a few steps between them, where blocks of blind
// steps would be thrown away one after another.
constexpr int scalar_run = 32;

// The lanes of a vector as a compare gives them: all ones or all zeros.
template <typename V>
using mask_of = decltype(V{} < V{});

template <typename V, int W>
[[gnu::always_inline]] inline bool any_lane(const mask_of<V>& m)
{
    bool any = false;
#pragma GCC unroll 4
    for (int k = 0; k < W; ++k)
        any = any || m[k] != 0;
    return any;
}

template <typename V>
[[gnu::always_inline]] inline V load_lanes(const double* from)
{
    V v;
    __builtin_memcpy(&v, from, sizeof(V));
    return v;
}

// out[j] lane k = a[m[k] + j] for j < B (B a multiple of W): each lane's
// run of W values in one load, the W runs transposed.
template <typename V, int W, int B>
[[gnu::always_inline]] inline void load_steps(const double* a, const int* m, V* out)
{
    static_assert(B % W == 0);
#pragma GCC unroll 8
    for (int j = 0; j < B; j += W) {
        if constexpr (W == 2) {
            const V r0 = load_lanes<V>(a + m[0] + j);
            const V r1 = load_lanes<V>(a + m[1] + j);
            out[j] = __builtin_shufflevector(r0, r1, 0, 2);
            out[j + 1] = __builtin_shufflevector(r0, r1, 1, 3);
        } else {
            static_assert(W == 4);
            const V r0 = load_lanes<V>(a + m[0] + j);
            const V r1 = load_lanes<V>(a + m[1] + j);
            const V r2 = load_lanes<V>(a + m[2] + j);
            const V r3 = load_lanes<V>(a + m[3] + j);
            const V lo01 = __builtin_shufflevector(r0, r1, 0, 4, 2, 6);
            const V hi01 = __builtin_shufflevector(r0, r1, 1, 5, 3, 7);
            const V lo23 = __builtin_shufflevector(r2, r3, 0, 4, 2, 6);
            const V hi23 = __builtin_shufflevector(r2, r3, 1, 5, 3, 7);
            out[j] = __builtin_shufflevector(lo01, lo23, 0, 1, 4, 5);
            out[j + 1] = __builtin_shufflevector(hi01, hi23, 0, 1, 4, 5);
            out[j + 2] = __builtin_shufflevector(lo01, lo23, 2, 3, 6, 7);
            out[j + 3] = __builtin_shufflevector(hi01, hi23, 2, 3, 6, 7);
        }
    }
}

// The state of the engine's L = W * G lanes: lane l is lane l % W of vector
// l / W. An idle lane (pixel -1) keeps dz = dc = 0 at m = 0 and is left out
// of every test.
template <typename V, int W, int G>
struct lane_state {
    V dx[G], dy[G], cx[G], cy[G];
    mask_of<V> live[G];
    int m[W * G], passed[W * G], pixel[W * G];
    int next, active;
};

// Lane l takes the next pixel, or goes idle when there is none.
template <typename V, int W, int G>
[[gnu::always_inline]] inline void take_next(lane_state<V, W, G>& s, int l, const double* dcx_in,
                                             const double* dcy_in, int count)
{
    const int g = l / W, k = l % W;
    s.dx[g][k] = 0.0;
    s.dy[g][k] = 0.0;
    s.m[l] = 0;
    s.passed[l] = 0;
    if (s.next < count) {
        s.pixel[l] = s.next;
        s.cx[g][k] = dcx_in[s.next];
        s.cy[g][k] = dcy_in[s.next];
        s.live[g][k] = -1;
        ++s.next;
    } else {
        if (s.pixel[l] >= 0)
            --s.active;
        s.pixel[l] = -1;
        s.cx[g][k] = 0.0;
        s.cy[g][k] = 0.0;
        s.live[g][k] = 0;
    }
}

// One round of vector g: tests every live lane's orbit and takes one step
// (or one skip, or a rebase and a step) for it, as the scalar loop does; a
// lane whose pixel is done takes the next.
template <typename V, int W, int G>
[[gnu::always_inline]] inline void round_of(lane_state<V, W, G>& s, int g, const double* dcx_in,
                                            const double* dcy_in, int count, int* passed_out)
{
    const deep_reference& r = deep_ref;
    const double* zx = r.x.data();
    const double* zy = r.y.data();
    const double* skip = r.skip_r2.data();
    const int limit = r.limit;
    const int end = r.end;
    V rx, ry, rr;
#pragma GCC unroll 4
    for (int k = 0; k < W; ++k) {
        rx[k] = zx[s.m[g * W + k]];
        ry[k] = zy[s.m[g * W + k]];
        rr[k] = skip[s.m[g * W + k]];
    }
    const V dx = s.dx[g];
    const V dy = s.dy[g];
    const V x = rx + dx;
    const V y = ry + dy;
    const V mod = x * x + y * y;
    const V d2 = dx * dx + dy * dy;
    const V ax = (rx + rx) + dx;
    const V ay = (ry + ry) + dy;
    const V nx = (ax * dx - ay * dy) + s.cx[g];
    const V ny = (ax * dy + ay * dx) + s.cy[g];
    // A lane is special where it escapes (or is NaN), rebases or may skip;
    // where no live one is, and none is at its limit or at the reference's
    // end, the whole vector just steps.
    const auto special = (~(mod < 4.0) | (mod < d2) | (d2 < rr)) & s.live[g];
    bool plain = !any_lane<V, W>(special);
#pragma GCC unroll 4
    for (int k = 0; k < W; ++k) {
        const int l = g * W + k;
        plain = plain && (s.pixel[l] < 0 || (s.passed[l] < limit && s.m[l] != end));
    }
    if (plain) {
        s.dx[g] = nx;
        s.dy[g] = ny;
#pragma GCC unroll 4
        for (int k = 0; k < W; ++k) {
            const int l = g * W + k;
            if (s.pixel[l] >= 0) {
                ++s.passed[l];
                ++s.m[l];
            } else {
                s.dx[g][k] = 0.0;
                s.dy[g][k] = 0.0;
            }
        }
        return;
    }
    for (int k = 0; k < W; ++k) {
        const int l = g * W + k;
        if (s.pixel[l] < 0) {
            s.dx[g][k] = 0.0;
            s.dy[g][k] = 0.0;
            continue;
        }
        if (special[k] == 0 && s.passed[l] < limit && s.m[l] != end) {
            ++s.passed[l];
            s.dx[g][k] = nx[k];
            s.dy[g][k] = ny[k];
            ++s.m[l];
            continue;
        }
        // The scalar loop for this lane up to its next plain step: skips
        // come in runs, each straight after the last.
        double ex = x[k], ey = y[k], emod = mod[k], ed2 = d2[k];
        double ldx = dx[k], ldy = dy[k];
        const double lcx = s.cx[g][k], lcy = s.cy[g][k];
        int lm = s.m[l], lp = s.passed[l];
        int plain_steps = 0;
        for (;;) {
            if (lp >= limit || !(emod < 4.0)) {
                passed_out[s.pixel[l]] = lp;
                take_next(s, l, dcx_in, dcy_in, count);
                break;
            }
            ++lp;
            if (emod < ed2 || lm == end) {
                // Rebase, then the step from Z_0 as the scalar loop takes it.
                const double bx = (zx[0] + zx[0]) + ex;
                const double by = (zy[0] + zy[0]) + ey;
                ldx = (bx * ex - by * ey) + lcx;
                ldy = (bx * ey + by * ex) + lcy;
                lm = 1;
            } else if (ed2 < skip[lm] && deep_skip(r, lm, ed2, lp, ldx, ldy, lcx, lcy)) {
                ex = zx[lm] + ldx;
                ey = zy[lm] + ldy;
                emod = ex * ex + ey * ey;
                ed2 = ldx * ldx + ldy * ldy;
                continue;
            } else {
                const double bx = (zx[lm] + zx[lm]) + ldx;
                const double by = (zy[lm] + zy[lm]) + ldy;
                const double sx = (bx * ldx - by * ldy) + lcx;
                const double sy = (bx * ldy + by * ldx) + lcy;
                ldx = sx;
                ldy = sy;
                ++lm;
                ex = zx[lm] + ldx;
                ey = zy[lm] + ldy;
                emod = ex * ex + ey * ey;
                ed2 = ldx * ldx + ldy * ldy;
                // It rejoins the vector only where its next test is plain.
                if (++plain_steps < scalar_run || lp >= limit || !(emod < 4.0) || emod < ed2 ||
                    lm == end || ed2 < skip[lm])
                    continue;
            }
            s.dx[g][k] = ldx;
            s.dy[g][k] = ldy;
            s.m[l] = lm;
            s.passed[l] = lp;
            break;
        }
    }
}

// The escape count's tests passed by each of `count` pixels (offsets dcx[i],
// dcy[i] from the centre), G vectors of W lanes stepped together.
//
// Most of a pixel's steps are plain: no escape, no rebase, no skip. Where
// every live lane is at least B steps from its limit and from the
// reference's end, all vectors take B steps blindly, each step's state
// kept and its tests noted; a vector none of whose live lanes met a test
// keeps its B steps, one where some lane did goes back to the state of the
// first step where one did (every lane's steps before it were plain) and
// takes that step in a round of its own, lane by lane. Either way every
// lane goes through the scalar loop's operations exactly.
template <typename V, int W, int G, int B>
[[gnu::always_inline]] inline void escape_batch(const double* dcx_in, const double* dcy_in,
                                                int count, int* passed_out)
{
    using M = mask_of<V>;
    const deep_reference& r = deep_ref;
    const double* zx = r.x.data();
    const double* zy = r.y.data();
    const double* skip = r.skip_r2.data();
    const int limit = r.limit;
    const int end = r.end;

    lane_state<V, W, G> s;
    s.next = 0;
    s.active = 0;
    for (int l = 0; l < W * G; ++l) {
        s.pixel[l] = -1;
        take_next(s, l, dcx_in, dcy_in, count);
        if (s.pixel[l] >= 0)
            ++s.active;
    }

    while (s.active > 0) {
        // Idle lanes stay at m = 0, so the steps read Z_0 .. Z_(B-1) for them.
        bool blind = end >= B;
        for (int l = 0; l < W * G; ++l)
            blind = blind && (s.pixel[l] < 0 || (s.passed[l] + B <= limit && s.m[l] + B <= end));
        if (!blind) {
            for (int g = 0; g < G; ++g)
                round_of(s, g, dcx_in, dcy_in, count, passed_out);
            continue;
        }
        V kept_x[B][G], kept_y[B][G];
        M met[B][G];
        V dx[G], dy[G];
#pragma GCC unroll 8
        for (int g = 0; g < G; ++g) {
            dx[g] = s.dx[g];
            dy[g] = s.dy[g];
        }
        // The reference's values for W steps at a time, each lane's run
        // of them read in one load.
#pragma GCC unroll 16
        for (int j = 0; j < B; j += W) {
            V ref_x[G][W], ref_y[G][W], ref_r[G][W];
#pragma GCC unroll 8
            for (int g = 0; g < G; ++g) {
                load_steps<V, W, W>(zx + j, s.m + g * W, ref_x[g]);
                load_steps<V, W, W>(zy + j, s.m + g * W, ref_y[g]);
                load_steps<V, W, W>(skip + j, s.m + g * W, ref_r[g]);
            }
#pragma GCC unroll 4
            for (int i = 0; i < W; ++i) {
#pragma GCC unroll 8
                for (int g = 0; g < G; ++g) {
                    const V rx = ref_x[g][i], ry = ref_y[g][i], rr = ref_r[g][i];
                    kept_x[j + i][g] = dx[g];
                    kept_y[j + i][g] = dy[g];
                    const V x = rx + dx[g];
                    const V y = ry + dy[g];
                    const V mod = x * x + y * y;
                    const V d2 = dx[g] * dx[g] + dy[g] * dy[g];
                    met[j + i][g] = ~(mod < 4.0) | (mod < d2) | (d2 < rr);
                    const V ax = (rx + rx) + dx[g];
                    const V ay = (ry + ry) + dy[g];
                    const V nx = (ax * dx[g] - ay * dy[g]) + s.cx[g];
                    const V ny = (ax * dy[g] + ay * dx[g]) + s.cy[g];
                    dx[g] = nx;
                    dy[g] = ny;
                }
            }
        }
        for (int g = 0; g < G; ++g) {
            M any = met[0][g];
#pragma GCC unroll 16
            for (int j = 1; j < B; ++j)
                any |= met[j][g];
            int first = B;
            if (any_lane<V, W>(any & s.live[g]))
                for (int j = 0; j < B; ++j)
                    if (any_lane<V, W>(met[j][g] & s.live[g])) {
                        first = j;
                        break;
                    }
            if (first == B) {
                s.dx[g] = dx[g];
                s.dy[g] = dy[g];
            } else {
                s.dx[g] = kept_x[first][g];
                s.dy[g] = kept_y[first][g];
            }
#pragma GCC unroll 4
            for (int k = 0; k < W; ++k) {
                const int l = g * W + k;
                if (s.pixel[l] >= 0) {
                    s.m[l] += first;
                    s.passed[l] += first;
                } else {
                    s.dx[g][k] = 0.0;
                    s.dy[g][k] = 0.0;
                }
            }
            if (first < B)
                round_of(s, g, dcx_in, dcy_in, count, passed_out);
        }
    }
}

// The paths' entries (deep_lanes_generic.cpp, deep_lanes_x86.cpp).
void generic_escape(const double* dcx, const double* dcy, int count, int* passed);
void sse2_escape(const double* dcx, const double* dcy, int count, int* passed);
void avx2_escape(const double* dcx, const double* dcy, int count, int* passed);
[[nodiscard]] bool cpu_has_avx2();

}  // namespace deep_lanes
