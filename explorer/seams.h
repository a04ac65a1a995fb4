// The core's seams for tests and fuzz targets, all in one place: velmo
// installs nothing here, and each seam then costs one test of a null pointer
// or a flag. Tests reach into the core only through these.
#pragma once

#include <cstdint>

struct explorer_state;

// --- Every renderer's result ------------------------------------------------

// Tests and fuzz targets watch every renderer's view and result through a
// function they install (fuzz/renderer_checks.cpp); velmo installs none,
// and each renderer call then costs one test of a null pointer.
using renderer_watcher = void (*)(const char* renderer, double top_x, double top_y, double bot_x,
                                  double bot_y, std::int16_t result);
extern renderer_watcher renderer_watch;
// How a renderer returns `result`: through the watcher, if one is installed.
inline std::int16_t renderer_done(const char* renderer, double top_x, double top_y, double bot_x,
                                  double bot_y, std::int16_t result)
{
    if (renderer_watch != nullptr)
        renderer_watch(renderer, top_x, top_y, bot_x, bot_y, result);
    return result;
}

// --- The command loop's checks (invariants.h) -------------------------------

// Whether the loop checks its invariants before every key read: from the
// start in a build without NDEBUG; elsewhere only once a test program turns
// them on (tests/support/loop_checks_on.cpp, which the soak links).
extern bool loop_checks_on;
// The check of the screen and of the kit's calls, which needs the kit's
// inspection: the box is drawn on the screen in its colour, and a command
// that only moved, resized or ignored left the picture under the box as it
// was (so exactly one box is on the screen and buf2 holds what lies under
// it). Installed by the test programs and fuzz targets, which link the
// inspection kit (tests/support/loop_screen_check.cpp); velmo has none.
extern void (*loop_screen_check)(const explorer_state& s);

// --- The box renderer's groups (box_renderer.cpp) ----------------------------

// With helpers, the box renderer files a band's calls in the kit's groups
// only when the band is far enough ahead of the drawing, which depends on
// timing; tests set this to have every band filed, so that both ways are
// tested on every run.
extern bool box_files_every_band;
