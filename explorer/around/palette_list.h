// The palettes [ and ] step through, in this order: the one velmo started
// with, then the palettes installed with velmo, then the palette files of
// the current folder, each folder's in name order (byte by byte). Which
// files are offered is a rule of names, so that listing a folder reads no
// file; the content still decides the format once one is chosen:
//   - of the installed folder, the .rgb files (it holds every palette also
//     as the text it was made from);
//   - of the current folder, names ending .map, .gpl, .pal, .act or .rgb in
//     any case, not starting with a dot, other than the start palette's.
// Fixed sizes, no heap: the list lives as long as the explorer.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

enum class palette_origin : std::uint8_t { start, installed, folder };

constexpr int palette_list_most = 256;
constexpr std::size_t palette_name_most = 255;

struct palette_entry {
    palette_origin origin = palette_origin::start;
    std::array<char, palette_name_most + 1> name{};
};

struct palette_list {
    int count = 0;
    int current = 0;
    std::array<palette_entry, palette_list_most> entries{};
};

// The list holds only the start palette, which is current.
void palette_list_start(palette_list& list, std::string_view start_name);

// A file of the installed folder or of the current folder (its name
// without the folder); true when the rules above take it and there is
// room.
bool palette_list_offer(palette_list& list, palette_origin origin, std::string_view name);

// Puts the offered entries in order; the start palette stays first and
// current.
void palette_list_sort(palette_list& list);

// One step back (-1) or forth (+1), round from either end; the new current
// index.
int palette_list_step(palette_list& list, int direction);
