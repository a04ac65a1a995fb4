/*
 * Keeps one cycling state for the whole run and redraws the registers only when its offset differs
 * from the one last shown. Key commands and ticks advance that state by the kit's clock, key reads
 * by single steps.
 */
#include "cycling.h"

#include "colour_cycle.h"
#include "gravik.h"
#include "palettes.h"

namespace {

colour_cycle cycle{};
int shown_offset = 0;

// The registers follow the steps taken (a key settles those due first).
void show_if_moved()
{
    // A whole round of 255 steps leaves the offset as it was, so nothing is redrawn.
    if (cycle.offset != shown_offset) {
        shown_offset = cycle.offset;
        palette_show(shown_offset);
    }
}

}  // namespace

void cycling_start()
{
    cycle = colour_cycle{};
    shown_offset = 0;
}

void cycling_toggle()
{
    cycle_toggle(cycle, grv_seconds());
    show_if_moved();
}

void cycling_reverse()
{
    cycle_reverse(cycle, grv_seconds());
    show_if_moved();
}

void cycling_slower()
{
    cycle_slower(cycle, grv_seconds());
    show_if_moved();
}

void cycling_faster()
{
    cycle_faster(cycle, grv_seconds());
    show_if_moved();
}

double cycling_tick()
{
    if (!cycle.running)
        return -1.0;
    const double now = grv_seconds();
    static_cast<void>(cycle_steps_by_time(cycle, now));
    show_if_moved();
    // The next step falls where (now - since) * speed + part reaches taken + 1.
    const double next =
        cycle.since + (static_cast<double>(cycle.taken + 1) - cycle.part) / cycle.speed - now;
    // At speed 30 with half a step kept, the first falls 1/60 second after `since`. Rounding must
    // not give a negative wait, which would read as not cycling.
    return next > 0.0 ? next : 0.0;
}

void cycling_key_read()
{
    if (!cycle.running)
        return;
    cycle_step_for_key(cycle);
    show_if_moved();
}

int cycling_offset() { return cycle.offset; }
