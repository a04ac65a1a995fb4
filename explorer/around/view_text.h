// The view that travels with every picture velmo writes: the text of the
// PNG chunk "velmo view", written and parsed here, and a picture's view
// read back for start-up and posters.
//
// Lines of "name value": mode, style, then top_x, top_y, bot_x, bot_y,
// each as a hexadecimal floating-point number (exact: it is what is read
// back) and after it the same double in decimal, for people. A limit of
// the escape count other than the default 256 adds "iterations N" after
// style; a text without that line means 256, so a picture at the default
// limit is written byte for byte as before the limit could change. A deep
// view's chunk holds centre_x, centre_y, width and height instead of the
// corners (deep_text.h).
#pragma once

#include <cstddef>
#include <cstdint>

// One view as a picture carries it: the resolution number and the colouring
// style start-up and the command loop use, the view rectangle, and the
// escape count's iteration limit.
struct picture_view {
    std::int16_t mode;
    std::int16_t style;
    double top_x, top_y, bot_x, bot_y;
    std::int32_t iterations = 256;
    // The view is the deep view deep mode holds (deep_text.h): the chunk
    // holds its centre, width and height instead of the corners, which are
    // only the doubles nearest them.
    bool deep = false;
};

inline constexpr const char* view_keyword = "velmo view";
// Room for the text of any view.
inline constexpr std::size_t view_text_size = 8192;

void view_text(const picture_view& view, char* text, std::size_t size);

// False when a line is missing, malformed or out of range. Names may come
// in any order; each must come once; "iterations" may be left out (256).
[[nodiscard]] bool parse_view_text(const char* text, picture_view& view);

// Reads the view and the palette (missing entries 0) of a PNG that velmo
// wrote; a picture without a palette is refused when the palette is needed
// (a poster is drawn in it). False after one line on standard error naming
// the file and what is wrong with it.
// `entries`, when given, receives how many entries its palette has (0: none).
[[nodiscard]] bool read_picture_view(const char* path, picture_view& view,
                                     std::uint8_t (&palette)[768], bool palette_needed,
                                     int* entries = nullptr);
