// Helper of the explorer's window test; reads xwd screenshots of the root
// window (24- or 32-bit ZPixmap).
//   view_window_check box FILE X Y W H MODE_W MODE_H BX BY SCALE R G B
//     The window at X, Y of size W by H shows a MODE_W x MODE_H screen as
//     velmo places it (the largest whole factor when the window is as large
//     as the mode, else shrunk with its aspect kept, centred). Checks that
//     every pixel of the four sides of the box outline at BX, BY with side
//     SCALE shows in colour R, G, B: within one window pixel of where it
//     falls when shrunk, exactly where it falls when scaled up.
//   view_window_check same FILE1 FILE2 X Y W H
//     The window's area is the same in both screenshots.
//   view_window_check differ FILE1 FILE2 X Y W H PERCENT
//     At least PERCENT per cent of the area's pixels differ.
// Status 0 when the check holds, 1 when not (why on standard error), 2 when
// a file cannot be read.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "xwd_image.h"

namespace {

struct shot {
    std::vector<std::uint8_t> data;
    std::size_t image = 0;
    std::uint32_t width = 0, height = 0, byte_order = 0, bits = 0, line = 0;
    std::uint32_t masks[3] = {};
};

bool load(const char* path, shot& s)
{
    std::FILE* file = std::fopen(path, "rb");
    if (file == nullptr)
        return false;
    std::uint8_t chunk[65536];
    std::size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, file)) > 0)
        s.data.insert(s.data.end(), chunk, chunk + n);
    std::fclose(file);
    if (s.data.size() < 100)
        return false;
    std::uint32_t f[25];
    for (int i = 0; i < 25; ++i)
        f[i] = big_endian(&s.data[static_cast<std::size_t>(4 * i)]);
    if (f[1] != 7 || f[2] != 2 || (f[11] != 24 && f[11] != 32))
        return false;
    s.width = f[4];
    s.height = f[5];
    s.byte_order = f[7];
    s.bits = f[11];
    s.line = f[12];
    s.masks[0] = f[14];
    s.masks[1] = f[15];
    s.masks[2] = f[16];
    s.image = f[0] + std::size_t{f[19]} * 12;
    return s.data.size() >= s.image + std::size_t{s.line} * s.height;
}

// The pixel as 0xRRGGBB; 0xFFFFFFFF off the screen.
std::uint32_t pixel(const shot& s, int x, int y)
{
    if (x < 0 || y < 0 || x >= static_cast<int>(s.width) || y >= static_cast<int>(s.height))
        return 0xFFFFFFFFu;
    const std::size_t size = s.bits / 8;
    const std::uint8_t* p = &s.data[s.image + std::size_t{s.line} * y + size * x];
    std::uint32_t v = 0;
    for (std::size_t i = 0; i < size; ++i)
        v |= std::uint32_t{p[i]} << (8 * (s.byte_order == 0 ? i : size - 1 - i));
    std::uint32_t rgb = 0;
    for (int c = 0; c < 3; ++c)
        rgb = rgb << 8 | ((v & s.masks[c]) >> shift_of(s.masks[c]));
    return rgb;
}

int check_box(const shot& s, int wx, int wy, int ww, int wh, int mw, int mh, int bx, int by,
              int scale, std::uint32_t colour)
{
    int dw, dh;
    bool shrunk = false;
    if (ww >= mw && wh >= mh) {
        const int factor = std::min(ww / mw, wh / mh);
        dw = mw * factor;
        dh = mh * factor;
    } else {
        shrunk = true;
        if (static_cast<long>(ww) * mh <= static_cast<long>(wh) * mw) {
            dw = ww;
            dh = std::max(1, static_cast<int>(static_cast<long>(ww) * mh / mw));
        } else {
            dh = wh;
            dw = std::max(1, static_cast<int>(static_cast<long>(wh) * mw / mh));
        }
    }
    const int left = wx + (ww - dw) / 2;
    const int top = wy + (wh - dh) / 2;
    const char* sides[4] = {"top", "bottom", "left", "right"};
    for (int side = 0; side < 4; ++side)
        for (int i = 0; i < scale; ++i) {
            const int sx = side < 2 ? bx + i : (side == 2 ? bx : bx + scale - 1);
            const int sy = side >= 2 ? by + i : (side == 0 ? by : by + scale - 1);
            // Where the screen pixel falls in the window: its top left.
            const int px = left + static_cast<int>(static_cast<long>(sx) * dw / mw);
            const int py = top + static_cast<int>(static_cast<long>(sy) * dh / mh);
            const int reach = shrunk ? 1 : 0;
            bool found = false;
            for (int dy = -reach; dy <= reach && !found; ++dy)
                for (int dx = -reach; dx <= reach && !found; ++dx)
                    found = pixel(s, px + dx, py + dy) == colour;
            if (!found) {
                std::fprintf(stderr,
                             "view_window_check: the box's %s side at screen pixel %d,%d "
                             "(window %d,%d) is %06x, not %06x\n",
                             sides[side], sx, sy, px - wx, py - wy, pixel(s, px, py), colour);
                return 1;
            }
        }
    return 0;
}

long differing(const shot& a, const shot& b, int x, int y, int w, int h)
{
    long count = 0;
    for (int j = y; j < y + h; ++j)
        for (int i = x; i < x + w; ++i)
            count += pixel(a, i, j) != pixel(b, i, j);
    return count;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc == 15 && std::strcmp(argv[1], "box") == 0) {
        shot s;
        if (!load(argv[2], s))
            return 2;
        int v[12];
        for (int i = 0; i < 12; ++i)
            v[i] = std::atoi(argv[3 + i]);
        const std::uint32_t colour = static_cast<std::uint32_t>(v[9]) << 16 |
                                     static_cast<std::uint32_t>(v[10]) << 8 |
                                     static_cast<std::uint32_t>(v[11]);
        return check_box(s, v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8], colour);
    }
    if ((argc == 8 && std::strcmp(argv[1], "same") == 0) ||
        (argc == 9 && std::strcmp(argv[1], "differ") == 0)) {
        shot a, b;
        if (!load(argv[2], a) || !load(argv[3], b))
            return 2;
        const int x = std::atoi(argv[4]), y = std::atoi(argv[5]);
        const int w = std::atoi(argv[6]), h = std::atoi(argv[7]);
        const long count = differing(a, b, x, y, w, h);
        if (argc == 8) {
            if (count == 0)
                return 0;
            std::fprintf(stderr, "view_window_check: %ld pixels differ\n", count);
            return 1;
        }
        const long wanted = static_cast<long>(w) * h * std::atoi(argv[8]) / 100;
        if (count >= wanted)
            return 0;
        std::fprintf(stderr, "view_window_check: only %ld pixels differ, %ld wanted\n", count,
                     wanted);
        return 1;
    }
    std::fprintf(stderr,
                 "usage: view_window_check box FILE X Y W H MODE_W MODE_H BX BY SCALE R G B"
                 " | same FILE1 FILE2 X Y W H | differ FILE1 FILE2 X Y W H PERCENT\n");
    return 2;
}
