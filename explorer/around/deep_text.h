// The deep view in words: the view chunk of a picture whose view is deep,
// and the title. In place of the four corners the chunk holds
//     centre_x D      centre_y D      (decimal, every digit of the value)
//     width H D       height H D      (hexadecimal floating point, then
//                                      decimal for people)
// after mode, style and iterations. Free of MPFR, so that the view chunk's
// own files include it in every build.
#pragma once

#include <cstddef>
#include <cstdint>

#include "view_text.h"

// The names the chunk of a deep view holds instead of the corners.
inline constexpr int deep_field_count = 4;
inline constexpr const char* deep_field_names[deep_field_count] = {"centre_x", "centre_y", "width",
                                                                   "height"};

void deep_view_text(const picture_view& view, char* text, std::size_t size);
// The chunk of the held deep view with view's mode, style and limit.

[[nodiscard]] bool deep_field_read(int which, const char* value);
// Reads the value of deep_field_names[which] into the deep view being read;
// false when it is malformed, not finite, or (width, height) 0 or below
// the deepest view velmo draws.
void deep_fields_done();
// All four were read: the view read becomes the held deep view, and the
// program starts in deep mode.

[[nodiscard]] bool deep_at_view(const char* re, const char* im, bool im_negative, const char* width,
                                int x_max, int y_max);
// --at RE IM WIDTH as a deep view, every digit of RE and IM kept (IM as
// --at took it: its sign may stand apart, and an "i" may end it), the
// height WIDTH y_max / x_max; the program starts in deep mode. False,
// changing nothing, when a word is no plain decimal or WIDTH is below the
// deepest view velmo draws.

void deep_title_text(const picture_view& view, int width, int height, const char* limit, char* text,
                     std::size_t size);
// "velmo WxH mode M - deep - centre X + Yi - width 3.1e-87 - STYLE" and then
// the limit's words (the title's own for a double view).

[[nodiscard]] bool deep_link_text(const picture_view& view, char* text, std::size_t size);
// The held deep view's link (view_link.h) with view's style and limit;
// false, writing "", when it does not fit in size.
[[nodiscard]] bool deep_link_well_formed(const char* text);
// True when text is a deep view's link velmo could hold.
[[nodiscard]] bool deep_link_start(const char* text, picture_view& view);
// The link's deep view becomes the held view as a picture's does (the
// program starts in deep mode), its style and limit into view; false,
// changing nothing, when text is not such a link or the build has no deep
// mode.
