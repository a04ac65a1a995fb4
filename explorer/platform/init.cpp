// Mode changes and the keyboard's entry points, and the one place that
// chooses the backend: grv_init starts the screen, the key sources and the
// backend afresh on every call (tests and fuzzers call it many times in one
// run); grv_set_svga_mode(3) leaves graphics mode and writes the snapshot.
#include <cstdlib>
#include <cstring>

#include "gravik.h"
#include "gravik_inspect.h"
#include "kit.h"

// The web page's build sets VELMO_WEB; every other build has none.
#ifndef VELMO_WEB
#define VELMO_WEB 0
#endif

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

// Headless until a window has opened, and again once it has closed.
const kit_backend* in_use = &headless_backend;

constexpr std::uint8_t end_of_keys = 'q';

// VELMO_VIDEO names the backend; unset, it is the window when this build has
// one. nullptr after a one-line message.
const kit_backend* chosen_backend()
{
    const char* video = kit_environment("VELMO_VIDEO");
    if (video != nullptr && std::strcmp(video, "window") != 0 &&
        std::strcmp(video, "headless") != 0) {
        kit_message("VELMO_VIDEO must be unset, empty, \"window\" or \"headless\", not \"%s\"",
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
    return &window_backend;
#else
    kit_message(
        "no display can be opened for the window (this velmo is built without one); "
        "set VELMO_VIDEO=headless to run without one");
    return nullptr;
#endif
}

void close_backend()
{
    in_use->close();
    in_use = &headless_backend;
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
        kit_message(
            "display mode 0x%X is not available (the modes are 0x100, 0x101, 0x103, "
            "0x105 and 0x107)",
            static_cast<unsigned>(static_cast<std::uint16_t>(vesa_mode)));
        return 1;
    }

    const kit_backend* backend = chosen_backend();
    if (backend == nullptr) {
        close_backend();
        return 1;
    }

    screen_start(mode->width, mode->height);
    if (!snapshot_check() || !keys_open_from_environment(backend == &headless_backend)) {
        close_backend();
        return 1;
    }
    if (backend != in_use)
        close_backend();
    if (!backend->open()) {
        in_use = &headless_backend;
        keys_reset();
        return 1;
    }
    in_use = backend;
    in_graphics_mode = true;
    signals_catch();
    return 0;
}

void grv_set_svga_mode(std::int16_t mode)
{
    // Only text mode 3 is ever asked for; graphics modes are set by grv_init.
    if (mode != 3 || !in_graphics_mode)
        return;
    in_graphics_mode = false;
    close_backend();
    // Still caught while the snapshot is written: a first signal then only
    // asks for the end that is under way.
    const bool written = snapshot_write();
    signals_release();
    if (!written)
        std::exit(1);
}

bool kbd_key_waiting()
{
    kit_count(&grv_call_counts::key_polls);
    const bool ask = backend_asked(*in_use);
    const bool quit = ask && backend_poll(*in_use);
    if constexpr (kit_inspect) {
        if (inspect_arrived_at_poll())
            return true;
    }
    if (quit || signals_end_requested())
        return true;
    return keys_waiting(*in_use, ask);
}

std::uint8_t kbd_read_key()
{
    kit_count(&grv_call_counts::key_reads);
    kit_flush();
    in_use->present();
    std::uint8_t key = end_of_keys;
    bool armed_key = false;  // a test's key armed to arrive comes first
    if constexpr (kit_inspect)
        armed_key = inspect_read_arrival(key);
    if (!armed_key && !backend_quit_requested(*in_use) && !signals_end_requested())
        key = keys_read(*in_use);
    in_use->key_taken();
    keys_record(key);
    return key;
}

#if !VELMO_WINDOW
unsigned long grv_window_frames() { return 0; }
#endif
