// Looking into the kit from outside the explorer's core: tests, benchmarks,
// fuzz targets and the window test program use this; the explorer's core
// never does (it sees only gravik.h).
//
// Everything here but grv_window_frames and grv_write_png exists only in the
// inspection kit, gravik_inspect, which the tests and fuzz targets link;
// velmo's kit, gravik, neither counts calls nor takes injected keys.
#pragma once

#include <cstddef>
#include <cstdint>

#include "gravik.h"
#include "gravik_picture.h"
#include "gravik_pool.h"

// The screen of the current mode: YResolution rows of XResolution bytes,
// row after row, each byte a colour index.
[[nodiscard]] const std::uint8_t* grv_screen();

// One pixel; 0 for any position off the screen.
[[nodiscard]] std::uint8_t grv_pixel(int x, int y);

// Colour register `index` (0..255) as three 6-bit intensities.
struct grv_rgb6 {
    std::uint8_t red, green, blue;
};
[[nodiscard]] grv_rgb6 grv_register(int index);

// How often each entry point was called since the last grv_reset_counts
// (grv_init resets them too). Lets tests see "one call per row" rules.
struct grv_call_counts {
    unsigned long set_color, move_to, rect_fill, h_line, v_line;
    unsigned long raster_line, get_raster_line, shaded_triangle;
    unsigned long key_polls, key_reads;
};
[[nodiscard]] grv_call_counts grv_counts();
void grv_reset_counts();

// How many frames of the drawing the window has presented since it opened
// (0 headless). The benchmarks report it as the window's frame rate. In
// both kits.
[[nodiscard]] unsigned long grv_window_frames();

// The window's wheel turned by `notches` (positive: away from the user) as
// the display reports it, or, `flipped`, as a system with natural
// scrolling does: the same turn with the sign the other way and the
// direction SDL_MOUSEWHEEL_FLIPPED. The event goes through the window
// thread as one from the display does. False when no window is open.
[[nodiscard]] bool grv_window_wheel(int notches, bool flipped);

// Writes the screen as an indexed PNG (the VELMO_SNAPSHOT format). In both
// kits.
// Returns false, after one line on standard error, when it cannot.
[[nodiscard]] bool grv_write_png(const char* path);

// In-process key source, replacing the keyboard and VELMO_KEYS until the
// next grv_init: the same rules as a VELMO_KEYS file (with typeahead, every
// byte counts as typed before start; without it a poll never finds a key and
// each read takes the next byte; when the bytes run out a read returns 'q').
// The bytes are not copied: they must stay in place until the next grv_init
// or kbd_use_bytes. A VELMO_RECORD file still records what is read.
void kbd_use_bytes(const std::uint8_t* keys, std::size_t count, bool typeahead);

// In-process key functions, replacing the keyboard: every poll asks `poll`
// whether a key is waiting, every blocking read takes the key `read`
// returns; the kit still counts, presents and records as it does for any key
// source. Unlike bytes they stay through later grv_init calls (a whole run
// of the explorer sets its mode itself), unless VELMO_KEYS names a key file,
// until kbd_use_bytes or a call with nullptr for both. For runs that decide,
// key by key, how far each drawing gets.
void kbd_use_key_functions(bool (*poll)(), std::uint8_t (*read)());

// Makes `key` arrive while a renderer runs: the poll numbered `polls` from
// now (1 = the next poll) and every later one find it waiting, and the next
// blocking read returns it. For tests of interrupted drawing.
void kbd_key_arrives_at_poll(unsigned long polls, std::uint8_t key);
