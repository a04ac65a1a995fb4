// The explorer's palettes: the one it started with (velmo.rgb, the file of
// --palette, or a picture's own PLTE), the list that [ and ] step through
// (palette_list.h: the start palette, the installed palettes folder, then
// the current folder's palette files), and the colour registers shown,
// which cycling turns. A new palette changes only the registers; no pixel
// is drawn again.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

// Reads a palette file of any format palette_formats knows (by its content)
// into `rgb`; false after writing the one line that tells why, as huemap
// tells it ("fire.map line 12: 300 is not a colour value (0 to 255)"),
// into `why`. Only a plain file is read, so a FIFO never blocks.
[[nodiscard]] bool palette_load(const char* path, std::array<std::uint8_t, 768>& rgb, char* why,
                                std::size_t size);

// Start-up, once the mode is set: `rgb` is the palette velmo starts with,
// under `name`, which the title shows from the start when `named`. The
// registers are written from it, and the list of palettes is made.
void palettes_start(const std::array<std::uint8_t, 768>& rgb, const char* name, bool named);

// A palette file given to the running explorer (the web page's loader):
// read as palette_load reads it and, when it can be, shown at once as the
// palette of the list's first place, cycling's turn kept. False with why.
[[nodiscard]] bool palette_given(const char* path, char* why, std::size_t size);

// [ (-1) and ] (+1): the previous or the next palette of the list that can
// be read, shown at once. One that cannot is passed over after a line on
// standard error.
void palette_step(int direction);

// Writes all 256 registers: the current palette turned by `offset` cycling
// steps (colour_cycle.h).
void palette_show(int offset);

// The current palette's name for the title; nullptr while velmo runs on
// the velmo.rgb it started with, unchanged.
[[nodiscard]] const char* palette_title_name();
