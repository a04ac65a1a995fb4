// The window test program: opens the kit's window in 640x400, draws the test
// pattern, says "ready" and reports every key it reads as "key N". On "p" it
// draws the second pattern and then only polls until the next key, so the
// picture must come through the poll's presents. On "v", "r", "l" and "t"
// it draws the first, second, first and second pattern again with vertical
// lines, filled rectangles, raster lines and shaded triangles, one primitive
// for the whole picture, so that each primitive alone must get its rows to
// the window. On "c" it rewrites every
// colour register (the picture recolours without being drawn again). On
// "w" it turns the wheel through the window's own events. It
// leaves at "q" after saying how many frames were presented, and at "e" it
// returns from main with the window still open.
#include <cstdio>

#include "gravik_inspect.h"
#include "window_pattern.h"

namespace {

using i16 = std::int16_t;

// The pattern's blocks are 80 by 100 pixels; `primitive` is the kit call
// that fills them: 'h' horizontal lines, 'v' vertical lines, 'r' filled
// rectangles, 'l' raster lines, 't' two shaded triangles of one colour.
void draw(bool second, char primitive = 'h')
{
    if (primitive == 'l') {
        std::uint8_t row[pattern_width];
        for (int y = 0; y < pattern_height; ++y) {
            for (int x = 0; x < pattern_width; ++x)
                row[x] = static_cast<std::uint8_t>(pattern_index(x, y, second));
            grv_raster_line(0, pattern_width - 1, static_cast<i16>(y), row);
        }
        return;
    }
    for (int top = 0; top < pattern_height; top += 100)
        for (int left = 0; left < pattern_width; left += 80) {
            const int colour = pattern_index(left, top, second);
            const auto x0 = static_cast<i16>(left), x1 = static_cast<i16>(left + 79);
            const auto y0 = static_cast<i16>(top), y1 = static_cast<i16>(top + 99);
            grv_set_color(static_cast<i16>(colour));
            const auto c = static_cast<i16>(colour);
            switch (primitive) {
            case 'v':
                for (int x = x0; x <= x1; ++x)
                    grv_v_line(static_cast<i16>(x), y0, y1);
                break;
            case 'r':
                grv_move_to(x0, y0);
                grv_rect_fill(x1, y1);
                break;
            case 't':
                grv_shaded_triangle(x0, y0, c, x1, y0, c, x0, y1, c);
                grv_shaded_triangle(x1, y0, c, x1, y1, c, x0, y1, c);
                break;
            default:
                for (int y = y0; y <= y1; ++y)
                    grv_h_line(static_cast<i16>(y), x0, x1);
            }
        }
}

}  // namespace

void set_registers(bool recoloured)
{
    for (int i = 0; i < 256; ++i) {
        int r, g, b;
        pattern_register(recoloured ? 255 - i : i, r, g, b);
        grv_write_color_register(static_cast<std::int16_t>(i), static_cast<std::int16_t>(r),
                                 static_cast<std::int16_t>(g), static_cast<std::int16_t>(b));
    }
}

int main()
{
    if (grv_init(0x100) != 0)
        return 2;
    set_registers(false);
    draw(false);
    std::printf("ready\n");
    std::fflush(stdout);
    for (;;) {
        const std::uint8_t key = kbd_read_key();
        std::printf("key %d\n", key);
        std::fflush(stdout);
        if (key == 'q')
            break;
        if (key == 'e')
            return 0;
        if (key == 'c')
            set_registers(true);
        // The wheel two notches away from the user and one toward, first as
        // a system with natural scrolling reports them, then as one
        // without: each must type "++-".
        if (key == 'w' && !(grv_window_wheel(2, true) && grv_window_wheel(-1, true) &&
                            grv_window_wheel(2, false) && grv_window_wheel(-1, false)))
            std::printf("no wheel\n");
        if (key == 'v' || key == 'l')
            draw(false, static_cast<char>(key));
        if (key == 'r' || key == 't')
            draw(true, static_cast<char>(key));
        if (key == 'p') {
            draw(true);
            std::printf("polling\n");
            std::fflush(stdout);
            while (!kbd_key_waiting()) {
            }
        }
    }
    std::printf("frames %lu\n", grv_window_frames());
    grv_set_svga_mode(3);
    std::printf("closed\n");
    return 0;
}
