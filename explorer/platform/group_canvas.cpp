// Groups of fills and row writes (gravik_pool.h). The thread that fills a
// group draws its calls at once on the group's own canvas, a band of
// canvas_rows rows as wide as the widest screen, beginning at the first row
// the group writes; the drawing thread, handing the group over, copies onto
// the screen what the calls wrote there. So the calls cost the thread that
// makes them what they would cost on the screen, and the drawing thread
// copies a few rows. The box renderer's band of 6 rows is one group.
//
// Most rows are written as one run of columns (a band's blocks side by
// side), copied as it is. A row whose writes leave a gap keeps, from then
// on, a mask of its pixels written, and only those are copied.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "gravik.h"
#include "gravik_pool.h"
#include "kit.h"

struct kit_canvas {
    int top;  // the first row written, -1 before any
    // Each row's columns written, from left to right (none while left > right),
    // and whether its pixels written are kept in `mask`.
    std::array<std::int16_t, canvas_rows> left, right;
    std::array<bool, canvas_rows> masked;
    std::array<std::uint8_t, canvas_rows * grv_max_width> pixels;  // written before read
    std::array<std::uint8_t, canvas_rows * grv_max_width> mask;    // 1 where written
};

namespace {

// Few, so that their pages stay few: each is written at every use.
std::array<kit_canvas, grv_group_canvases> canvases;

[[noreturn]] void group_fault(const char* what)
{
    grv_message("a group of the kit's drawing %s", what);
    std::abort();
}

// A group's fill needs the colour, and a rectangle the corner, that the
// group itself set: the drawing thread's are those of another moment.
void needs(bool given, const char* what)
{
    if (!given)
        group_fault(what);
}

// The group's first fill or row write takes its canvas, which groups of
// triangles never touch: those open at once may be more than the canvases.
void holds_plain(kit_group_calls& g)
{
    if (g.plain)
        return;
    if (g.triangles)
        group_fault("holds triangles, and fills or row writes besides");
    g.plain = true;
    g.canvas->top = -1;
}

// The canvas row of screen row y, which the group is to write: the first
// write places the canvas.
int canvas_row(kit_canvas& c, int y)
{
    if (c.top < 0) {
        c.top = y;
        c.left.fill(1);
        c.right.fill(0);
        c.masked.fill(false);
    }
    const int r = y - c.top;
    if (r < 0 || r >= canvas_rows)
        group_fault("writes rows further apart than grv_group_rows, or above its first");
    return r;
}

// Columns a..b of canvas row r are written.
inline void mark(kit_canvas& c, int r, int a, int b)
{
    const auto ri = static_cast<std::size_t>(r);
    std::int16_t& left = c.left[ri];
    std::int16_t& right = c.right[ri];
    std::uint8_t* mask = c.mask.data() + ri * grv_max_width;
    if (left > right) {
        left = static_cast<std::int16_t>(a);
        right = static_cast<std::int16_t>(b);
        return;
    }
    if (!c.masked[ri] && a <= right + 1 && b >= left - 1) {
        left = static_cast<std::int16_t>(std::min<int>(left, a));
        right = static_cast<std::int16_t>(std::max<int>(right, b));
        return;
    }
    if (!c.masked[ri]) {
        // A gap: the run so far goes into the mask, and so does all after.
        std::memset(mask, 0, grv_max_width);
        std::memset(mask + left, 1, static_cast<std::size_t>(right - left + 1));
        c.masked[ri] = true;
    }
    std::memset(mask + a, 1, static_cast<std::size_t>(b - a + 1));
    left = static_cast<std::int16_t>(std::min<int>(left, a));
    right = static_cast<std::int16_t>(std::max<int>(right, b));
}

void fill(kit_group_calls& g, int x0, int x1, int y0, int y1)
{
    holds_plain(g);
    kit_rect box;
    if (!kit_clip(x0, x1, y0, y1, box))
        return;
    kit_canvas& c = *g.canvas;
    const int first = canvas_row(c, box.top);
    const int last = canvas_row(c, box.bottom);
    kit_fill_rows(c.pixels.data() + static_cast<std::size_t>(first) * grv_max_width + box.left,
                  grv_max_width, static_cast<std::size_t>(box.right - box.left + 1),
                  last - first + 1, g.color);
    for (int r = first; r <= last; ++r)
        mark(c, r, box.left, box.right);
}

}  // namespace

thread_local constinit kit_group_calls* kit_open_group = nullptr;

kit_canvas* kit_canvas_of(int canvas) { return &canvases[static_cast<std::size_t>(canvas)]; }

void kit_group_start(kit_group_calls& g)
{
    g.calls = {};
    g.color_set = false;
    g.position_set = false;
    g.triangles = false;
    g.plain = false;
}

void kit_group_color(kit_group_calls& g, std::uint8_t color)
{
    ++g.calls.set_color;
    g.color = color;
    g.color_set = true;
}

void kit_group_move(kit_group_calls& g, int x, int y)
{
    ++g.calls.move_to;
    g.x = x;
    g.y = y;
    g.position_set = true;
}

void kit_group_rect_fill(kit_group_calls& g, int x, int y)
{
    ++g.calls.rect_fill;
    needs(g.color_set, "filled a rectangle before its own grv_set_color");
    needs(g.position_set, "filled a rectangle before its own grv_move_to");
    fill(g, g.x, x, g.y, y);
}

void kit_group_line(kit_group_calls& g, int x0, int x1, int y0, int y1,
                    unsigned long grv_call_counts::*which)
{
    ++(g.calls.*which);
    needs(g.color_set, "drew a line before its own grv_set_color");
    fill(g, x0, x1, y0, y1);
}

void kit_group_raster_line(kit_group_calls& g, int x0, int x1, int y, const std::uint8_t* pixels)
{
    ++g.calls.raster_line;
    holds_plain(g);
    const int first = std::min(x0, x1);
    const int left = std::max(first, 0);
    const int right = std::min(std::max(x0, x1), kit_width - 1);
    if (y < 0 || y >= kit_height || left > right)
        return;
    kit_canvas& c = *g.canvas;
    const int r = canvas_row(c, y);
    std::uint8_t* to = c.pixels.data() + static_cast<std::size_t>(r) * grv_max_width + left;
    const std::uint8_t* from = pixels + (left - first);
    const auto count = static_cast<std::size_t>(right - left + 1);
    kit_copy_pixels(to, from, count);
    mark(c, r, left, right);
}

void kit_group_mixed() { group_fault("holds fills or row writes, and triangles besides"); }

void kit_group_handed(const kit_group_calls& g)
{
    const grv_call_counts& n = g.calls;
    kit_counts.set_color += n.set_color;
    kit_counts.move_to += n.move_to;
    kit_counts.rect_fill += n.rect_fill;
    kit_counts.h_line += n.h_line;
    kit_counts.v_line += n.v_line;
    kit_counts.raster_line += n.raster_line;
    kit_counts.shaded_triangle += n.shaded_triangle;
    if (g.color_set)
        kit_color = g.color;
    if (g.position_set) {
        kit_x = g.x;
        kit_y = g.y;
    }
    const kit_canvas& c = *g.canvas;
    if (!g.plain || c.top < 0)
        return;
    int bottom = c.top;
    for (int r = 0; r < canvas_rows; ++r) {
        const auto ri = static_cast<std::size_t>(r);
        const int left = c.left[ri];
        const int right = c.right[ri];
        if (left > right)
            continue;
        bottom = c.top + r;
        std::uint8_t* to =
            &kit_screen[static_cast<std::size_t>(c.top + r) * static_cast<std::size_t>(kit_width)];
        const std::uint8_t* from = c.pixels.data() + ri * grv_max_width;
        if (!c.masked[ri]) {
            std::memcpy(to + left, from + left, static_cast<std::size_t>(right - left + 1));
            continue;
        }
        const std::uint8_t* mask = c.mask.data() + ri * grv_max_width;
        for (int x = left; x <= right; ++x) {
            if (mask[x] != 0)
                to[x] = from[x];
        }
    }
    kit_touch(c.top, bottom);
}
