// The path of a zoom video: the view of each of its frames, from one view
// to another.
//
// Each side changes geometrically: over frames k = 0 .. n-1, with
// t = k / (n - 1) and r = w1 / w0 the ratio of the widths, the width is
// w0 r^t. The one point p that the zoom leaves where it is (the map taking
// the first view onto the last, x -> p + r (x - p)) stays at the same place
// on every frame; solving for p gives each edge as
//
//     edge(t) = edge0 + (edge1 - edge0) f(t),   f(t) = (r^t - 1) / (r - 1)
//
// with f evaluated as expm1(t ln r) / expm1(ln r), which stays exact as r
// nears 1 (there f(t) -> t, a plain pan). The heights follow the same rule
// with their own ratio, so views of different proportions blend smoothly.
// The first and the last frames are the two views exactly.
//
// Doubles carry the path down to widths near 1e-13 of the first; a view
// deeper than a double's precision takes the same formula in that view's
// own precision.
#pragma once

#include "view_text.h"

// False when no zoom joins them: a side that is zero, of the other sign or
// not finite, or a coordinate that is not finite.
[[nodiscard]] bool zoom_possible(const picture_view& from, const picture_view& to);

// The share f(t) of the way that each edge has moved at frame k of n (n at
// least 2): 0 at the first frame, 1 at the last.
[[nodiscard]] double zoom_share(double ratio, long k, long n);

// Frame k's view (0 <= k < n, n >= 2): mode and style are the last view's.
[[nodiscard]] picture_view zoom_frame_view(const picture_view& from, const picture_view& to, long k,
                                           long n);
