// What presenting in a window costs while drawing: the same renderers at
// 1280x1024 on the best evaluator path, headless (video 0) beside a real
// window (video 1), to which the key poll hands frames over, with the
// frames it presented a second. Needs a display:
// under xvfb-run when there is none; without one the window lines are
// skipped.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "gravik_inspect.h"
#include "point_batch.h"
#include "velmo.h"

namespace {

void presenting(benchmark::State& state)
{
    const auto kind = state.range(0);
    const bool windowed = state.range(1) != 0;
    if (windowed && std::getenv("DISPLAY") == nullptr) {
        state.SkipWithError("no display (run under xvfb-run)");
        return;
    }
    setenv("VELMO_VIDEO", windowed ? "window" : "headless", 1);
    unsetenv("VELMO_KEYS");
    if (grv_init(0x107) != 0) {
        state.SkipWithError("the screen cannot be opened");
        return;
    }
    XMAX = static_cast<std::int16_t>(XResolution - 1);
    YMAX = static_cast<std::int16_t>(YResolution - 1);
    style_type = 0;
    // Polls still present the window; no key ever arrives (VELMO_KEYS is
    // unset, and nobody types into the window).
    (void)set_point_path(best_point_path());
    if (kind == 2)
        clear_screen(128);
    const unsigned long frames_before = grv_window_frames();
    for (auto _ : state) {
        std::int16_t done = 0;
        if (kind == 0)
            done = gen_mand(-2.2, -1.2, 0.6, 1.2, 0, XMAX, 0, YMAX, 1);
        if (kind == 1)
            done = box_gen_mand(-2.2, -1.2, 0.6, 1.2, 0, XMAX, 0, YMAX);
        if (kind == 2) {
            done = d3_gen_mand(-2.2, -1.2, 0.6, 1.2);
            // Its last triangles drawn, as headless as in the window.
            std::uint8_t pixel = 0;
            grv_get_raster_line(0, 0, 0, &pixel);
            benchmark::DoNotOptimize(pixel);
        }
        benchmark::DoNotOptimize(done);
    }
    state.counters["frames"] = benchmark::Counter(
        static_cast<double>(grv_window_frames() - frames_before), benchmark::Counter::kIsRate);
    static constexpr std::array<const char*, 3> names = {"gen_mand step 1", "box_gen_mand",
                                                         "d3_gen_mand"};
    state.SetLabel(std::string(names[static_cast<std::size_t>(kind)]) +
                   (windowed ? " in a window" : " headless"));
    grv_set_svga_mode(3);
}

void kinds_and_video(benchmark::internal::Benchmark* b)
{
    b->ArgNames({"renderer", "video"});
    for (int kind = 0; kind < 3; ++kind)
        for (int video = 0; video < 2; ++video)
            b->Args({kind, video});
    b->Unit(benchmark::kMillisecond);
}

}  // namespace

BENCHMARK(presenting)->Apply(kinds_and_video);
