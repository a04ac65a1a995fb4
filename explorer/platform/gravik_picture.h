// Picture files, the kit's second small contract: indexed PNGs of 256
// colours that carry one text chunk. The kit writes and reads the PNG; what
// the chunk's text means is its caller's (the explorer writes and parses
// its view there).
//
// Every call that fails returns false and leaves why in
// grv_picture_failure(), without printing: the caller names the file and
// what it was doing.
#pragma once

#include <cstdint>

// Why the last failed call failed: a short phrase, such as "it is not a PNG
// file" or an errno's text.
[[nodiscard]] const char* grv_picture_failure();

// What a picture holds that a caller may want: its palette (red, green,
// blue; entries past palette_entries are 0) and the text of its chunk of
// the asked keyword, as it stands in the file (nullptr when there is none;
// the last when there are several, and text_chunks says how many). The text
// stays valid until the next read.
struct grv_picture_found {
    std::uint8_t palette[768];
    int palette_entries;
    const char* text;
    int text_chunks;
};

[[nodiscard]] bool grv_picture_read(const char* path, const char* keyword,
                                    grv_picture_found& found);
// Reads the header of the PNG at `path` (a plain file), and no pixels: a
// file that is not a PNG, or breaks the format, is refused.

// A picture of any size written row after row, so that memory stays flat.
// In this order: open, every row from the top, then finish, or abandon on
// the way out after a failure. The file appears under its name only when
// finished; one such picture at a time.
[[nodiscard]] bool grv_rows_open(const char* path, std::uint32_t width, std::uint32_t height,
                                 const std::uint8_t (&palette)[768], const char* keyword,
                                 const char* text);
// One row of width colour indices. After a failure (a full disk) the
// picture is abandoned.
[[nodiscard]] bool grv_rows_put(const std::uint8_t* pixels);
// Ends the PNG and puts the file in place; nothing is left behind on failure.
[[nodiscard]] bool grv_rows_finish();
// Removes the unfinished file; harmless when none is open.
void grv_rows_abandon();
