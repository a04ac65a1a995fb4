// Pictures in the web page's build, which has no libpng and no files of the
// user's: the page saves its canvas itself (F12 or its button), so the kit
// writes and reads no PNG here. The page never asks for a snapshot, a
// picture argument or a poster; each is refused in one line if it is.
#include <cerrno>

#include "gravik.h"
#include "gravik_inspect.h"
#include "kit.h"

int png_check_target(const char*) { return ENOTSUP; }

bool grv_write_png(const char* path)
{
    kit_message("cannot write the picture %s: the web page saves its canvas instead (F12)", path);
    return false;
}

bool grv_read_picture(const char* path, grv_view&, std::uint8_t (&)[768], bool)
{
    kit_message("cannot read the picture %s: the web page starts from the default view", path);
    return false;
}

bool grv_poster_open(const char* path, std::uint32_t, std::uint32_t, const std::uint8_t (&)[768],
                     const grv_view&)
{
    kit_message("cannot write the poster %s: the web page makes no posters", path);
    return false;
}

bool grv_poster_row(const std::uint8_t*) { return false; }

bool grv_poster_finish() { return false; }

void grv_poster_abandon() {}
