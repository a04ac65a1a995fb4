// The renderers over the whole screen of the default view, each driven by
// scalar point (path 0) beside the SSE2 (1) and AVX2 (2) evaluators, on
// one thread (bench_threads.cpp has the pool), so that a speed-up is the
// ratio of two lines of one run. Headless: the kit
// draws into memory and no key ever arrives.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <cstdlib>

#include "gravik.h"
#include "point_batch.h"
#include "pool.h"
#include "velmo.h"

namespace {

constexpr std::array<std::int16_t, 5> modes = {0x100, 0x101, 0x103, 0x105, 0x107};

enum renderer_kind : int { full_rows = 0, sampled_rows = 1, boxes = 2, relief = 3 };

bool open_mode(benchmark::State& state, std::int16_t mode)
{
    setenv("VELMO_VIDEO", "headless", 1);
    unsetenv("VELMO_KEYS");
    if (grv_init(mode) != 0) {
        state.SkipWithError("no headless screen");
        return false;
    }
    XMAX = static_cast<std::int16_t>(XResolution - 1);
    YMAX = static_cast<std::int16_t>(YResolution - 1);
    style_type = 0;
    // Without a key file the headless keyboard is standard input, which a
    // poll never finds waiting.
    return true;
}

void renderer(benchmark::State& state)
{
    const auto kind = static_cast<renderer_kind>(state.range(0));
    const std::size_t mode_index = static_cast<std::size_t>(state.range(1));
    const auto path = static_cast<point_path>(state.range(2));
    if (!open_mode(state, modes[mode_index]))
        return;
    if (!set_point_path(path)) {
        state.SkipWithError("path not available on this processor");
        return;
    }
    // The preview step of the mode: its resolution number + 3.
    const auto small = static_cast<std::int16_t>(mode_index + 1 + 3);
    if (kind == relief)
        clear_screen(128);
    (void)set_thread_count(1);
    for (auto _ : state) {
        std::int16_t done = 0;
        switch (kind) {
        case full_rows:
            done = gen_mand(-2.2, -1.2, 0.6, 1.2, 0, XMAX, 0, YMAX, 1);
            break;
        case sampled_rows:
            done = gen_mand(-2.2, -1.2, 0.6, 1.2, 0, XMAX, 0, YMAX, small);
            break;
        case boxes:
            done = box_gen_mand(-2.2, -1.2, 0.6, 1.2, 0, XMAX, 0, YMAX);
            break;
        case relief:
            done = d3_gen_mand(-2.2, -1.2, 0.6, 1.2);
            break;
        }
        benchmark::DoNotOptimize(done);
        benchmark::ClobberMemory();
    }
    static constexpr std::array<const char*, 4> names = {"gen_mand step 1", "gen_mand step small",
                                                         "box_gen_mand", "d3_gen_mand"};
    static constexpr std::array<const char*, 5> sizes = {"640x400", "640x480", "800x600",
                                                         "1024x768", "1280x1024"};
    state.SetLabel(std::string(names[static_cast<std::size_t>(kind)]) + " " + sizes[mode_index]);
    (void)set_point_path(best_point_path());
    (void)set_thread_count(threads_available());
}

void renderers_modes_paths(benchmark::internal::Benchmark* b)
{
    b->ArgNames({"renderer", "mode", "path"});
    for (int kind = 0; kind < 4; ++kind)
        for (int mode = 0; mode < 5; ++mode)
            for (int path = 0; path < 3; ++path)
                b->Args({kind, mode, path});
    b->Unit(benchmark::kMillisecond);
}

}  // namespace

BENCHMARK(renderer)->Apply(renderers_modes_paths);
