// The ways inside point_log and point_sin (point_formula.h), for the tests
// to hold each to its word.
#pragma once

#include <cstdint>

// What a way in pairs of doubles makes of x (point_math.cpp): its result
// hi + lo, unrounded, and a bound on that result's error. point_log and
// point_sin take its rounding only when no value within the bound rounds
// otherwise. Each returns false for an x it leaves to the next way.
struct point_math_estimate {
    double hi, lo, bound;
};
// x positive and normal.
[[nodiscard]] bool quick_log_estimate(double x, point_math_estimate& e);
// 2^-26 <= |x| < 10^6.
[[nodiscard]] bool quick_sin_estimate(double x, point_math_estimate& e);
// 2^-26 <= |x|, finite: what the quick sine leaves.
[[nodiscard]] bool middle_sin_estimate(double x, point_math_estimate& e);

// The logarithm and the sine worked out in fixed point (point_math_wide.cpp),
// wide enough to round correctly every argument that the ways above cannot
// decide. Plain integer arithmetic on fixed-size arrays: the same bits on
// every machine, nothing allocated.

// Correctly rounded log(x) for every double: -inf for zero, NaN for
// negatives and NaN, inf for inf.
[[nodiscard]] double wide_log(double x);

// Correctly rounded sin(x) for every double: NaN for the infinities and NaN.
[[nodiscard]] double wide_sin(double x);

// 64 bits of 2/pi from bit `first` after the point (1 is the first), for
// 1 <= first <= 1550: the reduction of the largest double by any way here.
[[nodiscard]] std::uint64_t two_over_pi_bits(int first);
