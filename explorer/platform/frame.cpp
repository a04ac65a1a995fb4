// The frame helpers (frame.h): pure functions of the screen.
#include "frame.h"

#include <algorithm>
#include <cstddef>

#include "kit.h"

// Asks the watched explorer for its box, then compares the outline's pixels on the screen with the
// box's colour. With no watched box the result is all zero and not shown.
shown_box frame_box_shown()
{
    kit_flush();
    kit_box box{};
    if (!kit_watched_box(box))
        return shown_box{};
    const int x = box.x, y = box.y, scale = box.scale;
    const auto color = static_cast<std::uint8_t>(box.color);
    // The lambda below does no bounds check, so the box must lie wholly on the screen before a
    // pixel is read; when it does not, the loop never runs.
    bool whole =
        scale >= 1 && x >= 0 && y >= 0 && x + scale <= kit_width && y + scale <= kit_height;
    const auto at = [](int col, int row) {
        return kit_screen[static_cast<std::size_t>(row) * kit_width + col];
    };
    // One pass over i tests all four edges and stops at the first pixel of another colour.
    for (int i = 0; whole && i < scale; ++i) {
        whole = at(x + i, y) == color && at(x + i, y + scale - 1) == color &&
                at(x, y + i) == color && at(x + scale - 1, y + i) == color;
    }
    return whole ? shown_box{true, x, y, scale, color} : shown_box{false, x, y, scale, color};
}

void frame_shrink_rows(const std::uint8_t* screen, int width, int height,
                       const std::array<std::uint32_t, 256>& colors, const shown_box& box,
                       int small_width, int small_height, int first, int last, std::uint8_t* out,
                       long pitch)
{
    // Weights red, green and blue 2:5:1, once per colour rather than per pixel; white gives 8 *
    // 255 = 2040.
    std::array<int, 256> brightness{};
    for (std::size_t i = 0; i < 256; ++i) {
        const std::uint32_t c = colors[i];
        brightness[i] = 2 * int(c >> 16 & 255) + 5 * int(c >> 8 & 255) + int(c & 255);
    }
    const int w = width, h = height;
    auto on_outline = [&box](int x, int y) {
        if (!box.shown || x < box.x || y < box.y || x >= box.x + box.scale ||
            y >= box.y + box.scale)
            return false;
        return x == box.x || y == box.y || x == box.x + box.scale - 1 || y == box.y + box.scale - 1;
    };
    for (int dy = first; dy <= last; ++dy) {
        // Neighbouring blocks share their boundary, so no row is skipped: 1024 rows shrunk to 300
        // give rows 0..2 for dy 0 and 3..5 for dy 1. The max keeps a block from being empty.
        const int y0 = static_cast<int>(static_cast<long>(dy) * h / small_height);
        const int y1 =
            std::max(y0 + 1, static_cast<int>(static_cast<long>(dy + 1) * h / small_height));
        auto* target =
            reinterpret_cast<std::uint32_t*>(out + static_cast<std::ptrdiff_t>(dy - first) * pitch);
        for (int dx = 0; dx < small_width; ++dx) {
            const int x0 = static_cast<int>(static_cast<long>(dx) * w / small_width);
            const int x1 =
                std::max(x0 + 1, static_cast<int>(static_cast<long>(dx + 1) * w / small_width));
            std::uint8_t best = screen[static_cast<std::size_t>(y0) * w + x0];
            bool in_box = false;
            for (int y = y0; y < y1 && !in_box; ++y) {
                const std::uint8_t* row = &screen[static_cast<std::size_t>(y) * w];
                for (int x = x0; x < x1; ++x) {
                    if (on_outline(x, y)) {
                        // The break leaves only this row; the outer loop's condition ends the
                        // block.
                        in_box = true;
                        break;
                    }
                    // Strictly brighter, so the first of equals stays.
                    if (brightness[row[x]] > brightness[best])
                        best = row[x];
                }
            }
            target[dx] = colors[in_box ? box.color : best];
        }
    }
}
