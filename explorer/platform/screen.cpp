// The static screen, the colour registers and the line and rectangle
// primitives. Every primitive clips to the screen before it touches it, so no
// 16-bit argument reaches memory outside the screen or the caller's buffer.
#include <algorithm>
#include <cstdarg>
#include <cstdlib>
#include <cstring>

#include "gravik.h"
#include "gravik_inspect.h"
#include "kit.h"

std::uint16_t XResolution = 0;
std::uint16_t YResolution = 0;

alignas(64) std::array<std::uint8_t, grv_max_width * grv_max_height> kit_screen{};
int kit_width = 0;
int kit_height = 0;
std::array<std::array<std::uint8_t, 3>, 256> kit_registers{};
grv_call_counts kit_counts{};
int kit_dirty_top = 0;
int kit_dirty_bottom = grv_max_height - 1;

namespace {

std::uint8_t current_color = 0;
int current_x = 0;
int current_y = 0;

// The bytes of kit_screen the current mode uses; every primitive writes
// inside them, so the bytes past them are zero, as at the start. A new mode
// clears only what the previous one used: the first clears nothing, and a
// small mode never touches (nor faults in) the pages of the largest.
std::size_t screen_in_use = 0;

// Fills columns x0..x1 (any order) of rows y0..y1 (any order), clipped.
void fill(int x0, int x1, int y0, int y1, std::uint8_t color)
{
    kit_flush();
    const int left = std::max(std::min(x0, x1), 0);
    const int right = std::min(std::max(x0, x1), kit_width - 1);
    const int top = std::max(std::min(y0, y1), 0);
    const int bottom = std::min(std::max(y0, y1), kit_height - 1);
    if (left > right || top > bottom)
        return;
    const auto width = static_cast<std::size_t>(right - left + 1);
    if (width <= 16) {
        // The box renderer's 6-pixel blocks: two overlapping stores of a
        // repeated byte a row, cheaper than a call to memset.
        const std::uint64_t pattern = 0x0101010101010101ULL * color;
        for (int y = top; y <= bottom; ++y) {
            std::uint8_t* row = &kit_screen[static_cast<std::size_t>(y) * kit_width + left];
            if (width >= 8) {
                std::memcpy(row, &pattern, 8);
                std::memcpy(row + width - 8, &pattern, 8);
            } else if (width >= 4) {
                std::memcpy(row, &pattern, 4);
                std::memcpy(row + width - 4, &pattern, 4);
            } else {
                row[0] = color;
                row[width - 1] = color;
                row[width / 2] = color;
            }
        }
    } else {
        for (int y = top; y <= bottom; ++y)
            std::memset(&kit_screen[static_cast<std::size_t>(y) * kit_width + left], color, width);
    }
    kit_touch(top, bottom);
}

}  // namespace

void grv_message(const char* format, ...)
{
    std::fputs("velmo: ", stderr);
    va_list args;
    va_start(args, format);
    std::vfprintf(stderr, format, args);
    va_end(args);
    std::fputc('\n', stderr);
    std::fflush(stderr);
}

const char* kit_environment(const char* name)
{
    const char* value = std::getenv(name);
    return (value != nullptr && value[0] != '\0') ? value : nullptr;
}

void screen_start(int width, int height)
{
    // Triangles waiting are drawn for the old size, by threads that read it.
    kit_flush();
    kit_width = width;
    kit_height = height;
    XResolution = static_cast<std::uint16_t>(width);
    YResolution = static_cast<std::uint16_t>(height);
    std::fill_n(kit_screen.begin(), screen_in_use, std::uint8_t{0});
    screen_in_use = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    for (auto& reg : kit_registers)
        reg = {0, 0, 0};
    current_color = 0;
    current_x = 0;
    current_y = 0;
    kit_counts = {};
    kit_touch_all();
}

void grv_write_color_register(std::int16_t index, std::int16_t red, std::int16_t green,
                              std::int16_t blue)
{
    kit_flush();
    // The DAC keeps the low 6 bits of each intensity, as the hardware does.
    kit_registers[static_cast<std::uint8_t>(index)] = {static_cast<std::uint8_t>(red & 63),
                                                       static_cast<std::uint8_t>(green & 63),
                                                       static_cast<std::uint8_t>(blue & 63)};
    kit_touch_all();
}

void grv_set_color(std::int16_t color)
{
    kit_count(&grv_call_counts::set_color);
    current_color = static_cast<std::uint8_t>(color);
}

void grv_move_to(std::int16_t x, std::int16_t y)
{
    kit_count(&grv_call_counts::move_to);
    current_x = x;
    current_y = y;
}

void grv_rect_fill(std::int16_t x, std::int16_t y)
{
    kit_count(&grv_call_counts::rect_fill);
    fill(current_x, x, current_y, y, current_color);
}

void grv_h_line(std::int16_t row, std::int16_t x0, std::int16_t x1)
{
    kit_count(&grv_call_counts::h_line);
    fill(x0, x1, row, row, current_color);
}

void grv_v_line(std::int16_t column, std::int16_t y0, std::int16_t y1)
{
    kit_count(&grv_call_counts::v_line);
    fill(column, column, y0, y1, current_color);
}

void grv_raster_line(std::int16_t x0, std::int16_t x1, std::int16_t y, const std::uint8_t* pixels)
{
    kit_count(&grv_call_counts::raster_line);
    kit_flush();
    const int first = std::min<int>(x0, x1);
    const int left = std::max(first, 0);
    const int right = std::min(std::max<int>(x0, x1), kit_width - 1);
    if (y < 0 || y >= kit_height || left > right)
        return;
    std::uint8_t* to = &kit_screen[static_cast<std::size_t>(y) * kit_width + left];
    const std::uint8_t* from = pixels + (left - first);
    const auto count = static_cast<std::size_t>(right - left + 1);
    if (count >= 4 && count <= 16) {
        // The box renderer's 6-pixel rows: two overlapping copies of fixed
        // size, cheaper than a call to memcpy.
        if (count >= 8) {
            std::uint64_t head, tail;
            std::memcpy(&head, from, 8);
            std::memcpy(&tail, from + count - 8, 8);
            std::memcpy(to, &head, 8);
            std::memcpy(to + count - 8, &tail, 8);
        } else {
            std::uint32_t head, tail;
            std::memcpy(&head, from, 4);
            std::memcpy(&tail, from + count - 4, 4);
            std::memcpy(to, &head, 4);
            std::memcpy(to + count - 4, &tail, 4);
        }
    } else {
        std::memcpy(to, from, count);
    }
    kit_touch(y, y);
}

void grv_get_raster_line(std::int16_t x0, std::int16_t x1, std::int16_t y, std::uint8_t* pixels)
{
    kit_count(&grv_call_counts::get_raster_line);
    kit_flush();
    const int first = std::min<int>(x0, x1);
    const int left = std::max(first, 0);
    const int right = std::min(std::max<int>(x0, x1), kit_width - 1);
    if (y < 0 || y >= kit_height || left > right)
        return;
    std::memcpy(pixels + (left - first),
                &kit_screen[static_cast<std::size_t>(y) * kit_width + left],
                static_cast<std::size_t>(right - left + 1));
}
