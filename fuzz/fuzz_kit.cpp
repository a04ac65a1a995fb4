// The drawing kit's primitives with arbitrary 16-bit coordinates, sizes and
// colours. A plain model of the screen is kept beside the kit's: after every
// call the two must agree, so a write outside the screen or outside the
// primitive's own pixels shows at once. The caller's buffers are exactly as
// long as the call may use, so AddressSanitizer sees any access beyond them.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "common.h"
#include "gravik_inspect.h"

namespace {

// Runs the drawing kit and a simple model of its screen side by side. The first input byte picks
// the mode, which sizes and clears the model; after that each operation takes one code byte and
// its operands through reader, calls the kit, applies the same effect to the model and compares
// the two. The model, its size, the colour and the position are globals that outlive an input, so
// they are set afresh after every grv_init, before the first operation.
constexpr std::int16_t mode_numbers[] = {0x100, 0x101, 0x103, 0x105, 0x107};

// Row by row, width bytes to a row, the same layout as grv_screen(), so that one memcmp covers the
// whole screen.
std::vector<std::uint8_t> model;
// Both are 0 after a refused mode, which makes the model empty and every clipped range below empty
// too.
int width = 0, height = 0;
std::uint8_t color = 0;
int pos_x = 0, pos_y = 0;

// Both ends are inclusive and may come in either order; the part off the screen is cut away. For
// example x0 = 5 and x1 = -3 fill columns 0 to 5. Working in int keeps the 16-bit extremes from
// wrapping.
void model_fill(int x0, int x1, int y0, int y1, std::uint8_t c)
{
    for (int y = std::max(std::min(y0, y1), 0); y <= std::min(std::max(y0, y1), height - 1); ++y)
        for (int x = std::max(std::min(x0, x1), 0); x <= std::min(std::max(x0, x1), width - 1); ++x)
            model[static_cast<std::size_t>(y) * width + x] = c;
}

void compare_screen(const char* after)
{
    // After a refused mode there are no pixels to compare, and grv_screen() is not read.
    if (width == 0)
        return;
    if (std::memcmp(grv_screen(), model.data(), model.size()) != 0)
        fuzz::fail(after);
}

// Takes operands high byte first, with 0 for each byte past the end: FF FE gives -2, and a lone
// last byte 12 gives 0x1200. An operation cut short by the end of the input therefore still runs
// with defined operands.
struct reader {
    const std::uint8_t* data;
    std::size_t size, at;
    std::int16_t next()
    {
        std::uint16_t v = 0;
        for (int i = 0; i < 2; ++i)
            v = static_cast<std::uint16_t>(v << 8 | (at < size ? data[at++] : 0));
        return static_cast<std::int16_t>(v);
    }
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // Set before the first grv_init, and overriding what the caller's environment holds, so that a
    // run depends on the input alone.
    setenv("VELMO_VIDEO", "headless", 1);
    for (const char* name : {"VELMO_KEYS", "VELMO_RECORD", "VELMO_SNAPSHOT", "VELMO_TYPEAHEAD"})
        unsetenv(name);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    // A mode byte beyond the five modes asks for one that does not exist:
    // grv_init refuses it and every drawing call must then draw nothing.
    const std::uint8_t pick = data[0];
    const bool valid = pick % 8 < 5;
    // The refused numbers are multiples of 16, and the only such entry in the table is 0x100. That
    // would need pick = 16, but 16 % 8 is 0 and takes the table branch, so no refused number is a
    // listed mode. For example pick = 13 gives 0xD0.
    const std::int16_t number =
        valid ? mode_numbers[pick % 8] : static_cast<std::int16_t>(pick << 4);
    const bool ok = grv_init(number) == 0;
    if (ok != valid)
        fuzz::fail("grv_init result");
    width = ok ? XResolution : 0;
    height = ok ? YResolution : 0;
    // A mode set is expected to clear the screen and to put colour and position back to 0,
    // whatever the previous input left behind.
    model.assign(static_cast<std::size_t>(width) * height, 0);
    color = 0;
    pos_x = pos_y = 0;
    compare_screen("mode set: screen not cleared");

    reader in{data, size, 1};
    // Each round uses up at least its code byte, so the loop ends with the input or after 64
    // operations, which bounds the time per input.
    for (int op = 0; op < 64 && in.at < size; ++op) {
        const std::uint8_t code = data[in.at++] % 9;
        switch (code) {
        case 0: {
            const std::int16_t c = in.next();
            grv_set_color(c);
            // Only the low 8 bits count: 0x1FF draws as 255.
            color = static_cast<std::uint8_t>(c);
            break;
        }
        case 1: {
            const std::int16_t x = in.next(), y = in.next();
            grv_move_to(x, y);
            // The position is kept unclipped, since a rectangle may start off the screen and still
            // reach into it.
            pos_x = x;
            pos_y = y;
            break;
        }
        case 2: {
            const std::int16_t x = in.next(), y = in.next();
            grv_rect_fill(x, y);
            // The fill leaves the position where it was, so a second one starts from the same
            // corner.
            model_fill(pos_x, x, pos_y, y, color);
            compare_screen("grv_rect_fill");
            break;
        }
        case 3: {
            const std::int16_t row = in.next(), x0 = in.next(), x1 = in.next();
            grv_h_line(row, x0, x1);
            model_fill(x0, x1, row, row, color);
            compare_screen("grv_h_line");
            break;
        }
        case 4: {
            const std::int16_t column = in.next(), y0 = in.next(), y1 = in.next();
            grv_v_line(column, y0, y1);
            model_fill(column, column, y0, y1, color);
            compare_screen("grv_v_line");
            break;
        }
        case 5:
        case 6: {
            const std::int16_t x0 = in.next(), x1 = in.next(), y = in.next();
            const std::uint8_t seed = static_cast<std::uint8_t>(in.next());
            // Buffer byte 0 belongs to the lower column, whichever end is passed first: x0 = 10,
            // x1 = 7 gives first = 7 and count = 4.
            const int first = std::min<int>(x0, x1);
            const std::size_t count = static_cast<std::size_t>(std::abs(x1 - x0)) + 1;
            // Exactly as many bytes as the call covers, on the heap.
            std::uint8_t* pixels = new std::uint8_t[count];
            // Steps of 7 repeat only after 256 bytes, so a line drawn a few pixels out of place
            // shows up as a mismatch.
            for (std::size_t i = 0; i < count; ++i)
                pixels[i] = static_cast<std::uint8_t>(seed + i * 7);
            if (code == 5) {
                grv_raster_line(x0, x1, y, pixels);
                for (std::size_t i = 0; i < count; ++i) {
                    const int x = first + static_cast<int>(i);
                    // Columns off the screen still use up their bytes: with first = -2, column 0
                    // gets pixels[2].
                    if (x >= 0 && x < width && y >= 0 && y < height)
                        model[static_cast<std::size_t>(y) * width + x] = pixels[i];
                }
                compare_screen("grv_raster_line");
            } else {
                grv_get_raster_line(x0, x1, y, pixels);
                for (std::size_t i = 0; i < count; ++i) {
                    const int x = first + static_cast<int>(i);
                    const bool on = x >= 0 && x < width && y >= 0 && y < height;
                    // Bytes for columns off the screen must keep the pattern they were filled
                    // with; the others must equal the model's.
                    const std::uint8_t want = on ? model[static_cast<std::size_t>(y) * width + x]
                                                 : static_cast<std::uint8_t>(seed + i * 7);
                    if (pixels[i] != want)
                        fuzz::fail("grv_get_raster_line bytes");
                }
                compare_screen("grv_get_raster_line changed the screen");
            }
            delete[] pixels;
            break;
        }
        case 7: {
            std::int16_t v[9];
            for (auto& x : v)
                x = in.next();
            // The values form three corners of three: entries 0, 3, 6 are the columns and 1, 4, 7
            // the rows that bound the triangle.
            grv_shaded_triangle(v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8]);
            // Only rows and columns between the corners may change; what the
            // kit drew there becomes the model's.
            const int left = std::max(std::min({v[0], v[3], v[6]}) + 0, 0);
            // The + 0 promotes the 16-bit result to int, because std::min needs both operands of
            // one type.
            const int right = std::min(std::max({v[0], v[3], v[6]}) + 0, width - 1);
            const int top = std::max(std::min({v[1], v[4], v[7]}) + 0, 0);
            const int bottom = std::min(std::max({v[1], v[4], v[7]}) + 0, height - 1);
            // Copying the kit's pixels inside the bounding box leaves the comparison to catch
            // changes outside it; the shading itself is not checked.
            for (int y = top; y <= bottom; ++y)
                for (int x = left; x <= right; ++x)
                    model[static_cast<std::size_t>(y) * width + x] =
                        grv_screen()[static_cast<std::size_t>(y) * width + x];
            compare_screen("grv_shaded_triangle outside its corners");
            break;
        }
        case 8: {
            const std::int16_t index = in.next(), r = in.next(), g = in.next(), b = in.next();
            grv_write_color_register(index, r, g, b);
            // The register is looked up by the low 8 bits of the index, so a write to 0x105 must
            // show in register 5.
            const grv_rgb6 got = grv_register(static_cast<std::uint8_t>(index));
            // Intensities stay 6-bit whatever was passed; 0..63 are kept.
            const auto kept = [](std::uint8_t v, std::int16_t asked) {
                // A request of 40 must read back as 40, while 100 or -1 may give any value from 0
                // to 63.
                return v <= 63 && (asked < 0 || asked > 63 || v == asked);
            };
            if (!kept(got.red, r) || !kept(got.green, g) || !kept(got.blue, b))
                fuzz::fail("grv_write_color_register");
            compare_screen("grv_write_color_register changed the screen");
            break;
        }
        }
    }
    return 0;
}
