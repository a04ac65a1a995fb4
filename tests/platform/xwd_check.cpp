// Helper of the window test.
//   xwd_check pattern FILE X Y W H first|second|recoloured
//     Reads an xwd screenshot of the root window and checks that the window
//     at X, Y of size W by H shows the test pattern in the register colours,
//     scaled as the kit scales it (whole factors, centred). Status 0 when it
//     does, 1 when not (the first difference on standard error), 2 when the
//     file cannot be read.
//   xwd_check close WINDOW
//     Asks the window to close as a window manager does, with a
//     WM_DELETE_WINDOW message (xdotool's windowclose destroys the window
//     instead, which no user can do).
#include <X11/Xlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "xwd_image.h"

#include "window_pattern.h"

namespace {

int check_pattern(const char* path, int wx, int wy, int ww, int wh, bool second, bool recoloured)
{
    std::FILE* file = std::fopen(path, "rb");
    if (file == nullptr)
        return 2;
    std::vector<std::uint8_t> data;
    std::uint8_t chunk[65536];
    std::size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, file)) > 0)
        data.insert(data.end(), chunk, chunk + n);
    std::fclose(file);
    if (data.size() < 100)
        return 2;
    std::uint32_t field[25];
    for (int i = 0; i < 25; ++i)
        field[i] = big_endian(&data[static_cast<std::size_t>(4 * i)]);
    const std::uint32_t header_size = field[0], format = field[2], width = field[4],
                        height = field[5], byte_order = field[7], bits_per_pixel = field[11],
                        bytes_per_line = field[12], red_mask = field[14], green_mask = field[15],
                        blue_mask = field[16], ncolors = field[19];
    if (field[1] != 7 || format != 2 || (bits_per_pixel != 24 && bits_per_pixel != 32)) {
        std::fprintf(stderr, "xwd_check: %s is not a 24- or 32-bit ZPixmap xwd file\n", path);
        return 2;
    }
    const std::size_t image = header_size + std::size_t{ncolors} * 12;
    if (data.size() < image + std::size_t{bytes_per_line} * height)
        return 2;
    auto root_pixel = [&](int x, int y, int& r, int& g, int& b) {
        const std::size_t size = bits_per_pixel / 8;
        const std::uint8_t* p = &data[image + std::size_t{bytes_per_line} * y + size * x];
        std::uint32_t v = 0;
        for (std::size_t i = 0; i < size; ++i)
            v |= std::uint32_t{p[i]} << (8 * (byte_order == 0 ? i : size - 1 - i));
        r = static_cast<int>((v & red_mask) >> shift_of(red_mask));
        g = static_cast<int>((v & green_mask) >> shift_of(green_mask));
        b = static_cast<int>((v & blue_mask) >> shift_of(blue_mask));
    };
    if (ww < pattern_width || wh < pattern_height) {
        std::fprintf(stderr, "xwd_check: window %dx%d is smaller than the mode\n", ww, wh);
        return 1;
    }
    const int factor = std::min(ww / pattern_width, wh / pattern_height);
    const int left = wx + (ww - pattern_width * factor) / 2;
    const int top = wy + (wh - pattern_height * factor) / 2;
    if (left < 0 || top < 0 || left + pattern_width * factor > static_cast<int>(width) ||
        top + pattern_height * factor > static_cast<int>(height)) {
        std::fprintf(stderr, "xwd_check: the window is not wholly on the screen\n");
        return 1;
    }
    for (int y = 0; y < pattern_height * factor; ++y)
        for (int x = 0; x < pattern_width * factor; ++x) {
            int er, eg, eb, r, g, b;
            const int index = pattern_index(x / factor, y / factor, second);
            pattern_register(recoloured ? 255 - index : index, er, eg, eb);
            root_pixel(left + x, top + y, r, g, b);
            if (r != static_cast<int>(widen6(er)) || g != static_cast<int>(widen6(eg)) ||
                b != static_cast<int>(widen6(eb))) {
                std::fprintf(stderr,
                             "xwd_check: window pixel %d,%d (factor %d) is %d,%d,%d, "
                             "expected %u,%u,%u\n",
                             x, y, factor, r, g, b, widen6(er), widen6(eg), widen6(eb));
                return 1;
            }
        }
    return 0;
}

int close_window(unsigned long window)
{
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr)
        return 2;
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    const Status sent = XSendEvent(display, window, False, NoEventMask, &event);
    XSync(display, False);
    XCloseDisplay(display);
    return sent != 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc == 8 && std::strcmp(argv[1], "pattern") == 0)
        return check_pattern(argv[2], std::atoi(argv[3]), std::atoi(argv[4]), std::atoi(argv[5]),
                             std::atoi(argv[6]), std::strcmp(argv[7], "first") != 0,
                             std::strcmp(argv[7], "recoloured") == 0);
    if (argc == 3 && std::strcmp(argv[1], "close") == 0)
        return close_window(std::strtoul(argv[2], nullptr, 0));
    std::fprintf(stderr,
                 "usage: xwd_check pattern FILE X Y W H first|second|recoloured | "
                 "close WINDOW\n");
    return 2;
}
