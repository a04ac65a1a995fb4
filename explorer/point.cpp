// The point evaluator: one pixel to one colour value. Every picture gets its
// values from here; the batch evaluator must match it bit for bit.
#include <cmath>

#include "velmo.h"

std::int16_t point(std::int16_t col, std::int16_t row, double top_x, double top_y,
                   double bot_x, double bot_y) {
    // Difference first, then the product, then the quotient: the view's edges
    // lie on the outermost pixels themselves.
    const double x = top_x + (col * (bot_x - top_x)) / XMAX;
    const double y = bot_y - (row * (bot_y - top_y)) / YMAX;
    double x2 = 0.0;
    double y2 = 0.0;
    double x3 = 0.0;

    if (style_type == 2) {  // sine of the squared modulus after 4 steps
        for (int i = 0; i < 4; ++i) {
            x3 = x2 * x2 - y2 * y2 + x;
            y2 = 2.0 * x2 * y2 + y;
            x2 = x3;
        }
        const double m = x2 * x2 + y2 * y2;
        if (!std::isfinite(m)) return 0;  // no value to take the sine of
        const auto count2 = static_cast<std::int16_t>((std::sin(m) + 1.0) * 128.0);
        return count2;
    }
    if (style_type == 1) {  // logarithm of the squared modulus after 8 steps
        for (int i = 0; i < 8; ++i) {
            x3 = x2 * x2 - y2 * y2 + x;
            y2 = 2.0 * x2 * y2 + y;
            x2 = x3;
        }
        const double m = x2 * x2 + y2 * y2;
        if (m == 0.0) return 0;            // no logarithm; the orbit is back at 0
        if (!std::isfinite(m)) return 255;  // sits with the values of huge m
        const auto count2 = static_cast<std::int16_t>(std::log(m));
        if (count2 > 25.5) return 255;
        return static_cast<std::int16_t>(count2 * 10);
    }

    // Escape count: the two squares of the test are reused for the step.
    std::int16_t counter = 0;
    for (;;) {
        const double xx = x2 * x2;
        const double yy = y2 * y2;
        if (!(xx + yy < 4.0)) break;
        const bool below_limit = counter < pmax;
        ++counter;
        if (!below_limit) break;
        x3 = xx - yy + x;
        y2 = 2.0 * x2 * y2 + y;
        x2 = x3;
    }
    return counter <= pmax - 1 ? counter : 0;
}
