// The evaluator alone: every pixel of a 1280x1024 screen, row by row, on
// each path (0 scalar, 1 sse2, 2 avx2, 3 generic). "iter/s" counts the
// iterations point() itself performs (the escape count, or 256 for a point
// that does not escape), so skipped points count as the work they save.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>

#include "point_batch.h"
#include "velmo.h"

namespace {

struct bench_view {
    const char* name;
    double top_x, top_y, bot_x, bot_y;
};

// The default view, and a deep view on the edge of the seahorse valley
// where most pixels run long.
constexpr std::array<bench_view, 4> views = {{
    {"default", -2.2, -1.2, 0.6, 1.2},
    {"deep", -0.7436438870372, 0.1318259042042 - 1.6e-10 * 1023 / 1279 / 2,
     -0.7436438870372 + 1.6e-10, 0.1318259042042 + 1.6e-10 * 1023 / 1279 / 2},
    {"inside", -0.3, -0.2, 0.0, 0.2},
    {"outside", 3.0, 3.0, 4.0, 4.0},
}};

double iterations_of_screen(const bench_view& v)
{
    double total = 0;
    for (int row = 0; row <= YMAX; ++row) {
        for (int col = 0; col <= XMAX; ++col) {
            const std::int16_t r =
                point(static_cast<std::int16_t>(col), static_cast<std::int16_t>(row), v.top_x,
                      v.top_y, v.bot_x, v.bot_y);
            total += r != 0 ? r : pmax;
        }
    }
    return total;
}

void evaluator(benchmark::State& state)
{
    const auto path = static_cast<point_path>(state.range(0));
    const bench_view& v = views[static_cast<std::size_t>(state.range(1))];
    XMAX = 1279;
    YMAX = 1023;
    style_type = 0;
    if (!set_point_path(path)) {
        state.SkipWithError("path not available on this processor");
        return;
    }
    const double per_screen = iterations_of_screen(v);
    std::array<std::int16_t, grv_max_width> results{};
    for (auto _ : state) {
        for (int row = 0; row <= YMAX; ++row) {
            point_run(0, 1, static_cast<std::int16_t>(row), XMAX + 1, v.top_x, v.top_y, v.bot_x,
                      v.bot_y, results.data());
            benchmark::DoNotOptimize(results.data());
        }
        benchmark::ClobberMemory();
    }
    state.counters["iter/s"] = benchmark::Counter(
        per_screen * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.SetLabel(v.name);
    (void)set_point_path(best_point_path());
}

// The fixed-step styles: iterated in vectors, log and sin per result.
void evaluator_style(benchmark::State& state)
{
    const auto path = static_cast<point_path>(state.range(0));
    XMAX = 1279;
    YMAX = 1023;
    style_type = static_cast<std::int16_t>(state.range(1));
    if (!set_point_path(path)) {
        state.SkipWithError("path not available on this processor");
        return;
    }
    std::array<std::int16_t, grv_max_width> results{};
    for (auto _ : state) {
        for (int row = 0; row <= YMAX; ++row) {
            point_run(0, 1, static_cast<std::int16_t>(row), XMAX + 1, -2.2, -1.2, 0.6, 1.2,
                      results.data());
            benchmark::DoNotOptimize(results.data());
        }
    }
    state.counters["pixel/s"] = benchmark::Counter(
        1280.0 * 1024.0 * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    style_type = 0;
    (void)set_point_path(best_point_path());
}

void paths_and_views(benchmark::internal::Benchmark* b)
{
    b->ArgNames({"path", "view"});
    for (int view = 0; view < 4; ++view)
        for (int path = 0; path < 4; ++path)
            b->Args({path, view});
    b->Unit(benchmark::kMillisecond);
}

void paths_and_styles(benchmark::internal::Benchmark* b)
{
    b->ArgNames({"path", "style"});
    for (int style = 1; style <= 2; ++style)
        for (int path = 0; path < 4; ++path)
            b->Args({path, style});
    b->Unit(benchmark::kMillisecond);
}

}  // namespace

BENCHMARK(evaluator)->Apply(paths_and_views);
BENCHMARK(evaluator_style)->Apply(paths_and_styles);
