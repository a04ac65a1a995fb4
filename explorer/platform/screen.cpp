// The static screen, the colour registers and the line and rectangle
// primitives. Every primitive clips to the screen before it touches it, so no
// 16-bit argument reaches memory outside the screen or the caller's buffer.
#include <algorithm>
#include <cstdarg>
#include <cstdlib>
#include <cstring>

#if defined(__linux__)
#include <sys/mman.h>
#include <unistd.h>
#endif

#include "gravik.h"
#include "gravik_inspect.h"
#include "kit.h"

// Keeps the screen, its colour registers and the pen state, and draws axis-aligned shapes and rows
// of pixels into them. grv_set_color and grv_move_to only store state, which the later drawing
// calls read; rectangles and both kinds of line end in fill, while raster lines copy between the
// screen and the caller's row. Code that writes pixels first flushes the waiting triangles, so
// that drawing order holds, and then marks the rows it changed. screen_start puts all of this
// state back to its beginning for a new mode.
std::uint16_t XResolution = 0;
std::uint16_t YResolution = 0;

alignas(64) std::array<std::uint8_t, grv_max_width * grv_max_height> kit_screen{};
int kit_width = 0;
int kit_height = 0;
std::array<std::array<std::uint8_t, 3>, 256> kit_registers{};
grv_call_counts kit_counts{};
int kit_dirty_top = 0;
int kit_dirty_bottom = grv_max_height - 1;

std::uint8_t kit_color = 0;
int kit_x = 0;
int kit_y = 0;

namespace {

// The bytes of kit_screen the current mode uses; every primitive writes
// inside them, so the bytes past them are zero, as at the start. A new mode
// clears only what the previous one used: the first clears nothing, and a
// small mode never touches (nor faults in) the pages of the largest.
std::size_t screen_in_use = 0;

#if defined(__linux__) && defined(MADV_POPULATE_WRITE)
// The most bytes of kit_screen any mode has used, their pages faulted in.
std::size_t screen_faulted_in = 0;
#endif

// Faults in the pages of the mode's bytes that no mode has used yet, in
// one call at the mode's start: faulted in one by one by the first
// drawing's fills, amid the helpers' first work, the largest mode's 320
// pages cost the drawing thread more than this call takes (0.45 against
// 0.38 ms here). The kernel only fills in page tables; no byte is written,
// so a thread reading the screen meanwhile reads the zeros it would anyway.
void fault_in_screen(std::size_t bytes)
{
#if defined(__linux__) && defined(MADV_POPULATE_WRITE)
    if (bytes <= screen_faulted_in)
        return;
    static const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    const auto from =
        reinterpret_cast<std::uintptr_t>(kit_screen.data() + screen_faulted_in) & ~(page - 1);
    const auto to = reinterpret_cast<std::uintptr_t>(kit_screen.data() + bytes);
    // Kernels before 5.14 know no such advice: the pages are then faulted
    // in as they are first drawn, as without it.
    if (madvise(reinterpret_cast<void*>(from), to - from, MADV_POPULATE_WRITE) == 0)
        screen_faulted_in = bytes;
#else
    (void)bytes;
#endif
}

// Fills columns x0..x1 (any order) of rows y0..y1 (any order), clipped.
void fill(int x0, int x1, int y0, int y1, std::uint8_t color)
{
    kit_flush();
    kit_rect box;
    if (!kit_clip(x0, x1, y0, y1, box))
        return;
    kit_fill_rows(&kit_screen[static_cast<std::size_t>(box.top) * kit_width + box.left],
                  static_cast<std::size_t>(kit_width),
                  static_cast<std::size_t>(box.right - box.left + 1), box.bottom - box.top + 1,
                  color);
    kit_touch(box.top, box.bottom);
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
    fault_in_screen(screen_in_use);
    for (auto& reg : kit_registers)
        reg = {0, 0, 0};
    kit_color = 0;
    kit_x = 0;
    kit_y = 0;
    kit_counts = {};
    kit_touch_all();
}

// The index wraps to 8 bits (256 is register 0, -1 is 255), so it can't leave the table. An
// intensity of 64 becomes 0, not 63.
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

// A thread with a group open (gravik_pool.h) files these calls in it.
void grv_set_color(std::int16_t color)
{
    if (kit_group_calls* g = kit_open_group) {
        kit_group_color(*g, static_cast<std::uint8_t>(color));
        return;
    }
    kit_count(&grv_call_counts::set_color);
    kit_color = static_cast<std::uint8_t>(color);
}

void grv_move_to(std::int16_t x, std::int16_t y)
{
    if (kit_group_calls* g = kit_open_group) {
        kit_group_move(*g, x, y);
        return;
    }
    kit_count(&grv_call_counts::move_to);
    kit_x = x;
    kit_y = y;
}

void grv_rect_fill(std::int16_t x, std::int16_t y)
{
    if (kit_group_calls* g = kit_open_group) {
        kit_group_rect_fill(*g, x, y);
        return;
    }
    kit_count(&grv_call_counts::rect_fill);
    fill(kit_x, x, kit_y, y, kit_color);
}

void grv_h_line(std::int16_t row, std::int16_t x0, std::int16_t x1)
{
    if (kit_group_calls* g = kit_open_group) {
        kit_group_line(*g, x0, x1, row, row, &grv_call_counts::h_line);
        return;
    }
    kit_count(&grv_call_counts::h_line);
    fill(x0, x1, row, row, kit_color);
}

void grv_v_line(std::int16_t column, std::int16_t y0, std::int16_t y1)
{
    if (kit_group_calls* g = kit_open_group) {
        kit_group_line(*g, column, column, y0, y1, &grv_call_counts::v_line);
        return;
    }
    kit_count(&grv_call_counts::v_line);
    fill(column, column, y0, y1, kit_color);
}

void grv_raster_line(std::int16_t x0, std::int16_t x1, std::int16_t y, const std::uint8_t* pixels)
{
    if (kit_group_calls* g = kit_open_group) {
        kit_group_raster_line(*g, x0, x1, y, pixels);
        return;
    }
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
    kit_copy_pixels(to, from, count);
    kit_touch(y, y);
}

// Bytes for columns off the screen are left as the caller had them: on a 320-pixel row, columns
// 318..321 set pixels[0] and pixels[1] only. The screen is just read, so no row is marked.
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
