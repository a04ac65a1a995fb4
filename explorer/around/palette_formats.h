// The palette files users already have, read into velmo's 256 colours:
// the bytes of a file in, 768 palette bytes (or the reason why not) out.
// No I/O and nothing of the kit, so huemap, velmo and the web page all read
// palettes with this one piece of code.
//
// The format is told by the content alone, in this order:
//   1. an empty file is refused;
//   2. a first line starting "GIMP Palette" is a GIMP palette (.gpl);
//   3. a first line "JASC-PAL" is a JASC palette (.pal);
//   4. a file of exactly 768 or 772 bytes is text (.map) when it holds no
//      control byte but tab, CR and LF and its first non-blank byte is a
//      digit (bytes from 128 up are allowed, for UTF-8 comments);
//      otherwise it is binary: 768 bytes are 256 red-green-blue triples,
//      velmo's own file and an Adobe .act alike (the same bytes give the
//      same palette, so the two need no telling apart), and 772 bytes are
//      an Adobe .act whose last four bytes hold the colour count and the
//      transparent index (big-endian, the index ignored);
//   5. any other file whose first non-blank byte is a digit is .map text;
//   6. anything else is not a palette.
// A leading UTF-8 byte order mark is skipped in text.
//
// Fewer than 256 colours are repeated in order to fill the 256 entries
// (entry i takes colour i mod n), so escape counts past the file's last
// colour go on through the same ramp instead of falling onto black.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

enum class palette_format { none, map, gimp, jasc, raw, act_counted };

struct palette_read {
    bool ok = false;
    palette_format format = palette_format::none;
    // Colours the file itself gave, 1..256, before repeating.
    int colours = 0;
    // When not ok: the text line the reason is about (counted from 1), or 0
    // when it concerns the file as a whole, and the reason itself, e.g.
    // "300 is not a colour value (0 to 255)".
    int line = 0;
    std::array<char, 120> reason{};
    std::array<std::uint8_t, 768> rgb{};
};

[[nodiscard]] palette_read read_palette(std::string_view file);

// A short name of the format for messages and titles: "map text",
// "GIMP palette", ...
[[nodiscard]] const char* palette_format_name(palette_format format);
