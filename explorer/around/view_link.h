// The view as a web address carries it: compact, URL-safe and exact. The
// style's digit, then the four corners top_x, top_y, bot_x, bot_y, each the
// eight bytes of its double, most significant first, in URL-safe base64
// (A-Z a-z 0-9 - _) without padding: 11 characters, the last one's two low
// bits 0. 45 characters in all for a view at the escape count's default
// limit of 256; any other limit follows as 5 more characters, its 30 bits
// most significant first: 50 in all. A link of 45 means 256, as it did
// before the limit could change.
#pragma once

#include <cstddef>
#include <cstdint>

#include "view_text.h"

inline constexpr std::size_t view_link_length = 45;
inline constexpr std::size_t view_link_limit_length = 50;
// Room for a link's text and its NUL.
inline constexpr std::size_t view_link_size = view_link_limit_length + 1;

// The link of the view's style, corners and limit (its mode is not part of
// it).
void view_link(const picture_view& view, char* text, std::size_t size);

// Reads a link back into view's style, corners and limit, leaving its mode.
// False, changing nothing, when text is not a link as view_link writes it.
[[nodiscard]] bool parse_view_link(const char* text, picture_view& view);

// --- The deep view's link ---------------------------------------------------
//
// A deep view's link starts with "d" (a double view's never does), then
// the style's digit, the limit's 5 characters (always there), and the
// centre's two coordinates and the width and height, in the same alphabet:
//   coordinate  a count of 2 * bits + sign (bits 0 for a zero of that
//               sign); for bits > 0 the exponent e (signed), then the
//               mantissa's bits, most significant first, six to a
//               character, the last one's spare bits 0: the value is
//               0.b1b2...bn * 2^e with b1 and bn both 1, so each value has
//               one spelling and no bit is lost
//   width, height  m * 2^e with 1 <= |m| < 2: m's sign and 52 fraction
//               bits in 9 characters (the last bit 0), then e (signed)
// A count is written in fives, most significant first, the sixth bit of a
// character set on all but the last; a signed number as the count
// 2|n| (n >= 0) or 2|n| - 1 (n < 0). No character is spare, so a link read
// back is the view bit for bit.

// Longest deep link read or written (a centre of some 24000 bits).
inline constexpr std::size_t deep_link_length_max = 8191;
// The deepest width and height a deep view holds, as log2 (deep_held.h's
// floor, here for the build without MPFR too).
inline constexpr std::int64_t deep_link_floor_exponent = -1004;
// A coordinate's mantissa bytes, room for the longest link's.
inline constexpr std::size_t deep_link_mantissa_bytes = deep_link_length_max * 6 / 8 + 1;

// sign * 0.mantissa * 2^exp; bits == 0 is a zero of that sign. The
// mantissa's bytes hold its bits most significant first.
struct deep_link_coordinate {
    bool negative;
    std::int64_t exp;
    std::size_t bits;
    unsigned char* mantissa;
};

struct deep_link_view {
    std::int16_t style;
    std::int32_t iterations;
    deep_link_coordinate x, y;
    double width_m, height_m;
    std::int64_t width_e, height_e;
};

// The link of the deep view; false, writing "" when size allows, when it
// does not fit in size (or in deep_link_length_max).
[[nodiscard]] bool deep_view_link(const deep_link_view& view, char* text, std::size_t size);

// True when text starts as a deep view's link (its first character).
[[nodiscard]] bool is_deep_view_link(const char* text);

// Reads a deep link into view, the mantissas into the coordinates' own
// buffers (deep_link_mantissa_bytes each, set by the caller). False,
// changing view but for those buffers' bytes, when text is not a deep link
// as deep_view_link writes it, or its width or height is below
// 2^min_exponent.
[[nodiscard]] bool parse_deep_view_link(const char* text, deep_link_view& view,
                                        std::int64_t min_exponent);
