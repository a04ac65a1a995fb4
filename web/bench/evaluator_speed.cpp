// The evaluator alone, the same program natively and in the browser: every
// pixel of a 1280x1024 screen, a batch of rows at a time as the row renderer
// asks for them, on each path this build has, for three views and the three
// colouring styles. Prints one line per (path, view, style): the best of a
// few runs in milliseconds, so that web/bench/measure.py can set the
// browser against the native SSE2 path.
#include <chrono>
#include <cstdint>
#include <cstdio>

#include "point_batch.h"
#include "velmo.h"

// The globals that start-up and the command loop own in velmo.
std::int16_t XMAX = 1279;
std::int16_t YMAX = 1023;
std::int16_t style_type = 0;

namespace {

struct view {
    const char* name;
    double top_x, top_y, bot_x, bot_y;
};

constexpr view views[] = {
    {"default", -2.2, -1.2, 0.6, 1.2},
    {"seahorse", -0.7476, 0.0996, -0.7396, 0.1060},
    {"outside", 3.0, 3.0, 4.0, 4.0},
};

std::int16_t results[8 * 1280];

double screen_ms(const view& v)
{
    const auto start = std::chrono::steady_clock::now();
    for (int row = 0; row <= YMAX; row += 8) {
        point_rows(0, 1, XMAX + 1, static_cast<std::int16_t>(row), 1, 8, v.top_x, v.top_y, v.bot_x,
                   v.bot_y, results);
    }
    const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
    return took.count();
}

}  // namespace

int main()
{
    const struct {
        point_path path;
        const char* name;
    } paths[] = {{point_path::scalar, "scalar"},
                 {point_path::sse2, "sse2"},
                 {point_path::avx2, "avx2"},
                 {point_path::generic, "generic"}};
    for (const auto& p : paths) {
        if (!set_point_path(p.path))
            continue;
        for (const auto& v : views) {
            for (std::int16_t style = 0; style <= 2; ++style) {
                style_type = style;
                double best = 1e300;
                for (int run = 0; run < 5; ++run) {
                    const double ms = screen_ms(v);
                    best = ms < best ? ms : best;
                }
                std::printf("speed %s %s %d %.3f\n", p.name, v.name, style, best);
                std::fflush(stdout);
            }
        }
    }
    std::printf("speed done\n");
    return 0;
}
