// The colouring formulas' logarithm and sine, one call at a time, on each
// way inside them: arguments the quick way decides, the sines from 10^6 up
// that the middle way takes, and the fixed-point way that decides what the
// others cannot (about one argument in 10^5), called on its own.
#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <random>

#include "point_formula.h"
#include "point_math.h"

namespace {

constexpr std::size_t count = 1024;

// 2^from <= x < 2^to, the exponent uniform.
std::array<double, count> arguments(int from, int to)
{
    std::mt19937_64 random(5);
    std::array<double, count> a{};
    for (double& x : a)
        x = std::ldexp(1.0 + static_cast<double>(random() >> 11) * 0x1p-53,
                       from + static_cast<int>(random() % static_cast<unsigned>(to - from)));
    return a;
}

template <double (*f)(double)>
void calls(benchmark::State& state, const std::array<double, count>& a)
{
    for (auto _ : state) {
        double sum = 0.0;
        for (const double x : a)
            sum += f(x);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * count));
}

// 0: the quick way (1e-9 to 1e9, the squared moduli of most pixels); 1:
// the fixed-point way alone on the same arguments.
void log_way(benchmark::State& state)
{
    const auto a = arguments(-30, 30);
    if (state.range(0) == 0)
        calls<point_log>(state, a);
    else
        calls<wide_log>(state, a);
}

// 0: the quick way (2^-26 to 2^19); 1: the middle way (2^20 to 2^1000);
// 2: the fixed-point way alone on the middle way's arguments.
void sin_way(benchmark::State& state)
{
    const auto a = state.range(0) == 0 ? arguments(-26, 19) : arguments(20, 1000);
    if (state.range(0) < 2)
        calls<point_sin>(state, a);
    else
        calls<wide_sin>(state, a);
}

}  // namespace

BENCHMARK(log_way)->ArgName("way")->DenseRange(0, 1)->Unit(benchmark::kMicrosecond);
BENCHMARK(sin_way)->ArgName("way")->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);
