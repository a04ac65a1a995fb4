// The renderers with the worker pool evaluating ahead: 1, 2, 4, 8 and every
// available thread, at 1280x1024 on the best evaluator path, beside which
// bench_renderers.cpp gives the same renderers on one thread driven by
// scalar point (path 0), so that a speed-up is the ratio of two lines of
// one run. The deep view (most pixels run long) shows the evaluation alone:
// drawing its rows costs next to nothing. Headless; no key ever arrives.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "gravik.h"
#include "point_batch.h"
#include "pool.h"
#include "velmo.h"

namespace {

enum kind : int { full_rows = 0, sampled_rows = 1, boxes = 2, relief = 3, deep_rows = 4 };

struct rectangle {
    double top_x, top_y, bot_x, bot_y;
};
constexpr rectangle default_view{-2.2, -1.2, 0.6, 1.2};
// The evaluator benchmark's deep view, on the edge of the seahorse valley.
constexpr rectangle deep_view{-0.7436438870372, 0.1318259042042 - 1.6e-10 * 1023 / 1279 / 2,
                              -0.7436438870372 + 1.6e-10,
                              0.1318259042042 + 1.6e-10 * 1023 / 1279 / 2};

void renderer_threads(benchmark::State& state)
{
    const auto what = static_cast<kind>(state.range(0));
    const int threads =
        state.range(1) == 0 ? threads_available() : static_cast<int>(state.range(1));
    setenv("VELMO_VIDEO", "headless", 1);
    unsetenv("VELMO_KEYS");
    if (grv_init(0x107) != 0) {
        state.SkipWithError("no headless screen");
        return;
    }
    XMAX = static_cast<std::int16_t>(XResolution - 1);
    YMAX = static_cast<std::int16_t>(YResolution - 1);
    style_type = 0;
    // Without a key file the headless keyboard is standard input, which a
    // poll never finds waiting.
    (void)set_point_path(best_point_path());
    if (!set_thread_count(threads)) {
        state.SkipWithError("no worker pool in this build");
        return;
    }
    if (what == relief)
        clear_screen(128);
    const rectangle v = what == deep_rows ? deep_view : default_view;
    for (auto _ : state) {
        std::int16_t done = 0;
        switch (what) {
        case full_rows:
        case deep_rows:
            done = gen_mand(v.top_x, v.top_y, v.bot_x, v.bot_y, 0, XMAX, 0, YMAX, 1);
            break;
        case sampled_rows:
            done = gen_mand(v.top_x, v.top_y, v.bot_x, v.bot_y, 0, XMAX, 0, YMAX, 8);
            break;
        case boxes:
            done = box_gen_mand(v.top_x, v.top_y, v.bot_x, v.bot_y, 0, XMAX, 0, YMAX);
            break;
        case relief:
            done = d3_gen_mand(v.top_x, v.top_y, v.bot_x, v.bot_y);
            break;
        }
        if (what == boxes || what == relief) {
            // The kit may still be drawing the last blocks or triangles on
            // other threads; reading a pixel waits for them, as the
            // window's next frame or the next key read would.
            std::uint8_t pixel = 0;
            grv_get_raster_line(0, 0, 0, &pixel);
            benchmark::DoNotOptimize(pixel);
        }
        benchmark::DoNotOptimize(done);
        benchmark::ClobberMemory();
    }
    static constexpr std::array<const char*, 5> names = {"gen_mand step 1", "gen_mand step small",
                                                         "box_gen_mand", "d3_gen_mand",
                                                         "gen_mand step 1 deep view"};
    state.SetLabel(std::string(names[static_cast<std::size_t>(what)]) + " 1280x1024, " +
                   std::to_string(thread_count()) + " threads");
    (void)set_thread_count(threads_available());
}

void kinds_and_threads(benchmark::internal::Benchmark* b)
{
    b->ArgNames({"renderer", "threads"});
    // 0: every thread available.
    for (int what = 0; what < 5; ++what)
        for (int threads : {1, 2, 4, 8, 0})
            b->Args({what, threads});
    b->Unit(benchmark::kMillisecond);
    b->UseRealTime();
}

}  // namespace

BENCHMARK(renderer_threads)->Apply(kinds_and_threads);
