// The deep evaluator on a 640x400 picture of the seahorse valley at width
// 1e-30 with the limit 100000:
//   deep_reference    the reference orbit in MPFR and its approximations;
//   deep_picture/T    the whole picture on T threads (each takes the next
//                     row not taken, as velmo's pool hands out a poster's);
//   brute_force       a sample of the picture's pixels, every step in MPFR,
//                     with "picture_s" its extrapolation to the picture;
//   double_view       the double evaluator's rate on a double view of the
//                     same valley at the same limit.
// "iter/s" counts the tests each pixel passes (a step skipped by the
// bilinear approximation counts as done, as the double evaluator's
// shortcuts count as the steps they save).
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <thread>
#include <vector>

#include "deep_evaluator.h"
#include "deep_view.h"
#include "point_batch.h"
#include "point_formula.h"
#include "velmo.h"

namespace {

constexpr int pic_x_max = 639;
constexpr int pic_y_max = 399;
constexpr std::int32_t bench_limit = 100000;
constexpr const char* seahorse_x = "-0.743643887037158704752191506114774";
constexpr const char* seahorse_y = "0.131825904205311970493132056385139";

void seahorse(deep_view& v)
{
    deep_view_init(v);
    deep_view_set(v, seahorse_x, seahorse_y, wide_from_double(1e-30),
                  wide_from_double(1e-30 * 400.0 / 640.0));
}

double picture_iterations()
{
    double total = 0;
    for (int row = 0; row <= pic_y_max; ++row)
        for (int col = 0; col <= pic_x_max; ++col)
            total += deep_escape_passed(deep_offset_x(deep_ref.width, col, pic_x_max),
                                        deep_offset_y(deep_ref.height, row, pic_y_max));
    return total;
}

void deep_reference(benchmark::State& state)
{
    iteration_limit = bench_limit;
    deep_view v;
    seahorse(v);
    for (auto _ : state)
        deep_reference_compute(v, pic_x_max, pic_y_max);
    state.counters["orbit"] = deep_ref.end;
    deep_view_clear(v);
    iteration_limit = pmax;
}
BENCHMARK(deep_reference)->Unit(benchmark::kMillisecond);

void deep_picture(benchmark::State& state)
{
    iteration_limit = bench_limit;
    deep_view v;
    seahorse(v);
    deep_reference_compute(v, pic_x_max, pic_y_max);
    const double iterations = picture_iterations();
    const int threads = static_cast<int>(state.range(0));
    if (!set_deep_path(static_cast<deep_path>(state.range(1)))) {
        state.SkipWithError("path not available");
        return;
    }
    static std::int16_t picture[pic_y_max + 1][pic_x_max + 1];
    for (auto _ : state) {
        std::atomic<int> next_row{0};
        std::vector<std::thread> pool;
        for (int t = 0; t < threads; ++t)
            pool.emplace_back([&next_row] {
                for (int row = next_row++; row <= pic_y_max; row = next_row++)
                    deep_point_row(0, pic_x_max + 1, row, picture[row]);
            });
        for (auto& th : pool)
            th.join();
        benchmark::DoNotOptimize(picture);
    }
    state.counters["iter/s"] =
        benchmark::Counter(iterations, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["iter/s/thread"] =
        benchmark::Counter(iterations / threads, benchmark::Counter::kIsIterationInvariantRate);
    deep_view_clear(v);
    (void)set_deep_path(deep_path::scalar);
    iteration_limit = pmax;
}
// Arguments: threads, path (0 scalar, 1 generic, 2 sse2, 3 avx2).
BENCHMARK(deep_picture)
    ->Args({1, 0})
    ->Args({1, 1})
    ->Args({1, 2})
    ->Args({1, 3})
    ->Args({static_cast<int>(std::thread::hardware_concurrency()), 3})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseRealTime();

// Tests passed by centre + dc, every step at `bits` in MPFR.
int brute_passed(const deep_view& v, double dcx, double dcy, mpfr_prec_t bits)
{
    mpfr_t cx, cy, zx, zy, xx, yy, t;
    mpfr_init2(cx, bits + 200);
    mpfr_init2(cy, bits + 200);
    mpfr_add_d(cx, v.centre_x, dcx, MPFR_RNDN);
    mpfr_add_d(cy, v.centre_y, dcy, MPFR_RNDN);
    for (mpfr_ptr p : {zx, zy, xx, yy, t})
        mpfr_init2(p, bits);
    mpfr_set_zero(zx, 1);
    mpfr_set_zero(zy, 1);
    int passed = 0;
    while (passed < iteration_limit) {
        mpfr_sqr(xx, zx, MPFR_RNDN);
        mpfr_sqr(yy, zy, MPFR_RNDN);
        mpfr_add(t, xx, yy, MPFR_RNDN);
        if (!(mpfr_cmp_ui(t, 4) < 0))
            break;
        ++passed;
        mpfr_mul(t, zx, zy, MPFR_RNDN);
        mpfr_mul_2ui(t, t, 1, MPFR_RNDN);
        mpfr_add(zy, t, cy, MPFR_RNDN);
        mpfr_sub(t, xx, yy, MPFR_RNDN);
        mpfr_add(zx, t, cx, MPFR_RNDN);
    }
    for (mpfr_ptr p : {cx, cy, zx, zy, xx, yy, t})
        mpfr_clear(p);
    return passed;
}

// Every 1601st pixel of the picture (160 of 256000), spread over its rows
// and columns.
void brute_force(benchmark::State& state)
{
    iteration_limit = bench_limit;
    deep_view v;
    seahorse(v);
    const mpfr_prec_t bits = deep_view_precision(v, pic_x_max, pic_y_max) + 64;
    constexpr int pixels = (pic_x_max + 1) * (pic_y_max + 1);
    constexpr int stride = 1601;
    double sampled = 0;
    double seconds = 0;
    for (auto _ : state) {
        sampled = 0;
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < pixels; i += stride) {
            const int col = i % (pic_x_max + 1);
            const int row = i / (pic_x_max + 1);
            benchmark::DoNotOptimize(
                brute_passed(v, deep_offset_x(wide_to_double(v.width), col, pic_x_max),
                             deep_offset_y(wide_to_double(v.height), row, pic_y_max), bits));
            ++sampled;
        }
        seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    state.counters["pixels"] = sampled;
    state.counters["picture_s"] = seconds * pixels / sampled;
    deep_view_clear(v);
    iteration_limit = pmax;
}
BENCHMARK(brute_force)->Unit(benchmark::kSecond)->Iterations(1);

// The double evaluator on one core, a 640x400 double view of the valley at
// width 1e-9 (doubles still resolve it) with the same limit; its
// iterations are the tests escape_steps counts.
void double_view(benchmark::State& state)
{
    iteration_limit = bench_limit;
    const double w = 1e-9;
    const double h = w * 400.0 / 640.0;
    const double cx = -0.7436438870371587;
    const double cy = 0.13182590420531197;
    const double top_x = cx - w / 2, bot_x = cx + w / 2, top_y = cy - h / 2, bot_y = cy + h / 2;
    XMAX = pic_x_max;
    YMAX = pic_y_max;
    double iterations = 0;
    for (int row = 0; row <= pic_y_max; ++row)
        for (int col = 0; col <= pic_x_max; ++col)
            iterations += escape_steps(0.0, 0.0, map_x<double>(col, top_x, bot_x - top_x, XMAX),
                                       map_y<double>(row, bot_y, bot_y - top_y, YMAX), 0);
    static std::int16_t row_values[pic_x_max + 1];
    for (auto _ : state)
        for (int row = 0; row <= pic_y_max; ++row)
            point_run(0, 1, static_cast<std::int16_t>(row), pic_x_max + 1, top_x, top_y, bot_x,
                      bot_y, row_values);
    state.counters["iter/s"] =
        benchmark::Counter(iterations, benchmark::Counter::kIsIterationInvariantRate);
    iteration_limit = pmax;
}
BENCHMARK(double_view)->Unit(benchmark::kMillisecond);

}  // namespace
