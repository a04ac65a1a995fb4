// Pictures in the web page's build, which has no libpng and no files of the
// user's: the page saves its canvas itself (F12 or its button), so the kit
// writes and reads no PNG here. The page never asks for a snapshot, a
// picture argument or a poster; each is refused in one line if it is.
#include <cerrno>

#include "gravik.h"
#include "gravik_inspect.h"
#include "gravik_picture.h"
#include "kit.h"

int png_check_target(const char*) { return ENOTSUP; }

bool grv_write_png(const char* path)
{
    grv_message("cannot write the picture %s: the web page saves its canvas instead (F12)", path);
    return false;
}

namespace {

const char* failure = "";

}  // namespace

const char* grv_picture_failure() { return failure; }

bool grv_picture_read(const char*, const char*, grv_picture_found&)
{
    failure = "the web page starts from the default view";
    return false;
}

bool grv_rows_open(const char*, std::uint32_t, std::uint32_t, const std::uint8_t (&)[768],
                   const char*, const char*)
{
    failure = "the web page makes no posters";
    return false;
}

bool grv_rows_put(const std::uint8_t*) { return false; }

bool grv_rows_finish() { return false; }

void grv_rows_abandon() {}
