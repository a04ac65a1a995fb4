// The point evaluator: one pixel to one colour value, the plain reference
// that every batch path must match bit for bit. The arithmetic is that of
// point_formula.h, which the batch evaluator shares.
#include "point_formula.h"
#include "velmo.h"

std::int32_t iteration_limit = pmax;

std::int16_t point(std::int16_t col, std::int16_t row, double top_x, double top_y, double bot_x,
                   double bot_y)
{
    const double x = map_x<double>(col, top_x, bot_x - top_x, XMAX);
    const double y = map_y<double>(row, bot_y, bot_y - top_y, YMAX);
    double zx = 0.0;
    double zy = 0.0;

    if (style_type == 2 || style_type == 1) {  // a fixed number of steps, no test
        const int steps = style_type == 2 ? sine_steps : log_steps;
        for (int i = 0; i < steps; ++i)
            orbit_step(zx, zy, zx * zx, zy * zy, x, y);
        const double m = modulus(zx * zx, zy * zy);
        return style_type == 2 ? sine_value(m) : log_value(m);
    }

    return escape_value(escape_steps(zx, zy, x, y, 0));
}
