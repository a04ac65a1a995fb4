// What a step of colour cycling costs the drawing thread: the palette
// turned one step and all 256 registers written (palette_show), headless at
// 1280x1024; and the turn alone (cycle_shown). At the fastest speed, 240
// steps a second, this is what cycling adds to each second of drawing.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <cstdlib>

#include "colour_cycle.h"
#include "gravik.h"
#include "palettes.h"

namespace {

std::array<std::uint8_t, 768> ramp()
{
    std::array<std::uint8_t, 768> p{};
    for (std::size_t i = 0; i < p.size(); ++i)
        p[i] = static_cast<std::uint8_t>(i * 5);
    return p;
}

void colour_cycle_step(benchmark::State& state)
{
    setenv("VELMO_VIDEO", "headless", 1);
    unsetenv("VELMO_KEYS");
    if (grv_init(0x107) != 0) {
        state.SkipWithError("no headless screen");
        return;
    }
    palettes_start(ramp(), "ramp", false);
    int offset = 0;
    for (auto _ : state) {
        offset = (offset + 1) % cycle_registers;
        palette_show(offset);
    }
    grv_set_svga_mode(3);
}

void colour_cycle_turn(benchmark::State& state)
{
    const std::array<std::uint8_t, 768> palette = ramp();
    std::array<std::uint8_t, 768> shown{};
    int offset = 0;
    for (auto _ : state) {
        offset = (offset + 1) % cycle_registers;
        cycle_shown(palette, offset, shown);
        benchmark::DoNotOptimize(shown.data());
    }
}

}  // namespace

BENCHMARK(colour_cycle_step);
BENCHMARK(colour_cycle_turn);
