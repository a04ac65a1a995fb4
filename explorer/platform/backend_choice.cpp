// The one place that chooses the backend, for the native builds and the web
// page's alike: VELMO_VIDEO names it, and the build says which backends it
// has (VELMO_WINDOW for the SDL window, VELMO_WEB for the page's canvas).
#include <cstring>

#include "kit.h"

// The web page's build sets VELMO_WEB; every other build has none.
#ifndef VELMO_WEB
#define VELMO_WEB 0
#endif

// VELMO_VIDEO names the backend; unset, it is the window when this build has
// one. nullptr after a one-line message.
const kit_backend* kit_chosen_backend()
{
    const char* video = kit_environment("VELMO_VIDEO");
    if (video != nullptr && std::strcmp(video, "window") != 0 &&
        std::strcmp(video, "headless") != 0) {
        grv_message("VELMO_VIDEO must be unset, empty, \"window\" or \"headless\", not \"%s\"",
                    video);
        return nullptr;
    }
    const bool window =
        video == nullptr ? (VELMO_WINDOW || VELMO_WEB) : std::strcmp(video, "window") == 0;
    if (!window)
        return &headless_backend;
#if VELMO_WEB
    return &web_backend;  // the page's canvas is this build's window
#elif VELMO_WINDOW
    return kit_window_backend();
#else
    grv_message(
        "no display can be opened for the window (this velmo is built without one); "
        "set VELMO_VIDEO=headless to run without one");
    return nullptr;
#endif
}
