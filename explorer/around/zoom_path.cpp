// The zoom's path, as the header derives it.
#include "zoom_path.h"

#include <cmath>

namespace {

[[nodiscard]] bool finite_view(const picture_view& v)
{
    return std::isfinite(v.top_x) && std::isfinite(v.top_y) && std::isfinite(v.bot_x) &&
           std::isfinite(v.bot_y);
}

// Both sides non-zero and of the same sign, their ratio a finite positive
// number whose logarithm is finite.
[[nodiscard]] bool ratio_possible(double side0, double side1)
{
    if (!std::isfinite(side0) || !std::isfinite(side1) || side0 == 0.0 || side1 == 0.0)
        return false;
    const double ratio = side1 / side0;
    return ratio > 0.0 && std::isfinite(ratio) && std::isfinite(std::log(ratio));
}

[[nodiscard]] double edge(double edge0, double edge1, double share)
{
    return edge0 + (edge1 - edge0) * share;
}

}  // namespace

bool zoom_possible(const picture_view& from, const picture_view& to)
{
    return finite_view(from) && finite_view(to) &&
           ratio_possible(from.bot_x - from.top_x, to.bot_x - to.top_x) &&
           ratio_possible(from.bot_y - from.top_y, to.bot_y - to.top_y);
}

double zoom_share(double ratio, long k, long n)
{
    if (k <= 0)
        return 0.0;
    if (k >= n - 1)
        return 1.0;
    const double t = static_cast<double>(k) / static_cast<double>(n - 1);
    const double log_ratio = std::log(ratio);
    const double whole = std::expm1(log_ratio);
    // A ratio of 1 (or so near it that its logarithm is 0) is a pan.
    if (whole == 0.0)
        return t;
    return std::expm1(t * log_ratio) / whole;
}

picture_view zoom_frame_view(const picture_view& from, const picture_view& to, long k, long n)
{
    // Everything but the rectangle is the last view's.
    picture_view view = to;
    if (k <= 0) {
        view.top_x = from.top_x;
        view.top_y = from.top_y;
        view.bot_x = from.bot_x;
        view.bot_y = from.bot_y;
        return view;
    }
    if (k >= n - 1)
        return to;
    const double across = zoom_share((to.bot_x - to.top_x) / (from.bot_x - from.top_x), k, n);
    const double down = zoom_share((to.bot_y - to.top_y) / (from.bot_y - from.top_y), k, n);
    view.top_x = edge(from.top_x, to.top_x, across);
    view.bot_x = edge(from.bot_x, to.bot_x, across);
    view.top_y = edge(from.top_y, to.top_y, down);
    view.bot_y = edge(from.bot_y, to.bot_y, down);
    return view;
}
