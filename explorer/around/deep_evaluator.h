// The deep evaluator: one reference orbit at the deep view's centre in
// arbitrary precision, correctly rounded at every operation and kept as
// doubles, and every pixel iterated as its difference from the reference
// in double arithmetic rounded at every operation. When the pixel's orbit
// comes nearer to 0 than its difference (or the reference ends), the
// difference restarts from the reference's start (rebasing), so one
// reference serves the whole picture. Runs of steps where the difference
// stays small are skipped by bilinear approximation.
#pragma once

#include <cstdint>
#include <vector>

#include "deep_view.h"

// One bilinear approximation: over its steps the difference goes from dz
// to a dz + b dc, valid while |dz|^2 < r2.
struct deep_bla {
    double ax, ay, bx, by, r2;
};

inline constexpr int deep_bla_max_levels = 26;

struct deep_reference {
    std::vector<double> x, y;  // Z_0 .. Z_(length-1), each rounded to nearest
    int end = 0;               // the first n with |Z_n|^2 >= 4, or the limit
    std::int32_t limit = 0;    // the escape count's limit it was made for
    double width = 0.0, height = 0.0;
    int x_max = 0, y_max = 0;
    mpfr_prec_t precision = 0;
    // bla[k][j] spans 2^k steps from Z_(1 + j 2^k); levels 1 .. bla_levels - 1.
    std::vector<deep_bla> bla[deep_bla_max_levels];
    int bla_levels = 0;
    // skip_r2[m]: the radius (squared) of the shortest approximation the
    // loops take from Z_m (32 steps), -1 where there is none; no longer one
    // from Z_m is valid where it fails.
    std::vector<double> skip_r2;
};

// The reference the deep evaluator draws from (deep_orbit.cpp).
extern deep_reference deep_ref;

void deep_reference_compute(const deep_view& v, int x_max, int y_max, bool approximate = true);
// The orbit of the view's centre for iteration_limit (and at least the
// fixed-step styles' steps), at deep_view_precision bits or the centre's
// own if more, and the bilinear approximations for a screen with those last
// column and row (none when approximate is false). v must be evaluable.

[[nodiscard]] int deep_escape_passed(double dcx, double dcy);
// The escape count's tests passed (0 .. iteration_limit) by the point
// centre + dc, through the reference.

[[nodiscard]] std::int16_t deep_value(double dcx, double dcy);
// The colour value of the point centre + dc under style_type, as point()
// gives one for a double view.

[[nodiscard]] std::int16_t deep_point(int col, int row);
// deep_value of pixel (col, row) of the reference's view and screen.

// The ways of evaluating a batch of deep pixels; every one gives the same
// results, bit for bit.
enum class deep_path : std::int16_t { scalar = 0, generic = 1, sse2 = 2, avx2 = 3 };

[[nodiscard]] bool deep_path_available(deep_path path);
[[nodiscard]] bool set_deep_path(deep_path path);
[[nodiscard]] deep_path current_deep_path();
// avx2 where the processor has it, else sse2 on x86-64, else generic.
[[nodiscard]] deep_path best_deep_path();

void deep_point_offsets(const double* dcx, const double* dcy, int count, std::int16_t* results);
// results[i] = deep_value(dcx[i], dcy[i]) on the path in use.

void deep_point_row(int first_col, int count, int row, std::int16_t* results);
// results[i] = deep_point(first_col + i, row) on the path in use.
