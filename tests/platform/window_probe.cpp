// The window test program: opens the kit's window in 640x400, draws the test
// pattern, says "ready" and reports every key it reads as "key N". On "p" it
// draws the second pattern and then only polls until the next key, so the
// picture must come through the poll's presents. On "c" it rewrites every
// colour register (the picture recolours without being drawn again). It
// leaves at "q" after saying how many frames were presented, and at "e" it
// returns from main with the window still open.
#include <cstdio>

#include "gravik_inspect.h"
#include "window_pattern.h"

namespace {

void draw(bool second)
{
    for (int y = 0; y < pattern_height; ++y)
        for (int x = 0; x < pattern_width; x += 80) {
            grv_set_color(static_cast<std::int16_t>(pattern_index(x, y, second)));
            grv_h_line(static_cast<std::int16_t>(y), static_cast<std::int16_t>(x),
                       static_cast<std::int16_t>(x + 79));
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
