// Every renderer returns 0 or 1. Linked into the fuzz target and the soak
// run, it installs itself as the renderers' watcher (velmo.h) before main,
// so it sees each renderer call on its way back.
#include "renderer_checks.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "velmo.h"

renderer_views renderer_views_seen{};

namespace {

void seen(double top_x, double top_y, double bot_x, double bot_y)
{
    ++renderer_views_seen.calls;
    if (top_x == bot_x || top_y == bot_y)
        ++renderer_views_seen.collapsed;
    if (!std::isfinite(top_x) || !std::isfinite(top_y) || !std::isfinite(bot_x) ||
        !std::isfinite(bot_y)) {
        ++renderer_views_seen.non_finite;
    }
}

void check(const char* name, double top_x, double top_y, double bot_x, double bot_y,
           std::int16_t result)
{
    seen(top_x, top_y, bot_x, bot_y);
    if (result != 0 && result != 1) {
        std::fprintf(stderr, "renderer %s returned %d, not 0 or 1\n", name, result);
        std::abort();
    }
}

[[maybe_unused]] const bool installed = (renderer_watch = check, true);

}  // namespace
