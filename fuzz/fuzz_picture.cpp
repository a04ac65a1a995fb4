// Reading a picture's view, as `velmo MODE PICTURE.png` and `--render` do,
// from arbitrary bytes: pictures are shared, so any file may arrive. A file
// that is accepted holds a style the explorer can draw, and its view,
// written out again as the chunk's text and read back, is the same view to
// the bit.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "common.h"
#include "gravik_picture.h"
#include "view_text.h"

namespace {

bool same_double(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string path = fuzz::work_dir() + "/picture.png";
    fuzz::write_file(path, data, size);
    picture_view view{};
    std::uint8_t palette[768];
    if (!read_picture_view(path.c_str(), view, palette, false))
        return 0;
    if (view.style < 0 || view.style > 2)
        fuzz::fail("a picture with a style outside 0..2 was accepted");

    // The chunk's text of the view, in a picture of its own, reads back the same.
    char text[view_text_size];
    view_text(view, text, sizeof text);
    picture_view again{};
    const std::string copy = fuzz::work_dir() + "/again.png";
    if (!grv_rows_open(copy.c_str(), 2, 2, palette, view_keyword, text))
        fuzz::fail("a poster of an accepted view cannot be opened");
    const std::uint8_t row[2] = {1, 2};
    if (!grv_rows_put(row) || !grv_rows_put(row) || !grv_rows_finish())
        fuzz::fail("a poster of an accepted view cannot be written");
    if (!read_picture_view(copy.c_str(), again, palette, true))
        fuzz::fail("a poster of an accepted view cannot be read back");
    if (again.mode != view.mode || again.style != view.style ||
        !same_double(again.top_x, view.top_x) || !same_double(again.top_y, view.top_y) ||
        !same_double(again.bot_x, view.bot_x) || !same_double(again.bot_y, view.bot_y))
        fuzz::fail(text);
    return 0;
}
