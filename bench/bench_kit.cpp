// What the kit's own entry points cost, without any evaluation around them:
// the renderers' key poll, the box renderer's uniform blocks, a row of the
// row renderer, the relief's two-pixel-wide triangles, and the selection
// box's lines. Headless at 1280x1024, so nothing is presented. The
// triangles also on every core: the calling thread files them and the
// pool's threads draw them (a full ring makes it wait for them).
#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "gravik.h"
#include "pool.h"

namespace {

bool open_screen(benchmark::State& state)
{
    setenv("VELMO_VIDEO", "headless", 1);
    unsetenv("VELMO_KEYS");
    if (grv_init(0x107) != 0) {
        state.SkipWithError("no headless screen");
        return false;
    }
    return true;
}

void kit_poll(benchmark::State& state)
{
    if (!open_screen(state))
        return;
    for (auto _ : state)
        benchmark::DoNotOptimize(kbd_key_waiting());
    grv_set_svga_mode(3);
}

void kit_block(benchmark::State& state)
{
    if (!open_screen(state))
        return;
    std::int16_t x = 0;
    for (auto _ : state) {
        grv_set_color(static_cast<std::int16_t>(x & 255));
        grv_move_to(x, 100);
        grv_rect_fill(static_cast<std::int16_t>(x + 5), 105);
        x = static_cast<std::int16_t>((x + 5) % 1270);
    }
    benchmark::ClobberMemory();
    grv_set_svga_mode(3);
}

void kit_row(benchmark::State& state)
{
    if (!open_screen(state))
        return;
    std::array<std::uint8_t, grv_max_width> line{};
    for (std::size_t i = 0; i < line.size(); ++i)
        line[i] = static_cast<std::uint8_t>(i * 7);
    std::int16_t y = 0;
    for (auto _ : state) {
        grv_raster_line(0, 1279, y, line.data());
        y = static_cast<std::int16_t>((y + 1) % 1024);
    }
    benchmark::ClobberMemory();
    grv_set_svga_mode(3);
}

void kit_triangle(benchmark::State& state)
{
    if (!open_screen(state))
        return;
    const int threads =
        state.range(0) == 0 ? threads_available() : static_cast<int>(state.range(0));
    if (!set_thread_count(threads)) {
        state.SkipWithError("no worker pool in this build");
        return;
    }
    std::int16_t x = 0;
    for (auto _ : state) {
        grv_shaded_triangle(x, 200, 10, static_cast<std::int16_t>(x + 2), 203, 200,
                            static_cast<std::int16_t>(x + 1), 206, 90);
        x = static_cast<std::int16_t>((x + 2) % 1270);
    }
    // The last triangles filed are drawn.
    std::uint8_t pixel = 0;
    grv_get_raster_line(0, 0, 200, &pixel);
    benchmark::DoNotOptimize(pixel);
    benchmark::ClobberMemory();
    state.SetLabel(std::to_string(thread_count()) + " threads");
    (void)set_thread_count(threads_available());
    grv_set_svga_mode(3);
}

void kit_box_lines(benchmark::State& state)
{
    if (!open_screen(state))
        return;
    for (auto _ : state) {
        grv_set_color(128);
        grv_h_line(300, 300, 349);
        grv_h_line(349, 300, 349);
        grv_v_line(300, 300, 349);
        grv_v_line(349, 300, 349);
    }
    benchmark::ClobberMemory();
    grv_set_svga_mode(3);
}

}  // namespace

BENCHMARK(kit_poll);
BENCHMARK(kit_block);
BENCHMARK(kit_row);
BENCHMARK(kit_triangle)->ArgName("threads")->Arg(1)->Arg(0);
BENCHMARK(kit_box_lines);
