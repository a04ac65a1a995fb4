// The deep view: a view narrower than doubles can tell apart, held as a
// centre in arbitrary precision (MPFR) with a width and a height whose
// exponent is wider than a double's. Pixel (col, row) of a screen whose
// last column and row are x_max and y_max is
//     c = centre + (width (col / x_max - 1/2), height (1/2 - row / y_max)),
// with the offset from the centre rounded as deep_offset_x/_y say, so that
// the reference orbit at the centre and every pixel's difference from it
// are defined to the bit.
#pragma once

#include <cstdint>

#include <mpfr.h>

// m * 2^e with 1 <= m < 2, or m == 0: the width and height of a deep view,
// which go below the smallest double.
struct wide_double {
    double m;
    std::int64_t e;
};

[[nodiscard]] wide_double wide_from_double(double d);
// d as m * 2^e (d finite).

[[nodiscard]] double wide_to_double(wide_double w);
// The double nearest m * 2^e (0 below the smallest subnormal, inf above the
// largest double).

[[nodiscard]] wide_double wide_scale(wide_double w, double num, double den);
// w * num / den, rounded once for the product and once for the quotient.

[[nodiscard]] wide_double wide_ratio(wide_double w, wide_double num, wide_double den);
// w * num / den for wide numbers, rounded as wide_scale.

struct deep_view {
    mpfr_t centre_x, centre_y;
    wide_double width, height;
};

// The view's centre carries at least this many bits; more as it deepens.
inline constexpr mpfr_prec_t deep_min_precision = 64;

void deep_view_init(deep_view& v);
// A view with storage for its centre; must be cleared with deep_view_clear.
void deep_view_clear(deep_view& v);

void deep_view_copy(deep_view& to, const deep_view& from);
// Exact: the centre with its precision, the width and the height.

[[nodiscard]] long deep_centre_exponent(const deep_view& v);
// log2 of the larger magnitude of the centre's coordinates, at least 0.

void deep_view_set(deep_view& v, const char* centre_x, const char* centre_y, wide_double width,
                   wide_double height);
// The view from decimal (or MPFR-readable) centre coordinates.

void deep_view_from_corners(deep_view& v, double top_x, double top_y, double bot_x, double bot_y);
// The view of the double view with those corners: the centre the exact
// midpoint of the corners, width and height their exact differences
// rounded to the nearest double.

[[nodiscard]] mpfr_prec_t deep_view_precision(const deep_view& v, std::int16_t x_max,
                                              std::int16_t y_max);
// The bits the centre (and the reference orbit) need on a screen with those
// last column and row: the centre's magnitude down to 64 bits below the
// smaller pixel spacing.

// --- The threshold between double views and deep views ---------------------

// A view is held in doubles while both of its pixel spacings exceed
// 2^-40 times the larger of its centre's coordinates (in magnitude): there
// doubles keep thirteen bits below the pixel, and the picture, drawn from the
// four corners, is the one velmo always drew. Past it the deep view takes
// over.
inline constexpr int deep_threshold_bits = 40;

[[nodiscard]] bool corners_in_double_range(double top_x, double top_y, double bot_x, double bot_y,
                                           std::int16_t x_max, std::int16_t y_max);
[[nodiscard]] bool deep_view_in_double_range(const deep_view& v, std::int16_t x_max,
                                             std::int16_t y_max);

void deep_view_corners(const deep_view& v, double& top_x, double& top_y, double& bot_x,
                       double& bot_y);
// The double view nearest the deep view: each corner the centre plus or
// minus half the width or height, rounded once to the nearest double. For
// zooming back out past the threshold.

// --- The commands on a deep view --------------------------------------------

void deep_zoom_in(deep_view& v, std::int16_t b_x, std::int16_t b_y, std::int16_t scale,
                  std::int16_t x_max, std::int16_t y_max, bool keep_proportions = false);
// The region under the selection box, columns b_x .. b_x + scale and rows
// b_y .. b_y + scale (wrapped to 16 bits as the loop does), becomes the
// view: its centre the box's centre, computed in the centre's precision
// (raised first to what the new view needs), its width scale / x_max of the
// old width and its height scale / y_max of the old height; while
// keep_proportions, the height is instead the new width times the old
// height over the old width, about the same centre.

void deep_zoom_out(deep_view& v);
// Three times as wide and as tall about the same centre.

// --- A pixel's offset from the centre ---------------------------------------

[[nodiscard]] bool deep_view_evaluable(const deep_view& v, std::int16_t x_max, std::int16_t y_max);
// The evaluator's differences are plain doubles: a view is drawn while its
// pixel spacings stay above 2^-1015 (widths down to about 1e-303 on a 640
// column screen); deeper views are held but not drawn.

[[nodiscard]] double deep_offset_x(double width, int col, int x_max);
// width ((2 col - x_max) / (2 x_max)): the product of width and the integer
// first, then the quotient, each rounded.
[[nodiscard]] double deep_offset_y(double height, int row, int y_max);
// height ((y_max - 2 row) / (2 y_max)), rounded alike.
