// The SDL2 window. The kit draws into its own 8-bit screen; the window
// converts it through the colour registers and presents it, from the key
// poll at most about 60 times a second and always before a blocking read
// waits, so that presenting never dominates the drawing. No vsync: with it
// every present would block for a whole frame. Keys go into a byte queue of
// our own, filled from SDL's events: printable bytes from text input only
// (keypad digits and "+" send text as well as a key press), arrows as the
// keypad digits 8, 2, 4, 6.
#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>

#include "kit.h"

namespace {

using kit_clock = std::chrono::steady_clock;
constexpr auto event_interval = std::chrono::milliseconds(8);
constexpr auto present_interval = std::chrono::microseconds(16667);

SDL_Window* window = nullptr;
SDL_Renderer* renderer = nullptr;
SDL_Texture* texture = nullptr;
int texture_width = 0;
int texture_height = 0;

std::array<std::uint8_t, 256> queue{};
std::size_t queue_head = 0;  // next byte to read
std::size_t queue_size = 0;

bool closed = false;          // the window's close button
bool needs_present = false;   // exposed or resized since the last present
kit_clock::time_point last_events{};
kit_clock::time_point last_present{};
kit_clock::duration present_cost{};  // how long the last present took

volatile std::sig_atomic_t signalled = 0;
struct sigaction previous_int {};
struct sigaction previous_term {};

extern "C" void on_signal(int number)
{
    // A second signal ends the program the ordinary way, in case nothing
    // reads the keyboard any more.
    if (signalled != 0) {
        std::signal(number, SIG_DFL);
        std::raise(number);
        return;
    }
    signalled = 1;
}

void install_signals()
{
    struct sigaction action {};
    action.sa_handler = on_signal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;  // no SA_RESTART: a wait for events wakes up
    // A signal that the program was started to ignore (a background job's
    // SIGINT) stays ignored.
    sigaction(SIGINT, nullptr, &previous_int);
    sigaction(SIGTERM, nullptr, &previous_term);
    if (previous_int.sa_handler != SIG_IGN)
        sigaction(SIGINT, &action, nullptr);
    if (previous_term.sa_handler != SIG_IGN)
        sigaction(SIGTERM, &action, nullptr);
}

void restore_signals()
{
    sigaction(SIGINT, &previous_int, nullptr);
    sigaction(SIGTERM, &previous_term, nullptr);
    signalled = 0;
}

void push(std::uint8_t byte)
{
    if (queue_size == queue.size())
        return;  // nobody reads that far ahead; the newest keys are dropped
    queue[(queue_head + queue_size) % queue.size()] = byte;
    ++queue_size;
}

void handle(const SDL_Event& event)
{
    switch (event.type) {
    case SDL_QUIT:
        closed = true;
        break;
    case SDL_WINDOWEVENT:
        if (event.window.event == SDL_WINDOWEVENT_CLOSE)
            closed = true;
        else
            needs_present = true;
        break;
    case SDL_TEXTINPUT:
        for (const char* p = event.text.text; *p != '\0'; ++p) {
            const auto byte = static_cast<unsigned char>(*p);
            if (byte >= 0x20 && byte < 0x7f)
                push(byte);
        }
        break;
    case SDL_KEYDOWN:
        switch (event.key.keysym.sym) {
        case SDLK_UP:
            push('8');
            break;
        case SDLK_DOWN:
            push('2');
            break;
        case SDLK_LEFT:
            push('4');
            break;
        case SDLK_RIGHT:
            push('6');
            break;
        // With NumLock off the keypad's arrows type nothing; they move the
        // box like the digits they carry. With NumLock on the digits come as
        // text, so mapping them here too would double them.
        case SDLK_KP_8:
        case SDLK_KP_2:
        case SDLK_KP_4:
        case SDLK_KP_6:
            if ((event.key.keysym.mod & KMOD_NUM) == 0)
                push(static_cast<std::uint8_t>('1' + (event.key.keysym.sym - SDLK_KP_1)));
            break;
        case SDLK_RETURN:
        case SDLK_KP_ENTER:
            push('\r');
            break;
        case SDLK_ESCAPE:
            push(27);
            break;
        case SDLK_BACKSPACE:
            push(8);
            break;
        case SDLK_TAB:
            push('\t');
            break;
        case SDLK_F12:
            if (event.key.repeat == 0)
                png_write_numbered();
            break;
        default:
            break;
        }
        break;
    default:
        break;
    }
}

void pump()
{
    SDL_Event event;
    while (SDL_PollEvent(&event) != 0)
        handle(event);
    last_events = kit_clock::now();
}

// Where the picture goes in a window of the given size: the largest whole
// factor that fits, centred; a window smaller than the mode gets the picture
// shrunk with its aspect kept.
SDL_Rect picture_rect(int out_w, int out_h)
{
    const int w = texture_width, h = texture_height;
    int dw, dh;
    if (out_w >= w && out_h >= h) {
        const int factor = std::min(out_w / w, out_h / h);
        dw = w * factor;
        dh = h * factor;
    } else if (static_cast<long>(out_w) * h <= static_cast<long>(out_h) * w) {
        dw = out_w;
        dh = std::max(1, static_cast<int>(static_cast<long>(out_w) * h / w));
    } else {
        dh = out_h;
        dw = std::max(1, static_cast<int>(static_cast<long>(out_h) * w / h));
    }
    return {(out_w - dw) / 2, (out_h - dh) / 2, dw, dh};
}

void present()
{
    std::array<std::uint32_t, 256> colors{};
    for (std::size_t i = 0; i < 256; ++i) {
        const auto& reg = kit_registers[i];
        auto widen = [](std::uint32_t v) { return (v << 2) | (v >> 4); };
        colors[i] = 0xff000000u | widen(reg[0]) << 16 | widen(reg[1]) << 8 | widen(reg[2]);
    }
    const auto start = kit_clock::now();
    // Only the rows changed since the last present are converted.
    const int top = std::max(kit_dirty_top, 0);
    const int bottom = std::min(kit_dirty_bottom, texture_height - 1);
    void* pixels = nullptr;
    int pitch = 0;
    const SDL_Rect rows{0, top, texture_width, bottom - top + 1};
    if (top <= bottom && SDL_LockTexture(texture, &rows, &pixels, &pitch) == 0) {
        for (int y = top; y <= bottom; ++y) {
            const std::uint8_t* source = &kit_screen[static_cast<std::size_t>(y) * kit_width];
            auto* target = reinterpret_cast<std::uint32_t*>(
                static_cast<std::uint8_t*>(pixels) + static_cast<std::ptrdiff_t>(y - top) * pitch);
            for (int x = 0; x < texture_width; ++x)
                target[x] = colors[source[x]];
        }
        SDL_UnlockTexture(texture);
    }
    int out_w = 0, out_h = 0;
    SDL_GetRendererOutputSize(renderer, &out_w, &out_h);
    SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
    SDL_RenderClear(renderer);
    if (out_w > 0 && out_h > 0) {
        const SDL_Rect target = picture_rect(out_w, out_h);
        SDL_RenderCopy(renderer, texture, nullptr, &target);
    }
    SDL_RenderPresent(renderer);
    kit_clean();
    needs_present = false;
    last_present = kit_clock::now();
    present_cost = last_present - start;
}

// The opening size: the largest whole multiple of the mode that fits the
// desktop's usable area (less room for a title bar), else the mode shrunk to
// fit with its aspect kept.
void opening_size(int w, int h, int& out_w, int& out_h)
{
    SDL_Rect usable{0, 0, w, h};
    if (SDL_GetDisplayUsableBounds(0, &usable) != 0 || usable.w <= 0 || usable.h <= 0) {
        out_w = w;
        out_h = h;
        return;
    }
    const int room_w = usable.w;
    const int room_h = std::max(usable.h - 40, 1);
    const int factor = std::min(room_w / w, room_h / h);
    if (factor >= 1) {
        out_w = w * factor;
        out_h = h * factor;
    } else if (static_cast<long>(room_w) * h <= static_cast<long>(room_h) * w) {
        out_w = room_w;
        out_h = std::max(1, static_cast<int>(static_cast<long>(room_w) * h / w));
    } else {
        out_h = room_h;
        out_w = std::max(1, static_cast<int>(static_cast<long>(room_h) * w / h));
    }
}

// SDL's messages may end in a line break; the kit's are one line.
const char* sdl_error()
{
    static char text[256];
    std::snprintf(text, sizeof text, "%s", SDL_GetError());
    for (char* p = text; *p != '\0'; ++p)
        if (*p == '\n' || *p == '\r')
            *p = ' ';
    return text;
}

// Only a real display will do: left to itself, SDL falls back to an
// invisible off-screen window when there is none. A driver that the user
// names in SDL_VIDEODRIVER is taken as asked.
bool choose_video_driver()
{
    const char* asked = std::getenv("SDL_VIDEODRIVER");
    if (asked != nullptr && asked[0] != '\0')
        return true;
    const char* x11 = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    const bool has_x11 = x11 != nullptr && x11[0] != '\0';
    const bool has_wayland = wayland != nullptr && wayland[0] != '\0';
    if (!has_x11 && !has_wayland)
        return false;
    // Override: an empty SDL_VIDEODRIVER in the environment would otherwise
    // beat the hint and let SDL try every driver, the invisible ones too.
    SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER,
                            has_x11 ? (has_wayland ? "x11,wayland" : "x11") : "wayland",
                            SDL_HINT_OVERRIDE);
    return true;
}

}  // namespace

bool window_is_open() { return window != nullptr; }

bool window_open()
{
    if (window != nullptr && (texture_width != kit_width || texture_height != kit_height))
        window_close();
    queue_head = queue_size = 0;
    closed = false;
    signalled = 0;
    if (window == nullptr) {
        if (!choose_video_driver()) {
            kit_message("no display can be opened for the window (neither DISPLAY nor "
                        "WAYLAND_DISPLAY is set); set VELMO_VIDEO=headless to run without one");
            return false;
        }
        SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
        SDL_SetHint(SDL_HINT_RENDER_VSYNC, "0");
        SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
            kit_message("no display can be opened for the window (%s); "
                        "set VELMO_VIDEO=headless to run without one",
                        sdl_error());
            return false;
        }
        int w = 0, h = 0;
        opening_size(kit_width, kit_height, w, h);
        char title[32];
        std::snprintf(title, sizeof title, "velmo %dx%d", kit_width, kit_height);
        window = SDL_CreateWindow(title, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, w, h,
                                  SDL_WINDOW_RESIZABLE);
        if (window != nullptr)
            renderer = SDL_CreateRenderer(window, -1, 0);
        if (renderer != nullptr)
            texture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888,
                                        SDL_TEXTUREACCESS_STREAMING, kit_width, kit_height);
        if (texture == nullptr) {
            kit_message("the window cannot be opened (%s); "
                        "set VELMO_VIDEO=headless to run without one",
                        sdl_error());
            window_close();
            return false;
        }
        texture_width = kit_width;
        texture_height = kit_height;
        SDL_StartTextInput();
        install_signals();
    }
    pump();
    present();
    return true;
}

void window_close()
{
    if (window == nullptr && !SDL_WasInit(SDL_INIT_VIDEO))
        return;
    if (texture != nullptr)
        SDL_DestroyTexture(texture);
    if (renderer != nullptr)
        SDL_DestroyRenderer(renderer);
    if (window != nullptr) {
        SDL_DestroyWindow(window);
        restore_signals();
    }
    texture = nullptr;
    renderer = nullptr;
    window = nullptr;
    texture_width = texture_height = 0;
    queue_head = queue_size = 0;
    closed = false;
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    SDL_Quit();
}

void window_poll_tick()
{
    // The box renderer polls every few microseconds, and reading the clock
    // costs more than the poll itself; every 8th poll is soon enough.
    static unsigned polls_since_clock = 0;
    if (++polls_since_clock < 8)
        return;
    polls_since_clock = 0;
    const auto now = kit_clock::now();
    if (now - last_events >= event_interval)
        pump();
    // At most about 60 presents a second, and never more than a tenth of
    // the drawing time where a present is slow (a software renderer, a
    // remote display): after each present comes at least nine times its cost.
    if ((kit_is_dirty() || needs_present) &&
        now - last_present >= std::max<kit_clock::duration>(present_interval, 9 * present_cost))
        present();
}

// The screen was presented before the read waited, so the drawing that the
// key starts gets its first present one interval from now, not at its first
// poll, when it has hardly drawn anything.
void window_key_taken() { last_present = kit_clock::now(); }

void window_present()
{
    pump();
    if (kit_is_dirty() || needs_present)
        present();
}

bool window_byte_waiting() { return queue_size > 0; }

bool window_quit_requested() { return window != nullptr && (closed || signalled != 0); }

std::uint8_t window_wait_byte()
{
    for (;;) {
        pump();
        if (closed || signalled != 0)
            return 'q';
        if (queue_size > 0) {
            const std::uint8_t byte = queue[queue_head];
            queue_head = (queue_head + 1) % queue.size();
            --queue_size;
            return byte;
        }
        if (kit_is_dirty() || needs_present)
            present();
        // Wakes for the next event, or now and then to see a signal.
        SDL_WaitEventTimeout(nullptr, 100);
    }
}
