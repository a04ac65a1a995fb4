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
    int found = 0;
    for (int k = 1; k < r.bla_levels; ++k) {
        if ((i & ((1u << k) - 1)) != 0)
            break;
        const std::vector<deep_bla>& level = r.bla[k];
        const std::size_t j = i >> k;
        if (j >= level.size() || !(d2 < level[j].r2) || passed + (1 << k) - 1 > r.limit)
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

// The escape count's tests passed by each of `count` pixels (offsets dcx[i],
// dcy[i] from the centre), G vectors of W lanes stepped together: each
// round tests every lane's orbit and takes one step (or one skip, or a
// rebase and a step) for it; a lane whose pixel is done takes the next.
template <typename V, int W, int G>
[[gnu::always_inline]] inline void escape_batch(const double* dcx_in, const double* dcy_in,
                                                int count, int* passed_out)
{
    constexpr int L = W * G;
    const deep_reference& r = deep_ref;
    const double* zx = r.x.data();
    const double* zy = r.y.data();
    const double* skip = r.skip_r2.data();
    const int limit = r.limit;
    const int end = r.end;

    V dx[G], dy[G], cx[G], cy[G];
    int m[L], passed[L], pixel[L];
    int next = 0;
    int active = 0;
    for (int l = 0; l < L; ++l) {
        const int g = l / W, k = l % W;
        dx[g][k] = 0.0;
        dy[g][k] = 0.0;
        m[l] = 0;
        passed[l] = 0;
        if (next < count) {
            pixel[l] = next;
            cx[g][k] = dcx_in[next];
            cy[g][k] = dcy_in[next];
            ++next;
            ++active;
        } else {
            pixel[l] = -1;
            cx[g][k] = 0.0;
            cy[g][k] = 0.0;
        }
    }

    while (active > 0) {
#pragma GCC unroll 4
        for (int g = 0; g < G; ++g) {
            V rx, ry, rr;
#pragma GCC unroll 4
            for (int k = 0; k < W; ++k) {
                rx[k] = zx[m[g * W + k]];
                ry[k] = zy[m[g * W + k]];
                rr[k] = skip[m[g * W + k]];
            }
            const V x = rx + dx[g];
            const V y = ry + dy[g];
            const V mod = x * x + y * y;
            const V d2 = dx[g] * dx[g] + dy[g] * dy[g];
            const V ax = (rx + rx) + dx[g];
            const V ay = (ry + ry) + dy[g];
            const V nx = (ax * dx[g] - ay * dy[g]) + cx[g];
            const V ny = (ax * dy[g] + ay * dx[g]) + cy[g];
            // A lane is special where it escapes (or is NaN), rebases or may
            // skip; where none is, and no lane is at its limit, at the
            // reference's end or idle, the whole vector just steps.
            const auto special = ~(mod < 4.0) | (mod < d2) | (d2 < rr);
            bool plain = true;
#pragma GCC unroll 4
            for (int k = 0; k < W; ++k) {
                const int l = g * W + k;
                plain =
                    plain && special[k] == 0 && pixel[l] >= 0 && passed[l] < limit && m[l] != end;
            }
            if (plain) {
                dx[g] = nx;
                dy[g] = ny;
#pragma GCC unroll 4
                for (int k = 0; k < W; ++k) {
                    ++passed[g * W + k];
                    ++m[g * W + k];
                }
                continue;
            }
            for (int k = 0; k < W; ++k) {
                const int l = g * W + k;
                if (pixel[l] < 0)
                    continue;
                if (passed[l] >= limit || !(mod[k] < 4.0)) {
                    passed_out[pixel[l]] = passed[l];
                    dx[g][k] = 0.0;
                    dy[g][k] = 0.0;
                    m[l] = 0;
                    passed[l] = 0;
                    if (next < count) {
                        pixel[l] = next;
                        cx[g][k] = dcx_in[next];
                        cy[g][k] = dcy_in[next];
                        ++next;
                    } else {
                        pixel[l] = -1;
                        --active;
                    }
                    continue;
                }
                ++passed[l];
                if (mod[k] < d2[k] || m[l] == end) {
                    // Rebase, then the step from Z_0 as the scalar loop takes it.
                    const double ddx = x[k];
                    const double ddy = y[k];
                    const double bx = (zx[0] + zx[0]) + ddx;
                    const double by = (zy[0] + zy[0]) + ddy;
                    dx[g][k] = (bx * ddx - by * ddy) + cx[g][k];
                    dy[g][k] = (bx * ddy + by * ddx) + cy[g][k];
                    m[l] = 1;
                    continue;
                }
                if (d2[k] < rr[k]) {
                    double sx = dx[g][k];
                    double sy = dy[g][k];
                    if (deep_skip(r, m[l], d2[k], passed[l], sx, sy, cx[g][k], cy[g][k])) {
                        dx[g][k] = sx;
                        dy[g][k] = sy;
                        continue;
                    }
                }
                dx[g][k] = nx[k];
                dy[g][k] = ny[k];
                ++m[l];
            }
        }
    }
}

// The paths' entries (deep_lanes_generic.cpp, deep_lanes_x86.cpp).
void generic_escape(const double* dcx, const double* dcy, int count, int* passed);
void sse2_escape(const double* dcx, const double* dcy, int count, int* passed);
void avx2_escape(const double* dcx, const double* dcy, int count, int* passed);
[[nodiscard]] bool cpu_has_avx2();

}  // namespace deep_lanes
