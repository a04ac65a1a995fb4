// What the parts of the kit share among themselves; never seen outside
// explorer/platform.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>

#include "gravik_inspect.h"

inline constexpr int kit_max_width = 1280;
inline constexpr int kit_max_height = 1024;

// The one screen, row after row with a stride of the mode's width.
extern std::array<std::uint8_t, kit_max_width * kit_max_height> kit_screen;
// Width and height as plain ints, 0 before the first successful grv_init, so
// that every drawing call discards everything until then.
extern int kit_width;
extern int kit_height;
// Colour registers, three 6-bit intensities each.
extern std::array<std::array<std::uint8_t, 3>, 256> kit_registers;
// Rows changed since the screen was last handed to the window (none while
// top > bottom), so that only those are copied and converted; a register write changes every row.
extern int kit_dirty_top;
extern int kit_dirty_bottom;
inline void kit_touch(int top, int bottom)
{
    kit_dirty_top = top < kit_dirty_top ? top : kit_dirty_top;
    kit_dirty_bottom = bottom > kit_dirty_bottom ? bottom : kit_dirty_bottom;
}
inline void kit_touch_all() { kit_touch(0, kit_max_height - 1); }
inline bool kit_is_dirty() { return kit_dirty_top <= kit_dirty_bottom; }
inline void kit_clean()
{
    kit_dirty_top = kit_max_height;
    kit_dirty_bottom = -1;
}

extern grv_call_counts kit_counts;

// Starts the screen of a mode afresh: size, colour 0 everywhere, registers
// black, counters reset. A size of 0 by 0 means no mode: everything drawn is
// discarded.
void screen_start(int width, int height);

// One line on standard error, prefixed with the program's name.
void kit_message(const char* format, ...) __attribute__((format(printf, 1, 2)));

// --- Keyboard (keyboard.cpp) -----------------------------------------------
// Closes the key and record files and forgets every in-process source.
void keys_reset();
// Opens the sources that VELMO_KEYS, VELMO_TYPEAHEAD and VELMO_RECORD name;
// false after a one-line message.
[[nodiscard]] bool keys_open_from_environment();
// Whether keys come from the window (no key file, no in-process bytes).
[[nodiscard]] bool keys_from_window();

// --- Window (window.cpp) ---------------------------------------------------
// The window has a thread of its own for SDL; everything here is called from
// the drawing thread.
// Opens, or reuses, the window for the current mode; false after a one-line
// message.
[[nodiscard]] bool window_open();
// Closes the window and ends its thread; also done at exit.
void window_close();
[[nodiscard]] bool window_is_open();
// Called from every key poll: writes an F12 picture and hands the changed
// rows over to be presented, at most about 60 times a second.
void window_poll_tick();
// Hands the changed rows over at once (after the window has taken the last
// frame) and writes an F12 picture.
void window_present();
// A command's key has been read: its drawing starts now, just after the
// present that came before the read waited.
void window_key_taken();
// Waits for the next typed byte of the window's queue; 'q' once the window is
// closed or the program is asked to end.
[[nodiscard]] std::uint8_t window_wait_byte();
// Whether the window's queue holds a byte.
[[nodiscard]] bool window_byte_waiting();
// The window was closed, or SIGINT or SIGTERM arrived while it was open.
[[nodiscard]] bool window_quit_requested();

// --- Pictures (png.cpp) -----------------------------------------------------
// Writes the screen to the open stream `file` named `path` (for messages) and
// closes it; false after a one-line message.
[[nodiscard]] bool png_write_stream(std::FILE* file, const char* path);
// The window's F12: the screen as velmo-N.png, N the first unused number.
void png_write_numbered();
