// The escape count at other iteration limits, mode 5's 1280x1024 on the
// best path, on one thread and on every core (the worker pool, 8 rows a
// unit as the row renderer takes them). Two views:
// - the seahorse valley at width 1e-6, where every pixel is inside at 256
//   and most pixels escape late or cycle at 65536: the
//   rate of iterations at 65536 should stay within 10% of that at 256
//   ("iter/s" counts the iterations the plain loop performs, min(n, limit)
//   a pixel, which a cycle seen early makes larger than what the loop does;
//   "performed iter/s" estimates what the loop does);
// - the period-3 bulb filling the screen, about 90% inside: a picture at
//   1048576 should take under 20 times as long as at 256 (the periodicity
//   check ends cycling orbits long before the limit).
#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>

#include "point_batch.h"
#include "pool.h"
#include "velmo.h"

namespace {

struct limit_view {
    const char* name;
    double cx, cy, width;
};

constexpr std::array<limit_view, 2> views = {{
    {"seahorse 1e-6", -0.7436439, 0.1318259, 1e-6},
    {"period-3 bulb", -0.1226, 0.7449, 0.19},
}};

constexpr int screen_width = 1280;
constexpr int screen_height = 1024;

struct rectangle {
    double top_x, top_y, bot_x, bot_y;
};

rectangle view_rectangle(const limit_view& v)
{
    const double height = v.width * (screen_height - 1) / (screen_width - 1);
    return {v.cx - v.width / 2, v.cy - height / 2, v.cx + v.width / 2, v.cy + height / 2};
}

// The iterations of the plain loop at the pixel (min(n, limit)), and
// whether it stays inside. A cycle found bit for bit counts as the limit, as
// the plain loop would run it there.
int plain_iterations(double x, double y, int limit, bool& inside)
{
    double zx = 0.0;
    double zy = 0.0;
    double sx = 0.0;
    double sy = 0.0;
    int save_at = 16;
    inside = false;
    for (int n = 0; n < limit; ++n) {
        if (zx * zx + zy * zy >= 4.0)
            return n;
        const double nx = zx * zx - zy * zy + x;
        zy = (zx + zx) * zy + y;
        zx = nx;
        if (zx == sx && zy == sy)
            break;
        if (n + 1 == save_at) {
            sx = zx;
            sy = zy;
            save_at *= 2;
        }
    }
    inside = true;
    return limit;
}

// About the iterations the vector paths perform at the pixel: as the plain
// loop, but above the limit 512 a cycle is seen only where they look for it,
// every 32 steps from the 8 that every pixel first takes, against a value
// saved at 16 steps and again each time the count doubles. Where a batch's
// blocks fall differs by a few steps a pixel, so this is an estimate.
double vector_iterations(double x, double y, int limit)
{
    constexpr int pre_steps = 8;
    constexpr int check_steps = 32;
    const bool watching = limit > 512;
    double zx = 0.0;
    double zy = 0.0;
    double sx = 0.0;
    double sy = 0.0;
    int save_at = 2 * pre_steps;
    for (int n = 0; n < limit; ++n) {
        if (zx * zx + zy * zy >= 4.0)
            return n;
        const double nx = zx * zx - zy * zy + x;
        zy = (zx + zx) * zy + y;
        zx = nx;
        const int count = n + 1;
        if (count == pre_steps) {
            sx = zx;
            sy = zy;
        }
        if (watching && count > pre_steps && (count - pre_steps) % check_steps == 0) {
            if (zx == sx && zy == sy)
                return count;
            if (count >= save_at) {
                sx = zx;
                sy = zy;
                save_at = 2 * count;
            }
        }
    }
    return limit;
}

rectangle the_view;
std::array<std::array<std::int16_t, screen_width>, screen_height> screen{};

// A unit of 8 rows in one batch, as the row renderer evaluates them: lanes
// freed near the end of a row go on with the next.
constexpr int rows_per_unit = 8;
constexpr int units = screen_height / rows_per_unit;

void evaluate_unit(int unit)
{
    point_rows(0, 1, screen_width, static_cast<std::int16_t>(unit * rows_per_unit), 1,
               rows_per_unit, the_view.top_x, the_view.top_y, the_view.bot_x, the_view.bot_y,
               screen[static_cast<std::size_t>(unit * rows_per_unit)].data());
}

void escape_count_at_limit(benchmark::State& state)
{
    const limit_view& v = views[static_cast<std::size_t>(state.range(0))];
    const auto limit = static_cast<int>(state.range(1));
    const int threads =
        state.range(2) == 0 ? threads_available() : static_cast<int>(state.range(2));
    XMAX = screen_width - 1;
    YMAX = screen_height - 1;
    style_type = 0;
    iteration_limit = limit;
    the_view = view_rectangle(v);
    (void)set_point_path(best_point_path());
    if (!set_thread_count(threads)) {
        state.SkipWithError("no worker pool in this build");
        return;
    }
    double per_screen = 0;
    double performed = 0;
    double escaping = 0;
    int inside = 0;
    // The bulb's plain count at the largest limit would take hours: its
    // figure is the time alone.
    const bool count = limit <= 65536;
    for (int row = 0; count && row <= YMAX; ++row) {
        for (int col = 0; col <= XMAX; ++col) {
            const double x = the_view.top_x + (col * (the_view.bot_x - the_view.top_x)) / XMAX;
            const double y = the_view.bot_y - (row * (the_view.bot_y - the_view.top_y)) / YMAX;
            bool in = false;
            const int n = plain_iterations(x, y, limit, in);
            per_screen += n;
            performed += vector_iterations(x, y, limit);
            escaping += in ? 0 : n;
            inside += in;
        }
    }
    for (auto _ : state) {
        if (threads == 1) {
            for (int unit = 0; unit < units; ++unit)
                evaluate_unit(unit);
        } else {
            ahead_start(units, evaluate_unit);
            for (int unit = 0; unit < units; ++unit)
                ahead_wait(unit);
            ahead_stop();
        }
        benchmark::DoNotOptimize(screen.data());
        benchmark::ClobberMemory();
    }
    if (count) {
        state.counters["iter/s"] = benchmark::Counter(
            per_screen * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
        // The escaping pixels' iterations alone, which every path performs
        // one by one: a floor under the loop's own rate, since the inside
        // pixels' cycles end early.
        state.counters["escaping iter/s"] = benchmark::Counter(
            escaping * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
        // What the loop itself performs (estimated), cycles ended early:
        // the rate the limit must not slow.
        state.counters["performed iter/s"] = benchmark::Counter(
            performed * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
        state.counters["inside"] = static_cast<double>(inside) / (screen_width * screen_height);
    }
    state.SetLabel(v.name);
    iteration_limit = pmax;
}

void views_and_limits(benchmark::internal::Benchmark* b)
{
    b->ArgNames({"view", "limit", "threads"});
    for (const int threads : {1, 0}) {
        for (const int limit : {256, 65536})
            b->Args({0, limit, threads});
        for (const int limit : {256, 65536, 1048576})
            b->Args({1, limit, threads});
    }
    b->Unit(benchmark::kMillisecond);
    b->UseRealTime();
}

}  // namespace

BENCHMARK(escape_count_at_limit)->Apply(views_and_limits);
