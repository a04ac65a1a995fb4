// Colour cycling: the colours of registers 1..255 turn round, register 0
// (the inside of the set) stays. Only the registers shown move; the
// screen's colour indices never change.
//
// After `offset` steps forward, register i (1..255) shows the palette's
// colour 1 + ((i - 1 - offset) mod 255): each step forward moves every
// colour one register up, a step back one register down.
//
// The speed is 1 to 240 steps a second, 30 at the start; slower halves it
// (30, 15, 7, 3, 1) and faster doubles it (1, 2, 4, ... 128, 240), never
// past either end.
//
// In a window or on the web page the steps follow the clock: every
// 1/speed seconds of running is one step, counted from when the cycling or
// its speed last changed, so a late look loses no step and frequent looks
// gain none. On the headless screen no time passes; there
// the rule is one step per key read while cycling, so a key script always
// gives the same registers.
#pragma once

#include <array>
#include <cstdint>

constexpr int cycle_speed_start = 30;
constexpr int cycle_speed_least = 1;
constexpr int cycle_speed_most = 240;
constexpr int cycle_registers = 255;

struct colour_cycle {
    bool running = false;
    int direction = 1;  // +1 forward, -1 back
    int speed = cycle_speed_start;
    int offset = 0;  // 0..254
    // The clock rule: steps are counted from `since`, `taken` of them
    // already, so no rounding adds up however often the clock is read.
    double since = 0.0;
    long long taken = 0;
    double part = 0.0;  // of a step, run before `since`
};

// Starts or stops cycling at `now` (seconds of any steady clock). Stopping
// keeps the registers where they are.
void cycle_toggle(colour_cycle& cycle, double now);

// The other direction, from the steps due so far on.
void cycle_reverse(colour_cycle& cycle, double now);

// Half or twice the speed, from the steps due so far on.
void cycle_slower(colour_cycle& cycle, double now);
void cycle_faster(colour_cycle& cycle, double now);

// The clock rule: takes the steps due by `now` while running and returns
// how many were taken (0 when none, or when the clock went back).
int cycle_steps_by_time(colour_cycle& cycle, double now);

// The headless rule: one step for a key read while running.
void cycle_step_for_key(colour_cycle& cycle);

// `steps` steps in the cycle's direction.
void cycle_advance(colour_cycle& cycle, int steps);

// The registers to show: `palette` turned by `offset` steps forward.
void cycle_shown(const std::array<std::uint8_t, 768>& palette, int offset,
                 std::array<std::uint8_t, 768>& shown);
