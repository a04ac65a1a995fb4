// The arithmetic of one pixel, written once: the mapping of a pixel to its
// point, the iteration step, the escape test and the three colouring
// formulas. point() uses them on single doubles, the batch evaluator on
// vectors of doubles (the compiler's vector types), so every path performs
// the same operations in the same order and rounds alike, lane for lane.
#pragma once

#include <cmath>
#include <cstdint>
#include <type_traits>

#include "velmo.h"

// Every lane set to v (V{} + v would turn -0.0 into +0.0); a plain number
// stays itself.
template <typename T>
[[gnu::always_inline]] inline T splat(double v)
{
    if constexpr (std::is_arithmetic_v<T>) {
        return static_cast<T>(v);
    } else {
        T r{};
#pragma GCC unroll 8
        for (unsigned k = 0; k < sizeof(T) / sizeof(r[0]); ++k)
            r[k] = v;
        return r;
    }
}

// A pixel's point. Difference first (the callers pass width = bot_x - top_x
// and height = bot_y - top_y), then the product, then the quotient: the
// view's edges lie on the outermost pixels themselves.
template <typename T>
[[gnu::always_inline]] inline T map_x(const T& col, const T& top_x, const T& width, const T& x_max)
{
    return top_x + (col * width) / x_max;
}

template <typename T>
[[gnu::always_inline]] inline T map_y(const T& row, const T& bot_y, const T& height, const T& y_max)
{
    return bot_y - (row * height) / y_max;
}

// One step z -> z^2 + c, given the squares xx = zx * zx and yy = zy * zy,
// which the escape test takes as well. zx + zx is 2 * zx exactly, and
// shorter in latency than a multiply, which the fixed-step styles feel.
template <typename T>
[[gnu::always_inline]] inline void orbit_step(T& zx, T& zy, const T& xx, const T& yy, const T& cx,
                                              const T& cy)
{
    const T x = xx - yy + cx;
    zy = (zx + zx) * zy + cy;
    zx = x;
}

// The squared modulus that the escape test and the fixed-step styles read.
template <typename T>
[[gnu::always_inline]] inline T modulus(const T& xx, const T& yy)
{
    return xx + yy;
}

// The escape test: true (all ones in a vector lane) while the orbit stays
// inside radius 2. NaN fails it.
template <typename T>
[[gnu::always_inline]] inline auto inside_radius(const T& m)
{
    return m < splat<T>(4.0);
}

// The escape count's loop from orbit z after `passed` tests passed: steps
// until the test fails or iteration_limit tests passed, and returns how many
// passed. The two squares of the test are reused for the step.
//
// An orbit that comes back to a value it had never escapes: from there it
// repeats values that all passed the test. So z is compared with a value
// saved at growing intervals (the saved value moves on each time the count
// reaches twice the count it was saved at), and a match ends the loop as
// the limit does, with the same result. Compared with ==, not bit for bit:
// z values equal as numbers differ at most in the sign of a zero, and the
// squares, the test and every later step's value as a number do not see it.
// The compare is off the orbit's chain of dependent operations, so it costs
// next to nothing.
[[nodiscard]] inline int escape_steps(double zx, double zy, double cx, double cy, int passed)
{
    const int limit = iteration_limit;
    double saved_x = zx;
    double saved_y = zy;
    int save_at = passed + 16;
    while (passed < limit) {
        const double xx = zx * zx;
        const double yy = zy * zy;
        if (!inside_radius(modulus(xx, yy)))
            break;
        ++passed;
        orbit_step(zx, zy, xx, yy, cx, cy);
        // z has not been tested yet, but a match is a value that was.
        if (zx == saved_x && zy == saved_y)
            return limit;
        if (passed == save_at) {
            saved_x = zx;
            saved_y = zy;
            save_at = passed * 2;
        }
    }
    return passed;
}

// The steps of each fixed-step style: the sine after 4, the logarithm after 8.
inline constexpr int sine_steps = 4;
inline constexpr int log_steps = 8;

// The escape count from n, the number of tests passed before the first
// failed one: n for 1 <= n <= 255; past that the colours cycle, 1 + (n - 1)
// mod 255, so that 0 stays the inside; and 0 once iteration_limit tests
// passed (the point is taken to be in the set). At the limit 256 every
// escaping n is below 256 and the value is n itself.
[[nodiscard]] inline std::int16_t escape_value(int passed)
{
    if (passed >= iteration_limit)
        return 0;
    if (passed <= 255)
        return static_cast<std::int16_t>(passed);
    return static_cast<std::int16_t>(1 + (passed - 1) % 255);
}

// The two library functions of the colouring formulas, each called in this
// one place (point_math.cpp), so that another implementation giving the
// same bits everywhere can take their place.
[[nodiscard]] double point_log(double m);
[[nodiscard]] double point_sin(double m);

// Sine style: from the squared modulus after sine_steps steps.
[[nodiscard]] inline std::int16_t sine_value(double m)
{
    if (!std::isfinite(m))
        return 0;  // not finite: no value to take the sine of
    return static_cast<std::int16_t>((point_sin(m) + 1.0) * 128.0);
}

// Logarithm style: from the squared modulus after log_steps steps.
[[nodiscard]] inline std::int16_t log_value(double m)
{
    if (m == 0.0)
        return 0;  // no logarithm; the orbit is back at 0
    if (!std::isfinite(m))
        return 255;  // sits with the values of huge m
    const auto count2 = static_cast<std::int16_t>(point_log(m));
    if (count2 > 25.5)
        return 255;
    return static_cast<std::int16_t>(count2 * 10);
}
