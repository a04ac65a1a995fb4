// Mode changes: grv_init starts the screen, the key sources and the backend
// (backend_choice.cpp) afresh on every call (tests and fuzzers call it many
// times in one run); grv_set_svga_mode(3) leaves graphics mode and writes
// the snapshot.
#include <cstdlib>
#include <cstring>

#include "gravik.h"
#include "gravik_inspect.h"
#include "kit.h"

// Headless until a window has opened, and again once it has closed.
const kit_backend* kit_in_use = &headless_backend;

namespace {

struct mode_size {
    std::int16_t number;
    int width, height;
};
constexpr std::array<mode_size, 5> modes{{{0x100, 640, 400},
                                          {0x101, 640, 480},
                                          {0x103, 800, 600},
                                          {0x105, 1024, 768},
                                          {0x107, grv_max_width, grv_max_height}}};

bool in_graphics_mode = false;

void close_backend()
{
    kit_in_use->close();
    kit_in_use = &headless_backend;
}

}  // namespace

std::int16_t grv_init(std::int16_t vesa_mode)
{
    signals_release();
    keys_reset();
    grv_watch_explorer(nullptr);
    in_graphics_mode = false;
    screen_start(0, 0);  // no mode until this call succeeds

    const mode_size* mode = nullptr;
    for (const auto& m : modes)
        if (m.number == vesa_mode)
            mode = &m;
    if (mode == nullptr) {
        close_backend();
        grv_message(
            "display mode 0x%X is not available (the modes are 0x100, 0x101, 0x103, "
            "0x105 and 0x107)",
            static_cast<unsigned>(static_cast<std::uint16_t>(vesa_mode)));
        return 1;
    }

    const kit_backend* backend = kit_chosen_backend();
    if (backend == nullptr) {
        close_backend();
        return 1;
    }

    screen_start(mode->width, mode->height);
    if (!snapshot_check() || !keys_open_from_environment(backend == &headless_backend)) {
        close_backend();
        return 1;
    }
    if (backend != kit_in_use)
        close_backend();
    if (!backend->open()) {
        kit_in_use = &headless_backend;
        keys_reset();
        return 1;
    }
    kit_in_use = backend;
    in_graphics_mode = true;
    signals_catch(true);
    return 0;
}

void grv_set_svga_mode(std::int16_t mode)
{
    // Only text mode 3 is ever asked for; graphics modes are set by grv_init.
    if (mode != 3 || !in_graphics_mode)
        return;
    in_graphics_mode = false;
    // The snapshot is written before the window goes: once it has gone the
    // picture is in place, and the program ends at once. Still caught
    // meanwhile: a first signal then only asks for the end under way.
    const bool written = snapshot_write();
    close_backend();
    signals_release();
    if (!written)
        std::exit(1);
}

#if !VELMO_WINDOW
unsigned long grv_window_frames() { return 0; }
bool kit_window_wheel(int, bool) { return false; }
#endif

bool grv_screen_shown() { return kit_in_use != &headless_backend; }
