// Every renderer returns 0 or 1. Linked with --wrap for the renderers'
// symbols (see fuzz/CMakeLists.txt), so each call the explorer makes between
// its files passes through here on its way to the real renderer.
#include "renderer_checks.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

renderer_views renderer_views_seen{};

namespace {

void seen(double top_x, double top_y, double bot_x, double bot_y)
{
    ++renderer_views_seen.calls;
    if (top_x == bot_x || top_y == bot_y) ++renderer_views_seen.collapsed;
    if (!std::isfinite(top_x) || !std::isfinite(top_y) || !std::isfinite(bot_x) ||
        !std::isfinite(bot_y)) {
        ++renderer_views_seen.non_finite;
    }
}

std::int16_t checked(std::int16_t result, const char* name)
{
    if (result != 0 && result != 1) {
        std::fprintf(stderr, "renderer %s returned %d, not 0 or 1\n", name, result);
        std::abort();
    }
    return result;
}

}  // namespace

extern "C" {
std::int16_t __real__Z8gen_mandddddsssss(double, double, double, double, std::int16_t,
                                        std::int16_t, std::int16_t, std::int16_t, std::int16_t);
std::int16_t __real__Z12box_gen_mandddddssss(double, double, double, double, std::int16_t,
                                            std::int16_t, std::int16_t, std::int16_t);
std::int16_t __real__Z11d3_gen_manddddd(double, double, double, double);

std::int16_t __wrap__Z8gen_mandddddsssss(double a, double b, double c, double d, std::int16_t e,
                                        std::int16_t f, std::int16_t g, std::int16_t h,
                                        std::int16_t k)
{
    seen(a, b, c, d);
    return checked(__real__Z8gen_mandddddsssss(a, b, c, d, e, f, g, h, k), "gen_mand");
}

std::int16_t __wrap__Z12box_gen_mandddddssss(double a, double b, double c, double d,
                                            std::int16_t e, std::int16_t f, std::int16_t g,
                                            std::int16_t h)
{
    seen(a, b, c, d);
    return checked(__real__Z12box_gen_mandddddssss(a, b, c, d, e, f, g, h), "box_gen_mand");
}

std::int16_t __wrap__Z11d3_gen_manddddd(double a, double b, double c, double d)
{
    seen(a, b, c, d);
    return checked(__real__Z11d3_gen_manddddd(a, b, c, d), "d3_gen_mand");
}
}
