// The picture the window test program draws and the screenshot checker
// expects: blocks of 80 by 100 pixels in 32 colour registers of distinct
// colours, on a mode of 640 by 400 (0x100). `second` is the picture drawn
// while the program only polls the keyboard; "recoloured" is the second
// picture after register i has taken the colour of register 255 - i.
#pragma once

#include <cstdint>

inline constexpr int pattern_width = 640;
inline constexpr int pattern_height = 400;

inline int pattern_index(int x, int y, bool second)
{
    const int block = x / 80 + 8 * (y / 100);
    return 1 + (second ? 31 - block : block);
}

// Register i as three 6-bit intensities.
inline void pattern_register(int i, int& red, int& green, int& blue)
{
    red = (i * 2) % 64;
    green = (i * 37 + 11) % 64;
    blue = 63 - (i * 5) % 64;
}

inline std::uint32_t widen6(int v) { return static_cast<std::uint32_t>((v << 2) | (v >> 4)); }
