#include "colour_cycle.h"

#include <algorithm>
#include <cmath>

namespace {

// The steps due so far are taken, and counting starts again at `now`
// with the part of a step already run kept, at whatever speed follows.
void settle(colour_cycle& cycle, double now)
{
    static_cast<void>(cycle_steps_by_time(cycle, now));
    const double part = (now - cycle.since) * cycle.speed - static_cast<double>(cycle.taken);
    cycle.since = now;
    cycle.taken = 0;
    cycle.part = part > 0.0 && part < 1.0 ? part : 0.0;
}

}  // namespace

void cycle_toggle(colour_cycle& cycle, double now)
{
    settle(cycle, now);
    cycle.running = !cycle.running;
    cycle.part = 0.0;
}

void cycle_reverse(colour_cycle& cycle, double now)
{
    settle(cycle, now);
    cycle.direction = -cycle.direction;
}

void cycle_slower(colour_cycle& cycle, double now)
{
    settle(cycle, now);
    cycle.speed = cycle.speed / 2 < cycle_speed_least ? cycle_speed_least : cycle.speed / 2;
}

void cycle_faster(colour_cycle& cycle, double now)
{
    settle(cycle, now);
    cycle.speed = cycle.speed * 2 > cycle_speed_most ? cycle_speed_most : cycle.speed * 2;
}

int cycle_steps_by_time(colour_cycle& cycle, double now)
{
    if (!cycle.running)
        return 0;
    const double run = (now - cycle.since) * cycle.speed + cycle.part;
    if (!(run >= static_cast<double>(cycle.taken))) {
        // The clock went back (or is not a number): counting starts again.
        cycle.since = now;
        cycle.taken = 0;
        cycle.part = 0.0;
        return 0;
    }
    // A long pause turns the registers as many whole rounds as it likes;
    // only the steps past them show.
    const double total = std::floor(std::min(run, 1e15));
    const double due = total - static_cast<double>(cycle.taken);
    cycle.taken = static_cast<long long>(total);
    const int steps = static_cast<int>(std::fmod(due, cycle_registers));
    cycle_advance(cycle, steps);
    return steps;
}

void cycle_step_for_key(colour_cycle& cycle)
{
    if (cycle.running)
        cycle_advance(cycle, 1);
}

void cycle_advance(colour_cycle& cycle, int steps)
{
    const int turned = (steps % cycle_registers) * cycle.direction;
    cycle.offset = ((cycle.offset + turned) % cycle_registers + cycle_registers) % cycle_registers;
}

void cycle_shown(const std::array<std::uint8_t, 768>& palette, int offset,
                 std::array<std::uint8_t, 768>& shown)
{
    const int turn = (offset % cycle_registers + cycle_registers) % cycle_registers;
    for (int c = 0; c < 3; ++c)
        shown[static_cast<std::size_t>(c)] = palette[static_cast<std::size_t>(c)];
    for (int i = 1; i < 256; ++i) {
        const int from = 1 + (i - 1 - turn + cycle_registers) % cycle_registers;
        for (int c = 0; c < 3; ++c) {
            shown[static_cast<std::size_t>(3 * i + c)] =
                palette[static_cast<std::size_t>(3 * from + c)];
        }
    }
}
