// The deep evaluator's loops: the escape count through the reference with
// rebasing and bilinear skips, and the fixed-step styles through the same
// differences.
#include "deep_evaluator.h"

#include "point_formula.h"
#include "velmo.h"

namespace {

// The largest approximation that starts at Z_m, is valid for |dz|^2 = d2
// and ends within the limit (passed tests so far); -1 when none spans more
// than one step.
[[gnu::always_inline]] inline int find_skip(const deep_reference& r, int m, double d2, int passed)
{
    const unsigned i = static_cast<unsigned>(m - 1);
    int k = i == 0 ? r.bla_levels - 1 : __builtin_ctz(i);
    if (k > r.bla_levels - 1)
        k = r.bla_levels - 1;
    for (; k >= 1; --k) {
        const std::size_t j = i >> k;
        const std::vector<deep_bla>& level = r.bla[k];
        if (j >= level.size())
            continue;
        if (d2 < level[j].r2 && passed + (1 << k) - 1 <= r.limit)
            return k;
    }
    return -1;
}

}  // namespace

int deep_escape_passed(double dcx, double dcy)
{
    const deep_reference& r = deep_ref;
    const double* zx = r.x.data();
    const double* zy = r.y.data();
    const int limit = r.limit;
    const int end = r.end;
    double dx = 0.0;
    double dy = 0.0;
    int m = 0;
    int passed = 0;
    while (passed < limit) {
        const double x = zx[m] + dx;
        const double y = zy[m] + dy;
        const double mod = x * x + y * y;
        if (!(mod < 4.0))
            break;
        ++passed;
        const double d2 = dx * dx + dy * dy;
        if (mod < d2 || m == end) {  // rebase: the whole orbit as the difference
            dx = x;
            dy = y;
            m = 0;
        } else if (m > 0 && r.bla_levels > 1) {
            const int k = find_skip(r, m, d2, passed);
            if (k > 0) {
                const deep_bla& b = r.bla[k][static_cast<std::size_t>(m - 1) >> k];
                const double nx = (b.ax * dx - b.ay * dy) + (b.bx * dcx - b.by * dcy);
                const double ny = (b.ax * dy + b.ay * dx) + (b.bx * dcy + b.by * dcx);
                dx = nx;
                dy = ny;
                m += 1 << k;
                passed += (1 << k) - 1;
                continue;
            }
        }
        // dz -> (2 Z + dz) dz + dc
        const double ax = (zx[m] + zx[m]) + dx;
        const double ay = (zy[m] + zy[m]) + dy;
        const double nx = (ax * dx - ay * dy) + dcx;
        const double ny = (ax * dy + ay * dx) + dcy;
        dx = nx;
        dy = ny;
        ++m;
    }
    return passed;
}

namespace {

// The squared modulus after `steps` steps, through the differences with
// rebasing (no skips: the styles take at most eight steps).
double fixed_steps_modulus(double dcx, double dcy, int steps)
{
    const deep_reference& r = deep_ref;
    double dx = 0.0;
    double dy = 0.0;
    int m = 0;
    for (int i = 0; i < steps; ++i) {
        const double x = r.x[static_cast<std::size_t>(m)] + dx;
        const double y = r.y[static_cast<std::size_t>(m)] + dy;
        if (x * x + y * y < dx * dx + dy * dy) {
            dx = x;
            dy = y;
            m = 0;
        }
        const double zx = r.x[static_cast<std::size_t>(m)];
        const double zy = r.y[static_cast<std::size_t>(m)];
        const double ax = (zx + zx) + dx;
        const double ay = (zy + zy) + dy;
        const double nx = (ax * dx - ay * dy) + dcx;
        const double ny = (ax * dy + ay * dx) + dcy;
        dx = nx;
        dy = ny;
        ++m;
    }
    const double x = r.x[static_cast<std::size_t>(m)] + dx;
    const double y = r.y[static_cast<std::size_t>(m)] + dy;
    return modulus(x * x, y * y);
}

}  // namespace

std::int16_t deep_value(double dcx, double dcy)
{
    if (style_type == 2)
        return sine_value(fixed_steps_modulus(dcx, dcy, sine_steps));
    if (style_type == 1)
        return log_value(fixed_steps_modulus(dcx, dcy, log_steps));
    return escape_value(deep_escape_passed(dcx, dcy));
}

std::int16_t deep_point(int col, int row)
{
    const deep_reference& r = deep_ref;
    return deep_value(deep_offset_x(r.width, col, r.x_max), deep_offset_y(r.height, row, r.y_max));
}

namespace {

deep_path path_in_use = deep_path::scalar;

}  // namespace

bool deep_path_available(deep_path path) { return path == deep_path::scalar; }

bool set_deep_path(deep_path path)
{
    if (!deep_path_available(path))
        return false;
    path_in_use = path;
    return true;
}

deep_path current_deep_path() { return path_in_use; }

void deep_point_row(int first_col, int count, int row, std::int16_t* results)
{
    for (int i = 0; i < count; ++i)
        results[i] = deep_point(first_col + i, row);
}
