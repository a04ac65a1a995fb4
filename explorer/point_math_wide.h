// The colouring formulas' logarithm and sine worked out in fixed point, wide
// enough to round correctly every argument that the quicker ways in
// point_math.cpp cannot decide. Plain integer arithmetic on fixed-size
// arrays: the same bits on every machine, nothing allocated.
#pragma once

#include <cstdint>

// Correctly rounded log(x) for every double: -inf for zero, NaN for
// negatives and NaN, inf for inf.
[[nodiscard]] double wide_log(double x);

// Correctly rounded sin(x) for every double: NaN for the infinities and NaN.
[[nodiscard]] double wide_sin(double x);

// 64 bits of 2/pi from bit `first` after the point (1 is the first), for
// 1 <= first <= 1550: the reduction of the largest double by any way here.
[[nodiscard]] std::uint64_t two_over_pi_bits(int first);
