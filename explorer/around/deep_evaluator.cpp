// The deep evaluator's loops: the escape count through the reference with
// rebasing and bilinear skips, and the fixed-step styles through the same
// differences.
#include "deep_evaluator.h"

#include "deep_lanes.h"
#include "point_formula.h"
#include "velmo.h"

// Evaluates pixels given as offsets dc from the centre of deep_ref, which must be computed before
// any call. The current value is kept as Z_m + dz: dz is stepped in doubles, while m walks the
// stored orbit and returns to 0 at a rebase. Batches go through the path chosen by set_deep_path,
// single points through the scalar loop, and both turn counts into colours with escape_value. With
// a reference of all zeros and dc = 3, the first test passes, dz becomes 3, the next test sees 9,
// and the result is 1.
int deep_escape_passed(double dcx, double dcy)
{
    const deep_reference& r = deep_ref;
    const double* zx = r.x.data();
    const double* zy = r.y.data();
    const double* skip = r.skip_r2.data();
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
        // Written negated so that a NaN also ends the loop.
        if (!(mod < 4.0))
            break;
        ++passed;
        const double d2 = dx * dx + dy * dy;
        // Adopting the whole value as dz relies on Z_0 being 0. The m == end case keeps m from
        // stepping past the reference's last usable entry.
        if (mod < d2 || m == end) {  // rebase: the whole orbit as the difference
            dx = x;
            dy = y;
            m = 0;
        } else if (d2 < skip[m]) {
            // A skip of 32 steps adds 32 to m but 31 to passed, since the first test is already
            // counted; the landing point must then be tested before any step.
            if (deep_skip(r, m, d2, passed, dx, dy, dcx, dcy))
                continue;
        }
        // dz -> (2 Z + dz) dz + dc
        const double ax = (zx[m] + zx[m]) + dx;
        const double ay = (zy[m] + zy[m]) + dy;
        // The vector lanes repeat this exact grouping, so regrouping it here alone would break
        // bit-for-bit equality between paths.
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
        // Read again because a rebase may have just reset m.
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
    // Size and last column come from the reference itself, so pixels match the view it was
    // computed for.
    const deep_reference& r = deep_ref;
    return deep_value(deep_offset_x(r.width, col, r.x_max), deep_offset_y(r.height, row, r.y_max));
}

namespace {

deep_path path_in_use = deep_path::scalar;

// The pixels of a row go through a path in pieces of this many.
constexpr int row_piece = 1024;

}  // namespace

bool deep_path_available(deep_path path)
{
    switch (path) {
    case deep_path::scalar:
    case deep_path::generic:
        return true;
#if defined(__x86_64__)
    // SSE2 belongs to the x86-64 baseline, whereas AVX2 needs a check at run time.
    case deep_path::sse2:
        return true;
    case deep_path::avx2:
        return deep_lanes::cpu_has_avx2();
#endif
    default:
        return false;
    }
}

bool set_deep_path(deep_path path)
{
    // A refused path leaves the current one in force, so the batch switch never meets an
    // unavailable one.
    if (!deep_path_available(path))
        return false;
    path_in_use = path;
    return true;
}

deep_path current_deep_path() { return path_in_use; }

deep_path best_deep_path()
{
    if (deep_path_available(deep_path::avx2))
        return deep_path::avx2;
    if (deep_path_available(deep_path::sse2))
        return deep_path::sse2;
    return deep_path::generic;
}

void deep_point_offsets(const double* dcx, const double* dcy, int count, std::int16_t* results)
{
    if (path_in_use == deep_path::scalar || style_type != 0) {
        // The fixed-step styles take a few steps per pixel: scalar on every path.
        for (int i = 0; i < count; ++i)
            results[i] = deep_value(dcx[i], dcy[i]);
        return;
    }
    for (int start = 0; start < count; start += row_piece) {
        // A count of 2500 gives pieces of 1024, 1024 and 452, which bounds the stack buffer.
        const int n = count - start < row_piece ? count - start : row_piece;
        int passed[row_piece];
        switch (path_in_use) {
#if defined(__x86_64__)
        case deep_path::sse2:
            deep_lanes::sse2_escape(dcx + start, dcy + start, n, passed);
            break;
        case deep_path::avx2:
            deep_lanes::avx2_escape(dcx + start, dcy + start, n, passed);
            break;
#endif
        default:
            deep_lanes::generic_escape(dcx + start, dcy + start, n, passed);
            break;
        }
        for (int i = 0; i < n; ++i)
            results[start + i] = escape_value(passed[i]);
    }
}

void deep_point_row(int first_col, int count, int row, std::int16_t* results)
{
    const deep_reference& r = deep_ref;
    const double dcy = deep_offset_y(r.height, row, r.y_max);
    for (int start = 0; start < count; start += row_piece) {
        const int n = count - start < row_piece ? count - start : row_piece;
        double xs[row_piece];
        double ys[row_piece];
        for (int i = 0; i < n; ++i) {
            // Computed from the absolute column, not accumulated, so each offset equals the one
            // deep_point uses.
            xs[i] = deep_offset_x(r.width, first_col + start + i, r.x_max);
            ys[i] = dcy;
        }
        deep_point_offsets(xs, ys, n, results + start);
    }
}
