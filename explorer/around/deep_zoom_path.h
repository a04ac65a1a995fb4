// The path of a zoom video with a deep view at one end or both: the formula
// of zoom_path.h (each side geometric, the zoom's fixed point still), in
// MPFR. Each centre coordinate moves as
//
//     c(t) = c0 + (c1 - c0) f(t),   f(t) = expm1(t ln r) / expm1(ln r)
//
// and each side is w0 exp(t ln r), r the ratio of the last side to the
// first, with ln r taken from the sides' mantissas and exponents, so that
// it has no bound. Everything is computed 64 bits past the bits the deeper
// end needs, and a frame's centre kept at the bits its own view needs. A
// frame past the threshold of double precision is a deep view; a frame
// that doubles resolve is the double view nearest it. The first and the
// last frames are the two views exactly, deep where they were read deep.
// Free of MPFR: a build without it has no deep views, and no such path.
#pragma once

#include "view_text.h"

void deep_zoom_keep_end(int which);
// The held deep view (just read from a picture) kept as the path's first
// (0) or last (1) view.

[[nodiscard]] int deep_zoom_start(const picture_view& from, const picture_view& to, long width,
                                  long height);
// The path from `from` to `to` (each deep when read so, its view kept
// first) on frames of width x height pixels: 0, or 1 when no zoom joins
// them (a side zero or of the other sign), 2 when an end's pixels would be
// finer than the deep evaluator draws (2^-1015).

[[nodiscard]] picture_view deep_zoom_frame(long k, long n);
// Frame k's view (0 <= k < n, n >= 2), mode, style and limit the last
// view's. A deep frame becomes the held view and is drawn as one (the
// view's `deep` set); a double frame's corners are the view's.

void deep_zoom_end();
// The path's storage let go.
