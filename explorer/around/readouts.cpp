// The title read-out: the centre with as many digits as the depth needs,
// the width, and the colouring style by name.
#include "readouts.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "deep_text.h"

namespace {

// Enough significant digits that the centre moves visibly when the view
// moves by a thousandth of its width: 6, and one more for every tenfold
// that the centre's distance from 0 exceeds the width.
int centre_digits(double centre, double width)
{
    if (!std::isfinite(centre) || !std::isfinite(width) || width <= 0.0)
        return 6;
    const double a = std::fabs(centre);
    if (a <= width)
        return 6;
    const int more = static_cast<int>(std::floor(std::log10(a / width)));
    return std::min(6 + std::max(more, 0), 17);
}

constexpr const char* style_names[3] = {"escape count", "logarithm", "sine"};

// The escape count's limit, when it is not the default: after the escape
// count its iterations, after the fixed-step styles (which do not use it)
// the limit the escape count will have.
void limit_text(const picture_view& view, char* text, std::size_t size)
{
    text[0] = '\0';
    if (view.iterations == 256)
        return;
    std::snprintf(text, size,
                  view.style == 1 || view.style == 2 ? ", escape count at %ld iterations"
                                                     : ", %ld iterations",
                  static_cast<long>(view.iterations));
}

}  // namespace

void title_text(const picture_view& view, int width, int height, char* text, std::size_t size)
{
    char limit[48];
    limit_text(view, limit, sizeof limit);
    if (view.deep)
        return deep_title_text(view, width, height, limit, text, size);
    const double w = view.bot_x - view.top_x;
    const double h = view.bot_y - view.top_y;
    const double cx = view.top_x + w / 2.0;
    const double cy = view.top_y + h / 2.0;
    const char* style = view.style >= 0 && view.style <= 2 ? style_names[view.style] : "?";
    const char* sign = std::signbit(cy) ? "-" : "+";
    std::snprintf(text, size, "velmo %dx%d mode %d - centre %.*g %s %.*gi - width %.6g - %s%s",
                  width, height, view.mode, centre_digits(cx, w), cx, sign, centre_digits(cy, w),
                  std::fabs(cy), w, style, limit);
}
