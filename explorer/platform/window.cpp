// The SDL2 window, on a thread of its own. The kit draws into its own
// 8-bit screen. From the key poll, at most about 60 times a second and never
// more than a tenth of the time, the drawing thread copies the rows changed
// since its last copy into a frame and hands it over. The window thread owns
// everything of SDL: it converts the frame through the colour registers,
// presents it, shows it again after an expose or a resize, and turns events
// into typed bytes. So a slow display (a software renderer, a remote X
// server) costs the drawing one copy of the changed rows, not the present.
// No vsync: with it every present would block for a whole frame. Keys go
// into a byte queue of our own, filled from SDL's events: printable bytes
// from text input only (keypad digits and "+" send text as well as a key
// press), arrows as the keypad digits 8, 2, 4, 6.
//
// The mouse types keys too, into the same queue, so that every guard of the
// command loop holds and a record file replays what the mouse did: a left
// click becomes the moves that bring the box's centre nearest the pointer
// (worked out on the drawing thread when the click is read, from the box the
// explorer lets the kit watch, so that keys typed before it count), a double
// click "e", a right click "E", the wheel "+" (away from the user) and "-",
// the back and forward buttons "u" and "U".
// While the explorer is watched, the title tells where the view is; it is
// set after every command, when the loop asks for its next key.
//
// A window smaller than the mode shows the picture shrunk by a filter of our
// own that loses no line of the selection box: each window pixel takes the
// box's colour when it covers a pixel of the box's outline, else the
// brightest of the pixels it covers. A larger window shows it at the largest
// whole factor, each pixel a crisp square. F1 shows the key list over the
// picture until the next key or click (window_help.cpp).
#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

#include "frame.h"
#include "window_help.h"
#include "kit.h"
#include "window_x11.h"

namespace {

using kit_clock = std::chrono::steady_clock;
constexpr auto present_interval = std::chrono::microseconds(16667);
// A frame is handed over at most once in this many times its present's cost,
// so that presenting takes at most a tenth of a core even on a machine
// whose every core draws.
constexpr int present_cost_share = 10;
// How often a waiting thread looks for a signal that woke nobody.
constexpr auto signal_check = std::chrono::milliseconds(100);

// --- Shared by the two threads ----------------------------------------------
// `lock` guards the queue, `stop` and `opening`; `changed` tells the drawing
// thread of a byte, a close, an F12, a frame taken over, or the opening done.
std::mutex lock;
std::condition_variable changed;
// A typed byte, or a left click at a pixel of the screen and its number in
// a series of clicks (1, or 2 for any later one).
struct typed {
    std::uint8_t byte;
    bool click;
    std::int16_t x, y;
    std::uint8_t clicks;
};
std::array<typed, 256> queue{};
std::size_t queue_head = 0;  // next byte to read
std::size_t queue_size = 0;
std::atomic<std::size_t> queued{0};  // queue_size, for the poll to read without the lock
bool stop = false;                   // the window thread is asked to end
enum class open_state { pending, opened, failed };
open_state opening = open_state::pending;

std::atomic<bool> closed{false};           // the window's close button
std::atomic<bool> snapshot_wanted{false};  // F12
// Raised whenever a poll must ask the window: a byte or click queued, the
// close, F12, or, while a drawing runs, a frame's time come with the last
// one taken. Lowered by the poll that asks. The box renderer polls about a
// hundred thousand times a screen, so a poll with the flag down asks the
// window nothing; on a cache line of its own, since the drawing thread
// reads it at every poll.
alignas(64) std::atomic<bool> poll_attention{true};
// From a mode's start or a command's key to the next blocking read: the
// window thread then raises the flag once a frame interval.
std::atomic<bool> drawing{false};
// The frame belongs to the window thread from the drawing thread's store of
// true until the window thread's store of false; only its owner touches it.
std::atomic<bool> frame_posted{false};
std::array<std::uint8_t, grv_max_width * grv_max_height> frame_screen{};
std::array<std::array<std::uint8_t, 3>, 256> frame_registers{};
int frame_top = 0;  // the rows of frame_screen that changed
int frame_bottom = -1;
// The selection box, when the frame shows it: the kit's watched box, if
// every pixel of its outline has its colour.
shown_box frame_box{};
std::atomic<std::int64_t> present_cost_ns{0};  // how long the last present took
std::atomic<unsigned long> frames_presented{0};
Uint32 wake_event = 0;       // our SDL event type, pushed to wake the window thread
char title_text[4096] = {};  // the title to set, guarded by `lock`
bool title_changed = false;  // guarded by `lock`
// F12's "saved velmo-N.png", shown in the title for a while in place of the
// view (a window started from a desktop menu has no terminal to say it on).
char notice_text[64] = {};             // guarded by `lock`
bool notice_changed = false;           // guarded by `lock`
kit_clock::time_point notice_until{};  // guarded by `lock`
constexpr auto notice_time = std::chrono::seconds(2);

// --- The drawing thread's own ------------------------------------------------
std::thread window_thread;
bool running = false;
int opened_width = 0;
int opened_height = 0;
kit_clock::time_point last_post{};
// The title last handed over.
char last_title[sizeof title_text] = {};

// --- The window thread's own -------------------------------------------------
SDL_Window* window = nullptr;
SDL_Renderer* renderer = nullptr;
SDL_Texture* texture = nullptr;
int texture_width = 0;
int texture_height = 0;
bool needs_present = false;  // exposed or resized since the last present
// What the window shows, kept for the shrinking filter, which needs it again
// after a resize when no frame comes.
std::array<std::uint8_t, grv_max_width * grv_max_height> shown_screen{};
std::array<std::uint32_t, 256> shown_colors{};
shown_box shown{};
SDL_Texture* small_texture = nullptr;  // the shrunk picture
int small_width = 0;
int small_height = 0;

void reset_queue()
{
    const std::lock_guard<std::mutex> hold(lock);
    queue_head = queue_size = 0;
    queued.store(0);
    kit_click_moves_forget();
    last_title[0] = '\0';
}

// ============================================================================
// The window thread
// ============================================================================

void push_typed(const typed& entry)
{
    {
        const std::lock_guard<std::mutex> hold(lock);
        if (queue_size == queue.size())
            return;  // nobody reads that far ahead; the newest keys are dropped
        queue[(queue_head + queue_size) % queue.size()] = entry;
        ++queue_size;
        queued.store(queue_size, std::memory_order_release);
    }
    poll_attention.store(true);
    changed.notify_all();
}

void push(std::uint8_t byte) { push_typed(typed{byte, false, 0, 0, 0}); }

SDL_Rect picture_rect(int out_w, int out_h);

// A click at window point (x, y) as a pixel of the screen; false outside
// the picture.
bool screen_pixel(int x, int y, int& sx, int& sy)
{
    int win_w = 0, win_h = 0, out_w = 0, out_h = 0;
    SDL_GetWindowSize(window, &win_w, &win_h);
    SDL_GetRendererOutputSize(renderer, &out_w, &out_h);
    if (win_w <= 0 || win_h <= 0 || out_w <= 0 || out_h <= 0)
        return false;
    // Window points to output pixels (they differ on a high-density display).
    const long px = static_cast<long>(x) * out_w / win_w;
    const long py = static_cast<long>(y) * out_h / win_h;
    const SDL_Rect r = picture_rect(out_w, out_h);
    if (px < r.x || py < r.y || px >= r.x + r.w || py >= r.y + r.h)
        return false;
    sx = static_cast<int>((px - r.x) * texture_width / r.w);
    sy = static_cast<int>((py - r.y) * texture_height / r.h);
    return true;
}

void hide_help()
{
    if (help_hide())
        needs_present = true;
}

bool is_modifier(SDL_Keycode key)
{
    switch (key) {
    case SDLK_LSHIFT:
    case SDLK_RSHIFT:
    case SDLK_LCTRL:
    case SDLK_RCTRL:
    case SDLK_LALT:
    case SDLK_RALT:
    case SDLK_LGUI:
    case SDLK_RGUI:
    case SDLK_CAPSLOCK:
    case SDLK_NUMLOCKCLEAR:
    case SDLK_MODE:
        return true;
    default:
        return false;
    }
}

// Closing the window, or F12: the drawing thread sees the flag at its next
// poll or while it waits for a key.
// The least time between two frames handed over.
kit_clock::duration frame_pace()
{
    const auto cost = std::chrono::nanoseconds(present_cost_ns.load(std::memory_order_relaxed));
    return std::max<kit_clock::duration>(present_interval, present_cost_share * cost);
}

int frame_pace_ms()
{
    return static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(frame_pace()).count());
}

void raise_flag(std::atomic<bool>& flag)
{
    {
        const std::lock_guard<std::mutex> hold(lock);
        flag.store(true);
    }
    poll_attention.store(true);
    changed.notify_all();
}

// A window destroyed under velmo or a lost connection ends the session as
// a close does (window_x11.cpp).
void window_lost(x11_loss)
{
    closed.store(true);
    poll_attention.store(true);
    changed.notify_all();
}

void handle(const SDL_Event& event)
{
    switch (event.type) {
    case SDL_SYSWMEVENT:
        x11_look_at(event);
        break;
    case SDL_QUIT:
        raise_flag(closed);
        break;
    case SDL_WINDOWEVENT:
        if (event.window.event == SDL_WINDOWEVENT_CLOSE)
            raise_flag(closed);
        else
            needs_present = true;
        break;
    case SDL_MOUSEBUTTONDOWN: {
        if (event.button.which == SDL_TOUCH_MOUSEID)
            break;
        hide_help();
        // A mouse's back and forward buttons go back and forward through
        // the views, wherever the pointer is.
        if (event.button.button == SDL_BUTTON_X1 || event.button.button == SDL_BUTTON_X2) {
            push(event.button.button == SDL_BUTTON_X1 ? 'u' : 'U');
            break;
        }
        int sx = 0, sy = 0;
        if (!screen_pixel(event.button.x, event.button.y, sx, sy))
            break;
        if (event.button.button == SDL_BUTTON_LEFT) {
            push_typed(
                typed{0, true, static_cast<std::int16_t>(sx), static_cast<std::int16_t>(sy),
                      static_cast<std::uint8_t>(std::clamp<int>(event.button.clicks, 1, 2))});
        } else if (event.button.button == SDL_BUTTON_RIGHT) {
            push('E');
        }
        break;
    }
    case SDL_MOUSEWHEEL: {
        int notches = event.wheel.y;
        if (event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED)
            notches = -notches;
        notches = std::clamp(notches, -10, 10);
        for (; notches > 0; --notches)
            push('+');
        for (; notches < 0; ++notches)
            push('-');
        break;
    }
    case SDL_TEXTINPUT:
        for (const char* p = event.text.text; *p != '\0'; ++p) {
            const auto byte = static_cast<unsigned char>(*p);
            if (byte >= 0x20 && byte < 0x7f)
                push(byte);
        }
        break;
    case SDL_KEYDOWN:
        if (event.key.keysym.sym != SDLK_F1 && !is_modifier(event.key.keysym.sym))
            hide_help();
        switch (event.key.keysym.sym) {
        case SDLK_F1:
            if (event.key.repeat == 0) {
                help_show();
                needs_present = true;
            }
            break;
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
                raise_flag(snapshot_wanted);
            break;
        default:
            break;
        }
        break;
    default:
        break;
    }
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

// Converts the frame's changed rows into the texture and gives the frame
// back, then presents the texture; with no new frame (an expose, a resize)
// it only presents the texture again.
void destroy(SDL_Texture*& t)
{
    if (t != nullptr)
        SDL_DestroyTexture(t);
    t = nullptr;
}

// Fills rows first..last of the shrunk picture (small_width x small_height)
// from the shown screen: a window pixel covers a block of screen pixels and
// takes the box's colour if the block holds a pixel of the box's outline,
// else the brightest colour of the block.
void shrink_rows(int first, int last)
{
    void* pixels = nullptr;
    int pitch = 0;
    const SDL_Rect rows{0, first, small_width, last - first + 1};
    if (first > last || SDL_LockTexture(small_texture, &rows, &pixels, &pitch) != 0)
        return;
    frame_shrink_rows(shown_screen.data(), texture_width, texture_height, shown_colors, shown,
                      small_width, small_height, first, last, static_cast<std::uint8_t*>(pixels),
                      pitch);
    SDL_UnlockTexture(small_texture);
}

// Converts the frame's changed rows into the texture and gives the frame
// back, then presents the texture; with no new frame (an expose, a resize)
// it only presents the texture again.
void present(bool new_frame)
{
    const auto start = kit_clock::now();
    int top = 0, bottom = -1;
    if (new_frame) {
        std::array<std::uint32_t, 256> colors{};
        for (std::size_t i = 0; i < 256; ++i) {
            const auto& reg = frame_registers[i];
            colors[i] = 0xff000000u | std::uint32_t{frame_widen(reg[0])} << 16 |
                        std::uint32_t{frame_widen(reg[1])} << 8 | frame_widen(reg[2]);
        }
        top = frame_top;  // clipped to the screen when handed over
        bottom = frame_bottom;
        void* pixels = nullptr;
        int pitch = 0;
        const SDL_Rect rows{0, top, texture_width, bottom - top + 1};
        if (top <= bottom && SDL_LockTexture(texture, &rows, &pixels, &pitch) == 0) {
            for (int y = top; y <= bottom; ++y) {
                const std::uint8_t* source =
                    &frame_screen[static_cast<std::size_t>(y) * texture_width];
                auto* target =
                    reinterpret_cast<std::uint32_t*>(static_cast<std::uint8_t*>(pixels) +
                                                     static_cast<std::ptrdiff_t>(y - top) * pitch);
                for (int x = 0; x < texture_width; ++x)
                    target[x] = colors[source[x]];
            }
            SDL_UnlockTexture(texture);
        }
        if (top <= bottom) {
            const auto from = static_cast<std::size_t>(top) * texture_width;
            const auto to = static_cast<std::size_t>(bottom + 1) * texture_width;
            std::memcpy(&shown_screen[from], &frame_screen[from], to - from);
        }
        if (shown.shown != frame_box.shown || shown.x != frame_box.x || shown.y != frame_box.y ||
            shown.scale != frame_box.scale || shown.color != frame_box.color) {
            // Where the box was and is: its rows are shrunk again.
            for (const shown_box& b : {shown, frame_box})
                if (b.shown) {
                    top = std::min(top, b.y);
                    bottom = std::max(bottom, b.y + b.scale - 1);
                }
        }
        shown = frame_box;
        shown_colors = colors;
        {
            const std::lock_guard<std::mutex> hold(lock);
            frame_posted.store(false, std::memory_order_release);
        }
        changed.notify_all();
        frames_presented.fetch_add(1, std::memory_order_relaxed);
    }
    int out_w = 0, out_h = 0;
    SDL_GetRendererOutputSize(renderer, &out_w, &out_h);
    SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
    SDL_RenderClear(renderer);
    if (out_w > 0 && out_h > 0) {
        const SDL_Rect target = picture_rect(out_w, out_h);
        if (target.w < texture_width || target.h < texture_height) {
            bool all = false;
            if (small_texture == nullptr || small_width != target.w || small_height != target.h) {
                destroy(small_texture);
                small_texture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888,
                                                  SDL_TEXTUREACCESS_STREAMING, target.w, target.h);
                small_width = target.w;
                small_height = target.h;
                all = true;
            }
            if (small_texture != nullptr) {
                if (all) {
                    shrink_rows(0, small_height - 1);
                } else if (top <= bottom) {
                    // The window rows whose blocks hold a changed screen row.
                    const int first =
                        static_cast<int>(static_cast<long>(top) * small_height / texture_height);
                    const int last =
                        std::min(small_height - 1, static_cast<int>(static_cast<long>(bottom + 1) *
                                                                    small_height / texture_height));
                    shrink_rows(std::max(first - 1, 0), last);
                }
                SDL_RenderCopy(renderer, small_texture, nullptr, &target);
            }
        } else {
            SDL_RenderCopy(renderer, texture, nullptr, &target);
        }
        help_draw(renderer, out_w, out_h);
    }
    SDL_RenderPresent(renderer);
    needs_present = false;
    present_cost_ns.store(
        std::chrono::duration_cast<std::chrono::nanoseconds>(kit_clock::now() - start).count());
}

// Opens SDL's video, the window, its renderer and texture; false after a
// one-line message (the drawing thread waits meanwhile).
bool open_sdl(int width, int height)
{
    // Video stays up from the first window to the process's end (see
    // at_process_end): a window opened again reuses it.
    if (SDL_WasInit(SDL_INIT_VIDEO) == 0 && SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        grv_message(
            "no display can be opened for the window (%s); "
            "set VELMO_VIDEO=headless to run without one",
            sdl_error());
        return false;
    }
    int w = 0, h = 0;
    opening_size(width, height, w, h);
    char title[32];
    std::snprintf(title, sizeof title, "velmo %dx%d", width, height);
    window = SDL_CreateWindow(title, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, w, h,
                              SDL_WINDOW_RESIZABLE);
    if (window != nullptr)
        renderer = SDL_CreateRenderer(window, -1, 0);
    if (renderer != nullptr)
        texture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                                    width, height);
    if (texture == nullptr) {
        grv_message(
            "the window cannot be opened (%s); "
            "set VELMO_VIDEO=headless to run without one",
            sdl_error());
        return false;
    }
    texture_width = width;
    texture_height = height;
    wake_event = SDL_RegisterEvents(1);
    if (wake_event == static_cast<Uint32>(-1))
        wake_event = SDL_USEREVENT;
    SDL_StartTextInput();
    return true;
}

// The window and everything drawn in it; SDL's video stays up.
void close_window()
{
    help_close();
    destroy(small_texture);
    small_width = small_height = 0;
    shown = shown_box{};
    destroy(texture);
    if (renderer != nullptr)
        SDL_DestroyRenderer(renderer);
    if (window != nullptr)
        SDL_DestroyWindow(window);
    renderer = nullptr;
    window = nullptr;
    texture_width = texture_height = 0;
}

void close_sdl()
{
    close_window();
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    SDL_Quit();
}

void window_main(int width, int height)
{
    const bool opened = open_sdl(width, height);
    {
        const std::lock_guard<std::mutex> hold(lock);
        opening = opened ? open_state::opened : open_state::failed;
    }
    changed.notify_all();
    if (!opened) {
        close_sdl();
        return;
    }
    x11_watch_window(window, window_lost);
    for (;;) {
        SDL_Event event;
        if (SDL_WaitEventTimeout(&event, drawing.load() ? frame_pace_ms() : 100) != 0) {
            handle(event);
            while (SDL_PollEvent(&event) != 0)
                handle(event);
        }
        // The drawing thread hands the next frame over at its next poll.
        if (drawing.load() && !frame_posted.load(std::memory_order_acquire))
            poll_attention.store(true);
        bool retitle = false;
        bool noticed = false;  // the title says F12's notice, not the view
        char title[sizeof title_text];
        {
            const std::lock_guard<std::mutex> hold(lock);
            if (stop)
                break;
            if (notice_changed) {
                std::snprintf(title, sizeof title, "%s", notice_text);
                notice_changed = false;
                retitle = true;
                noticed = true;
            } else if (title_changed && kit_clock::now() >= notice_until) {
                std::memcpy(title, title_text, sizeof title);
                title_changed = false;
                retitle = true;
            }
        }
        if (x11_lost() != x11_loss::none) {
            // Nothing to show on: frames are only taken, so no wait for one hangs.
            if (frame_posted.load(std::memory_order_acquire)) {
                {
                    const std::lock_guard<std::mutex> hold(lock);
                    frame_posted.store(false, std::memory_order_release);
                }
                changed.notify_all();
            }
            continue;
        }
        if (retitle) {
            SDL_SetWindowTitle(window, title);
            if (!noticed)
                help_set_view(title);
        }
        if (frame_posted.load(std::memory_order_acquire))
            present(true);
        else if (needs_present)
            present(false);
    }
    // With the window lost, SDL's calls on it would only meet more errors:
    // the process's end frees what is left.
    if (x11_lost() == x11_loss::none)
        close_window();
}

// ============================================================================
// The drawing thread
// ============================================================================

void wake_window_thread()
{
    SDL_Event event{};
    event.type = wake_event;
    SDL_PushEvent(&event);
}

// Hands the screen's changed rows and the registers over to the window
// thread; the frame must be free.
void post_frame()
{
    kit_flush();
    const int top = std::max(kit_dirty_top, 0);
    const int bottom = std::min(kit_dirty_bottom, kit_height - 1);
    if (top <= bottom) {
        // The rows are contiguous: one copy.
        const auto from = static_cast<std::size_t>(top) * kit_width;
        const auto to = static_cast<std::size_t>(bottom + 1) * kit_width;
        std::memcpy(&frame_screen[from], &kit_screen[from], to - from);
    }
    frame_registers = kit_registers;
    // A box not shown whole is not kept.
    const shown_box box = frame_box_shown();
    frame_box = box.shown ? box : shown_box{};
    frame_top = top;
    frame_bottom = bottom;
    kit_clean();
    frame_posted.store(true, std::memory_order_release);
    last_post = kit_clock::now();
    wake_window_thread();
}

void take_snapshot_if_wanted()
{
    if (!snapshot_wanted.load(std::memory_order_relaxed) || !snapshot_wanted.exchange(false))
        return;
    const char* name = png_write_numbered();
    if (name == nullptr)
        return;
    {
        // The view's title comes back when the notice's time is over.
        const std::lock_guard<std::mutex> hold(lock);
        std::snprintf(notice_text, sizeof notice_text, "saved %s", name);
        notice_changed = true;
        notice_until = kit_clock::now() + notice_time;
        if (last_title[0] != '\0')
            std::memcpy(title_text, last_title, sizeof title_text);
        else
            std::snprintf(title_text, sizeof title_text, "velmo %dx%d", kit_width, kit_height);
        title_changed = true;
    }
    wake_window_thread();
}

// Waits until the window thread has taken the last frame over, then hands
// the screen over if it changed.
void post_now()
{
    if (!kit_is_dirty())
        return;
    {
        std::unique_lock<std::mutex> hold(lock);
        changed.wait(hold, [] {
            return !frame_posted.load(std::memory_order_acquire) ||
                   x11_lost() == x11_loss::connection;
        });
    }
    post_frame();
}

void window_close();

// Sanitizers report what they found as the process ends normally (leaks, a
// race's exit status), so those builds end the long way.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool ends_at_once = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
constexpr bool ends_at_once = false;
#else
constexpr bool ends_at_once = true;
#endif
#else
constexpr bool ends_at_once = true;
#endif

// Once a window has been open, the rest of a normal exit is the GL driver's
// teardown: its threads joined and its libraries' destructors run, which on
// a busy machine kept the process for hundreds of milliseconds after its
// window had gone. Nothing of velmo's is left to do then but flush its
// files, so the process ends there, with the status it was given. Run
// before the driver's own exit handlers, which were registered earlier
// (handlers run last registered first). A program may end with the window
// open; in the long way its thread must not outlive main's return.
void at_process_end(int status, void*)
{
    if (x11_lost() == x11_loss::connection) {
        // The session ended as a close does (the snapshot is written); the
        // window thread waits inside Xlib for ever and is not asked.
        grv_message("the connection to the display was lost");
        std::fflush(nullptr);
        std::_Exit(1);
    }
    if (ends_at_once) {
        std::fflush(nullptr);
        std::_Exit(status);
    }
    if (running && std::this_thread::get_id() == window_thread.get_id()) {
        window_thread.detach();
        running = false;
        return;
    }
    window_close();
    if (SDL_WasInit(SDL_INIT_VIDEO) != 0 && x11_lost() == x11_loss::none)
        SDL_Quit();
}

// Registered again at the first close, when the window has drawn (the
// driver registers some of its handlers only once it draws); in the long
// way the second run finds nothing left to do.
void end_process_first()
{
    static bool registered = false;
    if (!registered)
        registered = ::on_exit(at_process_end, nullptr) == 0;
}

bool window_open()
{
    if (running && (opened_width != kit_width || opened_height != kit_height))
        window_close();
    reset_queue();
    closed.store(false);
    snapshot_wanted.store(false);
    // What follows a mode's start is drawn without a key read first.
    drawing.store(true);
    poll_attention.store(true);
    if (!running) {
        if (!choose_video_driver()) {
            grv_message(
                "no display can be opened for the window (neither DISPLAY nor "
                "WAYLAND_DISPLAY is set); set VELMO_VIDEO=headless to run without one");
            return false;
        }
        SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
        SDL_SetHint(SDL_HINT_RENDER_VSYNC, "0");
        SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
        static const bool exit_handler_set = ::on_exit(at_process_end, nullptr) == 0;
        (void)exit_handler_set;
        stop = false;
        opening = open_state::pending;
        frame_posted.store(false);
        present_cost_ns.store(0);
        frames_presented.store(0);
        window_thread = std::thread(window_main, kit_width, kit_height);
        bool opened = false;
        {
            std::unique_lock<std::mutex> hold(lock);
            changed.wait(hold, [] { return opening != open_state::pending; });
            opened = opening == open_state::opened;
        }
        if (!opened) {
            window_thread.join();
            return false;
        }
        running = true;
        opened_width = kit_width;
        opened_height = kit_height;
    }
    post_now();
    return true;
}

void window_close()
{
    if (!running)
        return;
    end_process_first();
    if (x11_lost() == x11_loss::connection) {
        window_thread.detach();
        running = false;
        return;
    }
    {
        // Woken under the lock: the thread sees `stop` only after the push,
        // so SDL is not shut down while the push is under way.
        const std::lock_guard<std::mutex> hold(lock);
        stop = true;
        wake_window_thread();
    }
    window_thread.join();
    running = false;
    reset_queue();
    closed.store(false);
    snapshot_wanted.store(false);
}

void window_poll_tick()
{
    take_snapshot_if_wanted();
    // Moving colours (cycling) go on while drawing, at the frame pace.
    static_cast<void>(kit_watched_colours(grv_seconds()));
    if (!kit_is_dirty() || frame_posted.load(std::memory_order_acquire))
        return;
    if (kit_clock::now() - last_post >= frame_pace())
        post_frame();
}

bool window_byte_waiting();

// The screen was handed over before the read waited, so the drawing that
// the key starts gets its first present one interval from now, not at its
// first poll, when it has hardly drawn anything.
void window_key_taken()
{
    last_post = kit_clock::now();
    drawing.store(true);
    // A click's further moves were made by the read itself: nobody raised
    // the flag for them.
    if (window_byte_waiting())
        poll_attention.store(true);
}

// The title for the watched explorer, handed over when it changed.
void retitle()
{
    char title[sizeof title_text];
    if (!kit_watched_title(title, sizeof title))
        return;
    if (std::strcmp(title, last_title) == 0)
        return;
    std::memcpy(last_title, title, sizeof title);
    {
        const std::lock_guard<std::mutex> hold(lock);
        std::memcpy(title_text, title, sizeof title);
        title_changed = true;
    }
    wake_window_thread();
}

void window_present()
{
    drawing.store(false);
    take_snapshot_if_wanted();
    // A click's moves are shown once, after the last of them.
    if (kit_click_move_waiting())
        return;
    retitle();
    post_now();
}

// A click waiting counts as a key, even one that turns out to need no move.
bool window_byte_waiting()
{
    return kit_click_move_waiting() || queued.load(std::memory_order_acquire) > 0;
}

bool window_quit_requested() { return running && closed.load(); }

// A poll with the attention flag raised: a frame handed over when due, and
// whether the window closed. The flag is lowered before looking, so that
// whatever the window thread raises from then on is seen by a later poll,
// and raised again for what is still waiting to be read.
bool window_poll()
{
    poll_attention.store(false);
    window_poll_tick();
    const bool quit = window_quit_requested();
    if (quit || window_byte_waiting() || snapshot_wanted.load())
        poll_attention.store(true);
    return quit;
}

std::uint8_t window_wait_byte()
{
    for (;;) {
        take_snapshot_if_wanted();
        std::unique_lock<std::mutex> hold(lock);
        if (closed.load() || signals_end_requested())
            return 'q';
        if (snapshot_wanted.load())
            continue;  // written above, without the lock
        if (kit_click_move_waiting())
            return kit_click_move();
        if (queue_size > 0) {
            const typed entry = queue[queue_head];
            queue_head = (queue_head + 1) % queue.size();
            --queue_size;
            queued.store(queue_size, std::memory_order_release);
            if (!entry.click)
                return entry.byte;
            // Every command before the click has run: the box is where the
            // moves start from.
            kit_click_at(entry.x, entry.y, entry.clicks);
            continue;
        }
        if (kit_is_dirty() && !frame_posted.load(std::memory_order_acquire)) {
            hold.unlock();
            post_frame();
            continue;
        }
        // Moving colours (cycling) are asked when due, without the lock, and
        // their frame goes out above; the wait ends when they are due next.
        hold.unlock();
        const double due = kit_watched_colours(grv_seconds());
        hold.lock();
        if (kit_is_dirty() && !frame_posted.load(std::memory_order_acquire))
            continue;
        auto wait = std::chrono::duration_cast<kit_clock::duration>(signal_check);
        if (due >= 0.0)
            wait = std::min(wait, std::chrono::duration_cast<kit_clock::duration>(
                                      std::chrono::duration<double>(due)));
        if (queue_size > 0 || closed.load() || snapshot_wanted.load() || kit_click_move_waiting())
            continue;
        // Wakes for a byte, a close, an F12 or a frame taken over, when the
        // colours are due, or now and then to see a signal.
        changed.wait_for(hold, wait);
    }
}

const kit_backend window_backend{.open = window_open,
                                 .close = window_close,
                                 .poll = window_poll,
                                 .present = window_present,
                                 .key_taken = window_key_taken,
                                 .quit_requested = window_quit_requested,
                                 .byte_waiting = window_byte_waiting,
                                 .read_byte = window_wait_byte,
                                 .attention = &poll_attention,
                                 .timed = true};

unsigned long window_frames()
{
    return running ? frames_presented.load(std::memory_order_relaxed) : 0;
}

// The wheel turned as grv_window_wheel asks (the inspection kit only calls it).
bool window_wheel(int notches, bool flipped)
{
    if (!running)
        return false;
    SDL_Event event{};
    event.type = SDL_MOUSEWHEEL;
    event.wheel.timestamp = SDL_GetTicks();
    event.wheel.y = flipped ? -notches : notches;
    event.wheel.direction =
        static_cast<Uint32>(flipped ? SDL_MOUSEWHEEL_FLIPPED : SDL_MOUSEWHEEL_NORMAL);
    // SDL's queue takes events from any thread; the window thread handles
    // this one as one from the display.
    return SDL_PushEvent(&event) == 1;
}

}  // namespace

// The module's one entry, found by window_module.cpp.
extern "C" [[gnu::visibility("default")]] const kit_window_module velmo_window_module{
    &window_backend, window_frames, window_wheel};
