// The batch point evaluator. The same arithmetic as point(), operation for
// operation, carried out in 2 or 4 lanes of doubles at once; IEEE doubles
// give the same rounding in a vector lane as in a scalar register, so every
// result equals point()'s bit for bit.
//
// What makes it fast, all exact:
// - several vectors are stepped together, so the multiplies and adds of one
//   hide the latency of the others';
// - in the escape-count style a lane that finishes takes the next pixel of
//   the batch at once, so lanes rarely idle;
// - the escape test is looked at once every `block` steps: the block keeps
//   the largest squared modulus it saw, and a lane that escaped inside the
//   block is replayed from the block's start one step at a time;
// - points well inside the main cardioid or the period-2 bulb are never
//   iterated in the escape-count style: they do not escape, so their result
//   is 0.
// The vector code uses the compiler's vector types, one type per width, the
// 4-lane copy compiled for AVX2 (without FMA: a fused multiply-add rounds
// once where point() rounds twice) and chosen at run time.
#include "point_batch.h"

#include <immintrin.h>

#include <cmath>
#include <cstdint>

#include "velmo.h"

namespace {

using v2d = double __attribute__((vector_size(16)));
using v4d = double __attribute__((vector_size(32)));

// --- The pixels of one batch ------------------------------------------------

struct batch_job {
    const std::int16_t* cols;  // null: first_col + i * col_step
    const std::int16_t* rows;  // null: every pixel on `row`
    std::int16_t first_col, col_step, row;
    int count;
    int next;  // the next pixel not yet taken by a lane
    double top_x, top_y, bot_x, bot_y;
    double width, height;  // bot_x - top_x and bot_y - top_y
    double x_max, y_max;
    std::int16_t* results;
};

[[gnu::always_inline]] inline void pixel_point(const batch_job& job, int i, double& x,
                                               double& y) {
    const std::int16_t col =
        job.cols != nullptr ? job.cols[i]
                            : static_cast<std::int16_t>(job.first_col + i * job.col_step);
    const std::int16_t row = job.rows != nullptr ? job.rows[i] : job.row;
    // point()'s mapping: difference, product, quotient, sum.
    x = job.top_x + (col * job.width) / job.x_max;
    y = job.bot_y - (row * job.height) / job.y_max;
}

// --- Escape count -------------------------------------------------------------

// Steps between two looks at the escape test. pmax is a whole number of
// blocks, so a lane that has not escaped reaches the limit exactly at the end
// of a block.
constexpr int block = 8;
static_assert(pmax % block == 0);

// Strictly inside the main cardioid or the period-2 bulb, with a margin far
// wider than the rounding of these few operations: such points never
// escape. Near the boundary the margin hands them to the ordinary loop.
// NaN and infinite points fail both tests.
constexpr double inside_margin = 1e-9;

[[gnu::always_inline]] inline bool never_escapes(double x, double y) {
    const double xq = x - 0.25;
    const double yy = y * y;
    const double q = xq * xq + yy;
    if (q * (q + xq) < 0.25 * yy - inside_margin) return true;
    const double xb = x + 1.0;
    return xb * xb + yy < 0.0625 - inside_margin;
}

// The lanes of one escape-count run: orbit z, point c, steps taken n and the
// pixel index (-1 for a lane with nothing left to do). An idle lane iterates
// z = 0 under c = 0 and never reaches the limit.
constexpr double idle_steps = -1e300;

template <int N>
struct escape_lanes {
    alignas(64) double zx[N];
    alignas(64) double zy[N];
    alignas(64) double cx[N];
    alignas(64) double cy[N];
    alignas(64) double n[N];
    int pixel[N];
    int busy;  // lanes with a pixel
};

// Gives lane l the next pixel that needs iterating. Pixels decided without
// the loop get their result here: 0 inside the cardioid or bulb, 1 when
// c itself already fails the test (|c|^2 >= 4, or c not finite), which is
// what point() finds after its first step because z1 = c.
template <int N>
[[gnu::always_inline]] inline void fill_lane(batch_job& job, escape_lanes<N>& s, int l) {
    while (job.next < job.count) {
        const int i = job.next++;
        double x = 0.0;
        double y = 0.0;
        pixel_point(job, i, x, y);
        if (!(x * x + y * y < 4.0)) {
            job.results[i] = 1;
            continue;
        }
        if (never_escapes(x, y)) {
            job.results[i] = 0;
            continue;
        }
        s.zx[l] = 0.0;
        s.zy[l] = 0.0;
        s.cx[l] = x;
        s.cy[l] = y;
        s.n[l] = 0.0;
        s.pixel[l] = i;
        return;
    }
    s.zx[l] = 0.0;
    s.zy[l] = 0.0;
    s.cx[l] = 0.0;
    s.cy[l] = 0.0;
    s.n[l] = idle_steps;
    if (s.pixel[l] >= 0) --s.busy;
    s.pixel[l] = -1;
}

// Lanes first .. first + L - 1 after a block in which some of them escaped
// or reached the limit. The arrays still hold the state at the block's start;
// zx1, zy1 the state at its end. A lane that went on gets its end state; an
// escaped lane is replayed step by step from the start, exactly as point()
// would step it, to find the step where it escaped; finished lanes take new
// pixels.
template <int N>
[[gnu::always_inline]] inline void settle_lanes(batch_job& job, escape_lanes<N>& s,
                                                int first, int lanes, const double* zx1,
                                                const double* zy1, const double* seen) {
    for (int k = 0; k < lanes; ++k) {
        const int l = first + k;
        if (s.pixel[l] < 0) continue;
        const double n0 = s.n[l];
        if (seen[k] < 4.0) {
            if (n0 + block < pmax) {
                s.zx[l] = zx1[k];
                s.zy[l] = zy1[k];
                s.n[l] = n0 + block;
                continue;
            }
            job.results[s.pixel[l]] = 0;  // pmax steps without escaping
            fill_lane(job, s, l);
            continue;
        }
        double x2 = s.zx[l];
        double y2 = s.zy[l];
        const double x = s.cx[l];
        const double y = s.cy[l];
        int counter = static_cast<int>(n0);
        for (int step = 0; step < block; ++step) {
            const double xx = x2 * x2;
            const double yy = y2 * y2;
            if (!(xx + yy < 4.0)) break;
            ++counter;
            const double x3 = xx - yy + x;
            y2 = (x2 + x2) * y2 + y;
            x2 = x3;
        }
        // counter: the steps taken when the test first failed; an escape on
        // step pmax counts as never escaping.
        job.results[s.pixel[l]] = static_cast<std::int16_t>(counter <= pmax - 1 ? counter : 0);
        fill_lane(job, s, l);
    }
}

// Largest of two squared moduli, where a NaN in the newer one wins (the
// maxpd rule): once z is NaN it stays NaN, so a NaN anywhere in a block is
// still there at its end. Then "not below 4" at the end of a block is
// exactly "some step of the block failed the test".
// (By reference: a 4-lane vector passed by value has no fixed calling
// convention without AVX.)
template <typename V>
[[gnu::always_inline]] inline void keep_max(V& seen, const V& m) {
    seen = seen > m ? seen : m;
}

// True when every lane of the mask is set.
template <typename M, int L>
[[gnu::always_inline]] inline bool all_lanes(M mask) {
    auto all = mask[0];
#pragma GCC unroll 4
    for (int k = 1; k < L; ++k) all &= mask[k];
    return all != 0;
}

// V vectors of L lanes each; NV vectors are stepped together.
template <typename V, int L, int NV>
[[gnu::always_inline]] inline void escape_batch(batch_job& job) {
    constexpr int N = L * NV;
    escape_lanes<N> s;
    s.busy = N;
    for (int l = 0; l < N; ++l) s.pixel[l] = 0;
    for (int l = 0; l < N; ++l) fill_lane(job, s, l);

    const V four = V{} + 4.0;
    const V limit = V{} + static_cast<double>(pmax - block);
    while (s.busy > 0) {
        V zx[NV];
        V zy[NV];
        V cx[NV];
        V cy[NV];
        V seen[NV];
#pragma GCC unroll 16
        for (int j = 0; j < NV; ++j) {
            __builtin_memcpy(&zx[j], &s.zx[j * L], sizeof(V));
            __builtin_memcpy(&zy[j], &s.zy[j * L], sizeof(V));
            __builtin_memcpy(&cx[j], &s.cx[j * L], sizeof(V));
            __builtin_memcpy(&cy[j], &s.cy[j * L], sizeof(V));
            seen[j] = V{};
        }
#pragma GCC unroll 16
        for (int step = 0; step < block; ++step) {
#pragma GCC unroll 16
            for (int j = 0; j < NV; ++j) {
                // point()'s step: the squares of the test are reused, and
                // 2.0 * x2 is x2 + x2 exactly.
                const V xx = zx[j] * zx[j];
                const V yy = zy[j] * zy[j];
                keep_max(seen[j], xx + yy);
                const V t = (zx[j] + zx[j]) * zy[j];
                zx[j] = xx - yy + cx[j];
                zy[j] = t + cy[j];
            }
        }
#pragma GCC unroll 16
        for (int j = 0; j < NV; ++j) {
            V n;
            __builtin_memcpy(&n, &s.n[j * L], sizeof(V));
            // Lanes to settle: escaped (not below 4, NaN included) or at
            // the limit after this block.
            const auto ok = (seen[j] < four) & (n < limit);
            if (all_lanes<decltype(ok), L>(ok)) {
                __builtin_memcpy(&s.zx[j * L], &zx[j], sizeof(V));
                __builtin_memcpy(&s.zy[j * L], &zy[j], sizeof(V));
                n += static_cast<double>(block);
                __builtin_memcpy(&s.n[j * L], &n, sizeof(V));
            } else {
                alignas(64) double zx1[L];
                alignas(64) double zy1[L];
                alignas(64) double seen1[L];
                __builtin_memcpy(zx1, &zx[j], sizeof(V));
                __builtin_memcpy(zy1, &zy[j], sizeof(V));
                __builtin_memcpy(seen1, &seen[j], sizeof(V));
                settle_lanes(job, s, j * L, L, zx1, zy1, seen1);
            }
        }
    }
}

// --- Logarithm and sine styles: a fixed number of steps, no test --------------

[[gnu::always_inline]] inline std::int16_t sine_value(double m) {
    if (!std::isfinite(m)) return 0;
    return static_cast<std::int16_t>((std::sin(m) + 1.0) * 128.0);
}

[[gnu::always_inline]] inline std::int16_t log_value(double m) {
    if (m == 0.0) return 0;
    if (!std::isfinite(m)) return 255;
    const auto count2 = static_cast<std::int16_t>(std::log(m));
    if (count2 > 25.5) return 255;
    return static_cast<std::int16_t>(count2 * 10);
}

template <typename V, int L, int NV, int steps>
[[gnu::always_inline]] inline void fixed_batch(batch_job& job) {
    constexpr int N = L * NV;
    for (int base = 0; base < job.count; base += N) {
        const int here = job.count - base < N ? job.count - base : N;
        alignas(64) double px[N];
        alignas(64) double py[N];
        for (int l = 0; l < N; ++l) {
            px[l] = 0.0;
            py[l] = 0.0;
            if (l < here) pixel_point(job, base + l, px[l], py[l]);
        }
        V zx[NV];
        V zy[NV];
        V cx[NV];
        V cy[NV];
#pragma GCC unroll 16
        for (int j = 0; j < NV; ++j) {
            __builtin_memcpy(&cx[j], &px[j * L], sizeof(V));
            __builtin_memcpy(&cy[j], &py[j * L], sizeof(V));
            zx[j] = V{};
            zy[j] = V{};
        }
#pragma GCC unroll 16
        for (int step = 0; step < steps; ++step) {
#pragma GCC unroll 16
            for (int j = 0; j < NV; ++j) {
                const V t = zx[j] * zx[j] - zy[j] * zy[j] + cx[j];
                zy[j] = (zx[j] + zx[j]) * zy[j] + cy[j];
                zx[j] = t;
            }
        }
        alignas(64) double m[N];
#pragma GCC unroll 16
        for (int j = 0; j < NV; ++j) {
            const V mj = zx[j] * zx[j] + zy[j] * zy[j];
            __builtin_memcpy(&m[j * L], &mj, sizeof(V));
        }
        for (int l = 0; l < here; ++l) {
            job.results[base + l] = steps == 4 ? sine_value(m[l]) : log_value(m[l]);
        }
    }
}

// --- The paths ------------------------------------------------------------------

// Vectors stepped together: enough to cover the latency of a step's
// dependent multiply and adds, few enough to stay in the 16 registers.
constexpr int escape_vectors = 3;
constexpr int fixed_vectors = 4;

template <typename V, int L>
[[gnu::always_inline]] inline void vector_batch(batch_job& job) {
    if (style_type == 2) {
        fixed_batch<V, L, fixed_vectors, 4>(job);
    } else if (style_type == 1) {
        fixed_batch<V, L, fixed_vectors, 8>(job);
    } else {
        escape_batch<V, L, escape_vectors>(job);
    }
}

void sse2_batch(batch_job& job) { vector_batch<v2d, 2>(job); }

[[gnu::target("avx2")]] void avx2_batch(batch_job& job) { vector_batch<v4d, 4>(job); }

void scalar_batch(const batch_job& job) {
    for (int i = 0; i < job.count; ++i) {
        const std::int16_t col =
            job.cols != nullptr ? job.cols[i]
                                : static_cast<std::int16_t>(job.first_col + i * job.col_step);
        const std::int16_t row = job.rows != nullptr ? job.rows[i] : job.row;
        job.results[i] = point(col, row, job.top_x, job.top_y, job.bot_x, job.bot_y);
    }
}

bool cpu_has_avx2() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
}

point_path active_path = best_point_path();

}  // namespace

bool point_path_available(point_path path) {
    switch (path) {
        case point_path::scalar:
        case point_path::sse2:
            return true;
        case point_path::avx2:
            return cpu_has_avx2();
    }
    return false;
}

point_path best_point_path() {
    return cpu_has_avx2() ? point_path::avx2 : point_path::sse2;
}

bool set_point_path(point_path path) {
    if (!point_path_available(path)) return false;
    active_path = path;
    return true;
}

point_path current_point_path() { return active_path; }

namespace {

void run_batch(batch_job& job) {
    if (job.count <= 0) return;
    switch (active_path) {
        case point_path::scalar:
            scalar_batch(job);
            return;
        case point_path::sse2:
            sse2_batch(job);
            return;
        case point_path::avx2:
            avx2_batch(job);
            return;
    }
}

batch_job make_job(int count, double top_x, double top_y, double bot_x, double bot_y,
                   std::int16_t* results) {
    batch_job job{};
    job.count = count;
    job.top_x = top_x;
    job.top_y = top_y;
    job.bot_x = bot_x;
    job.bot_y = bot_y;
    job.width = bot_x - top_x;
    job.height = bot_y - top_y;
    job.x_max = XMAX;
    job.y_max = YMAX;
    job.results = results;
    return job;
}

}  // namespace

void point_batch(const std::int16_t* cols, const std::int16_t* rows, int count,
                 double top_x, double top_y, double bot_x, double bot_y,
                 std::int16_t* results) {
    batch_job job = make_job(count, top_x, top_y, bot_x, bot_y, results);
    job.cols = cols;
    job.rows = rows;
    run_batch(job);
}

void point_run(std::int16_t first_col, std::int16_t col_step, std::int16_t row,
               int count, double top_x, double top_y, double bot_x, double bot_y,
               std::int16_t* results) {
    batch_job job = make_job(count, top_x, top_y, bot_x, bot_y, results);
    job.first_col = first_col;
    job.col_step = col_step;
    job.row = row;
    run_batch(job);
}
