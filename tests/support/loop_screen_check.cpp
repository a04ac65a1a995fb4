// The command loop's invariants checked against the screen itself and the
// kit's call counters, through the inspection kit. Linked into every test
// program and fuzz target that runs the explorer's core; it installs itself
// as the core's screen check (invariants.h) before main.
#include "invariants.h"

#if defined(VELMO_CHECKS_ON)

#include <array>
#include <cstddef>
#include <cstring>

#include "gravik_inspect.h"

namespace {

// The picture with the box taken away (buf2 put back), as of the last
// check, and what the kit had been asked to do until then.
std::array<std::uint8_t, grv_max_width * grv_max_height> picture_before{};
grv_call_counts counts_before{};
std::int16_t scale_before = 0;

void check_screen(const explorer_state& s)
{
    const int width = XMAX + 1;
    const auto at = [&](int x, int y) { return static_cast<std::size_t>(y) * width + x; };
    const std::uint8_t* screen = grv_screen();
    const auto ink = static_cast<std::uint8_t>(s.color);
    const int last = s.scale - 1;
    for (int i = 0; i < s.scale; ++i) {
        if (screen[at(s.b_x + i, s.b_y)] != ink || screen[at(s.b_x + i, s.b_y + last)] != ink ||
            screen[at(s.b_x, s.b_y + i)] != ink || screen[at(s.b_x + last, s.b_y + i)] != ink) {
            loop_invariant_broken("box outline not on the screen", s);
        }
    }

    // The picture without the box: the screen with the save-under put back.
    static std::array<std::uint8_t, grv_max_width * grv_max_height> picture{};
    const std::size_t size = static_cast<std::size_t>(width) * (YMAX + 1);
    std::memcpy(picture.data(), screen, size);
    for (int row = 0; row < s.scale; ++row) {
        std::memcpy(&picture[at(s.b_x, s.b_y + row)], buf2[static_cast<std::size_t>(row)].data(),
                    static_cast<std::size_t>(s.scale) + 1);
    }

    // A command that drew nothing but the box (a move, a resize, or an
    // ignored key) erased the old box once, polled no key and drew no
    // rectangle or triangle; under it the picture must not have changed.
    // The first check after a mode set (no key read yet) only records.
    const grv_call_counts now = grv_counts();
    if (now.key_reads != 0) {
        if (now.key_reads != counts_before.key_reads + 1) {
            loop_invariant_broken("one key read per command", s);
        }
        const unsigned long erased = now.raster_line - counts_before.raster_line;
        const bool box_only = now.key_polls == counts_before.key_polls &&
                              now.rect_fill == counts_before.rect_fill &&
                              now.shaded_triangle == counts_before.shaded_triangle &&
                              (erased == 0 || erased == static_cast<unsigned long>(scale_before));
        if (box_only && std::memcmp(picture.data(), picture_before.data(), size) != 0) {
            loop_invariant_broken("picture changed by a box command: more or less than one box", s);
        }
    }
    std::memcpy(picture_before.data(), picture.data(), size);
    counts_before = now;
    scale_before = s.scale;
}

[[maybe_unused]] const bool installed = (loop_screen_check = check_screen, true);

}  // namespace

#endif
