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
