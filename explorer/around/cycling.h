// Colour cycling in the explorer: c starts and stops it, C reverses it,
// < and > halve and double its speed (colour_cycle.h holds the rule). Only
// the registers shown move: the screen's colour indices, the command loop
// and the renderers never know.
//
// Where time passes (a window, the page) the kit asks cycling_tick while it
// waits for a key and while a renderer polls; on the headless screen, where
// no time passes, cycling moves one step for every key read while it runs,
// so a key script always gives the same colours.
#pragma once

// Start-up: not cycling, speed 30, colours where the palette has them.
void cycling_start();

void cycling_toggle();   // c
void cycling_reverse();  // C
void cycling_slower();   // <
void cycling_faster();   // >

// The steps due by now shown; the seconds until the next one, or -1 while
// not cycling.
[[nodiscard]] double cycling_tick();
// The headless rule: one step for a key read while cycling.
void cycling_key_read();

// Steps turned so far (0..254), for a palette shown anew.
[[nodiscard]] int cycling_offset();
