// The explorer's state as the kit watches it, and what is made of it
// without any picture file: the view chunk's text, the window's title, and
// the moves that bring the box toward a pointer. Every backend may use it;
// the PNG side is views.cpp.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "gravik.h"
#include "kit.h"

namespace {

bool watching = false;
grv_explorer_watch watched{};

}  // namespace

void grv_watch_explorer(const grv_explorer_watch* watch)
{
    watching = watch != nullptr;
    watched = watching ? *watch : grv_explorer_watch{};
}

bool kit_watched_view(grv_view& view)
{
    if (!watching)
        return false;
    view.mode = watched.mode;
    view.style = *watched.style;
    view.top_x = *watched.top_x;
    view.top_y = *watched.top_y;
    view.bot_x = *watched.bot_x;
    view.bot_y = *watched.bot_y;
    return true;
}

bool kit_watched_box(kit_box& box)
{
    if (!watching)
        return false;
    box.x = *watched.b_x;
    box.y = *watched.b_y;
    box.scale = *watched.scale;
    box.color = *watched.color;
    return true;
}

void kit_view_text(const grv_view& view, char* text, std::size_t size)
{
    std::snprintf(text, size,
                  "mode %d\nstyle %d\ntop_x %a %.17g\ntop_y %a %.17g\nbot_x %a %.17g\n"
                  "bot_y %a %.17g\n",
                  view.mode, view.style, view.top_x, view.top_x, view.top_y, view.top_y, view.bot_x,
                  view.bot_x, view.bot_y, view.bot_y);
}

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

}  // namespace

void kit_title_text(const grv_view& view, int width, int height, char* text, std::size_t size)
{
    const double w = view.bot_x - view.top_x;
    const double h = view.bot_y - view.top_y;
    const double cx = view.top_x + w / 2.0;
    const double cy = view.top_y + h / 2.0;
    const char* style = view.style >= 0 && view.style <= 2 ? style_names[view.style] : "?";
    const char* sign = std::signbit(cy) ? "-" : "+";
    std::snprintf(text, size, "velmo %dx%d mode %d - centre %.*g %s %.*gi - width %.6g - %s", width,
                  height, view.mode, centre_digits(cx, w), cx, sign, centre_digits(cy, w),
                  std::fabs(cy), w, style);
}

int kit_moves_toward(const kit_box& box, int x_max, int y_max, int x, int y, std::uint8_t* keys,
                     int capacity)
{
    // The centre of the box's region, columns b_x..b_x + scale.
    const int dx = x - (box.x + box.scale / 2);
    const int dy = y - (box.y + box.scale / 2);
    // The nearest whole number of 5-pixel moves.
    auto moves = [](int d) { return d >= 0 ? (d + 2) / 5 : -((-d + 2) / 5); };
    int count = 0;
    auto push = [&](std::uint8_t key) {
        if (count < capacity)
            keys[count++] = key;
    };
    // The command loop's guards, move by move, so that no move it would
    // refuse is pushed.
    int bx = box.x;
    int by = box.y;
    for (int n = moves(dx); n > 0 && bx + box.scale + 5 < x_max; --n, bx += 5)
        push('6');
    for (int n = moves(dx); n < 0 && bx >= 5; ++n, bx -= 5)
        push('4');
    for (int n = moves(dy); n > 0 && by + box.scale + 5 < y_max; --n, by += 5)
        push('2');
    for (int n = moves(dy); n < 0 && by >= 5; ++n, by -= 5)
        push('8');
    return count;
}
