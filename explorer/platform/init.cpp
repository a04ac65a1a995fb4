// Mode changes: grv_init starts the screen, the key sources and the backend
// afresh on every call (tests and fuzzers call it many times in one run);
// grv_set_svga_mode(3) leaves graphics mode and writes the snapshot.
#include <cstdlib>
#include <cstring>

#include "gravik.h"
#include "gravik_inspect.h"
#include "kit.h"

namespace {

struct mode_size {
    std::int16_t number;
    int width, height;
};
constexpr std::array<mode_size, 5> modes{{{0x100, 640, 400},
                                          {0x101, 640, 480},
                                          {0x103, 800, 600},
                                          {0x105, 1024, 768},
                                          {0x107, 1280, 1024}}};
static_assert(1280 <= kit_max_width && 1024 <= kit_max_height);

bool in_graphics_mode = false;

// A variable that is unset or empty counts as not given.
const char* environment(const char* name)
{
    const char* value = std::getenv(name);
    return (value != nullptr && value[0] != '\0') ? value : nullptr;
}

}  // namespace

std::int16_t grv_init(std::int16_t vesa_mode)
{
    keys_reset();
    in_graphics_mode = false;
    screen_start(0, 0);  // no mode until this call succeeds

    const mode_size* mode = nullptr;
    for (const auto& m : modes)
        if (m.number == vesa_mode)
            mode = &m;
    if (mode == nullptr) {
        window_close();
        kit_message("display mode 0x%X is not available (the modes are 0x100, 0x101, 0x103, "
                    "0x105 and 0x107)",
                    static_cast<unsigned>(static_cast<std::uint16_t>(vesa_mode)));
        return 1;
    }

    const char* video = environment("VELMO_VIDEO");
    bool windowed = true;
    if (video != nullptr && std::strcmp(video, "headless") == 0) {
        windowed = false;
    } else if (video != nullptr && std::strcmp(video, "window") != 0) {
        window_close();
        kit_message("VELMO_VIDEO must be unset, empty, \"window\" or \"headless\", not \"%s\"",
                    video);
        return 1;
    }

    screen_start(mode->width, mode->height);
    if (!keys_open_from_environment()) {
        window_close();
        return 1;
    }
    if (windowed) {
        if (!window_open()) {
            keys_reset();
            return 1;
        }
    } else {
        window_close();
    }
    in_graphics_mode = true;
    return 0;
}

void grv_set_svga_mode(std::int16_t mode)
{
    // Only text mode 3 is ever asked for; graphics modes are set by grv_init.
    if (mode != 3 || !in_graphics_mode)
        return;
    in_graphics_mode = false;
    window_close();
    if (const char* path = environment("VELMO_SNAPSHOT")) {
        if (!grv_write_png(path))
            std::exit(1);
    }
}
