// What every view of the screen makes of it alike, with no device: the
// registers widened to 8 bits, whether the selection box's outline is shown,
// and the filter that shrinks a picture without losing the box. The window
// (window.cpp), the page (web.cpp) and the PNG writer (png.cpp) use these.
#pragma once

#include <array>
#include <cstdint>

// A 6-bit register intensity as 8 bits, its top bits repeated below, so
// that 63 is 255.
[[nodiscard]] constexpr std::uint8_t frame_widen(unsigned v)
{
    return static_cast<std::uint8_t>((v << 2) | (v >> 4));
}

// The selection box as a view shows it: `shown` only while the watched
// explorer's whole outline is on the screen in its colour.
struct shown_box {
    bool shown;
    int x, y, scale;
    std::uint8_t color;
};
[[nodiscard]] shown_box frame_box_shown();

// Rows first..last of a picture shrunk to small_width x small_height from
// `screen` (width x height colour indices, shown in `colors`, 0xAARRGGBB):
// a small pixel covers a block of screen pixels and takes the box's colour
// if the block holds a pixel of the box's outline, else the brightest colour
// of the block. Row dy goes to `out` + (dy - first) * pitch bytes.
void frame_shrink_rows(const std::uint8_t* screen, int width, int height,
                       const std::array<std::uint32_t, 256>& colors, const shown_box& box,
                       int small_width, int small_height, int first, int last, std::uint8_t* out,
                       long pitch);
