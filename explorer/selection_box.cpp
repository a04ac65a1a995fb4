// The selection box: an outline drawn over the picture, with the pixels
// under it kept in buf2 so that kill_frame can put them back.
#include <cstdint>

#include "gravik.h"
#include "velmo.h"

std::array<std::array<std::uint8_t, buf2_side>, buf2_side> buf2{};

namespace {

// A box area of scale rows of scale + 1 pixels must fit buf2 (100 x 100).
// The command loop keeps scale between 10 and 98; any other side would
// index buf2 out of range, so such a call does nothing at all.
[[nodiscard]] bool fits_buf2(std::int16_t scale) { return scale >= 1 && scale + 1 <= buf2_side; }

}  // namespace

void frame(std::int16_t x, std::int16_t y, std::int16_t scale, std::int16_t color)
{
    if (!fits_buf2(scale))
        return;
    const auto right = static_cast<std::int16_t>(x + scale);
    const auto last_col = static_cast<std::int16_t>(x + scale - 1);
    const auto last_row = static_cast<std::int16_t>(y + scale - 1);

    // Everything is saved before anything is drawn, so the outline never
    // ends up in the save-under. Column x + scale is saved too.
    for (int i = 0; i < scale; ++i) {
        grv_get_raster_line(x, right, static_cast<std::int16_t>(y + i),
                            buf2[static_cast<std::size_t>(i)].data());
    }

    grv_set_color(color);  // stays current after the call
    grv_h_line(y, x, last_col);
    grv_h_line(last_row, x, last_col);
    grv_v_line(x, y, last_row);
    grv_v_line(last_col, y, last_row);
}

void kill_frame(std::int16_t x, std::int16_t y, std::int16_t scale)
{
    if (!fits_buf2(scale))
        return;
    const auto right = static_cast<std::int16_t>(x + scale);
    for (int i = 0; i < scale; ++i) {
        grv_raster_line(x, right, static_cast<std::int16_t>(y + i),
                        buf2[static_cast<std::size_t>(i)].data());
    }
}

bool box_may_move(const explorer_state& s, std::uint8_t key)
{
    switch (key) {
    case '8':
        return s.b_y >= 5;
    case '2':
        return add16(add16(s.b_y, s.scale), 5) < YMAX;
    case '4':
        return s.b_x >= 5;
    case '6':
        return add16(add16(s.b_x, s.scale), 5) < XMAX;
    default:
        return false;
    }
}

void box_move(explorer_state& s, std::uint8_t key)
{
    if (key == '8' || key == '2')
        s.b_y = add16(s.b_y, key == '8' ? -5 : 5);
    else if (key == '4' || key == '6')
        s.b_x = add16(s.b_x, key == '4' ? -5 : 5);
}
