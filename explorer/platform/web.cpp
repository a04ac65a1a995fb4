// The browser backend: the screen goes to the page's canvas, keys come from
// the page's queue. The explorer runs on the page's own thread, so the
// blocking read and the poll give the browser its turn through Asyncify:
// while main is suspended the page handles events and paints the canvas.
//
// The page (web/page.js) hands the module an object `velmoPage` with the
// functions called below; nothing else of the page is known here. The page
// calls back the few functions exported at the end: a new palette, the
// picture of the screen, the size of the shrunk picture.
#include <emscripten.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>

#include "gravik.h"
#include "frame.h"
#include "kit.h"

namespace {

// The screen as the canvas takes it: four bytes a pixel, each register's
// 6-bit intensities widened as the PNG snapshots widen them (frame_widen).
std::array<std::uint8_t, static_cast<std::size_t>(grv_max_width) * grv_max_height * 4> rgba{};
std::array<std::array<std::uint8_t, 4>, 256> shown{};
std::array<std::array<std::uint8_t, 3>, 256> shown_registers{};
bool registers_known = false;
// The same colours as the shrink filter takes them (0xAARRGGBB).
std::array<std::uint32_t, 256> shown_colors{};

// The picture shrunk to the page's room when the room is smaller than the
// screen (0 x 0 while the screen is shown whole), and the box it keeps:
// four bytes a pixel, in the canvas's order.
int small_width = 0;
int small_height = 0;
shown_box small_box{};
std::array<std::uint8_t, static_cast<std::size_t>(grv_max_width) * grv_max_height * 4> small_rgba{};

bool canvas_open = false;

// What the page's wait gives when its time ran out before a key came; no
// byte or click is this.
constexpr int page_no_key = -2147483647 - 1;

// When the explorer last gave the page its turn.
double last_yield_ms = 0.0;

// The drawing yields to the browser once this much time has passed since
// the last yield: about one display frame.
constexpr double yield_interval_ms = 16.0;

}  // namespace

// The page's side. Each call is small; the asynchronous ones return
// Promises, which Asyncify turns into a suspension of main.
EM_JS(void, page_open, (int width, int height), { Module.velmoPage.open(width, height); });
EM_JS(void, page_show, (const std::uint8_t* pixels, int width, int top, int bottom), {
    Module.velmoPage.show(
        HEAPU8.subarray(pixels + top * width * 4, pixels + (bottom + 1) * width * 4), top,
        bottom - top + 1);
});
EM_JS(void, page_show_shrunk, (const std::uint8_t* pixels, int width, int top, int rows), {
    Module.velmoPage.showShrunk(HEAPU8.subarray(pixels, pixels + rows * width * 4), top, rows);
});
EM_JS(void, page_where, (const char* text), { Module.velmoPage.where(UTF8ToString(text)); });
EM_JS(void, page_address, (const char* text), {
    if (Module.velmoPage.address)
        Module.velmoPage.address(UTF8ToString(text));
});
EM_JS(int, page_key_count, (), { return Module.velmoPage.keyCount(); });
EM_JS(int, page_take_key, (), { return Module.velmoPage.takeKey(); });
// Waits for a key, or `ms` milliseconds when not negative; a wait that ends
// without a key gives page_no_key.
EM_ASYNC_JS(int, page_wait_key, (int ms), { return await Module.velmoPage.waitKey(ms); });
EM_ASYNC_JS(void, page_yield, (), { await Module.velmoPage.yieldToPage(); });
EM_JS(void, page_drawing, (), { Module.velmoPage.drawing(); });
EM_JS(void, page_ended, (), { Module.velmoPage.ended(); });
// The file the page wrote its palette to, and its line when it is refused.
EM_JS(void, page_palette_path, (char* path, int size),
      { stringToUTF8(Module.velmoPage.paletteName(), path, size); });
EM_JS(void, page_refused, (const char* text), { Module.velmoPage.refused(UTF8ToString(text)); });
EM_JS(void, page_key_list, (const char* text), {
    if (Module.velmoPage.keyList)
        Module.velmoPage.keyList(UTF8ToString(text));
});

namespace {

// The converted colours, made again when a register changed; true when
// they were.
bool refresh_colors()
{
    if (registers_known && shown_registers == kit_registers)
        return false;
    for (std::size_t i = 0; i < shown.size(); ++i) {
        const auto& reg = kit_registers[i];
        shown[i] = {frame_widen(reg[0]), frame_widen(reg[1]), frame_widen(reg[2]), 255};
        shown_colors[i] = 0xff000000U | std::uint32_t{shown[i][0]} << 16 |
                          std::uint32_t{shown[i][1]} << 8 | shown[i][2];
    }
    shown_registers = kit_registers;
    registers_known = true;
    return true;
}

// Rows first..last of the shrunk picture, by the window's filter, to the
// page's shrunk canvas.
void shrink_rows(int first, int last)
{
    first = std::max(first, 0);
    last = std::min(last, small_height - 1);
    if (small_width == 0 || first > last)
        return;
    const long pitch = 4L * small_width;
    frame_shrink_rows(kit_screen.data(), kit_width, kit_height, shown_colors, small_box,
                      small_width, small_height, first, last, small_rgba.data(), pitch);
    // The filter's words (0xAARRGGBB) as the canvas's bytes: red, green,
    // blue, alpha.
    const std::size_t count = static_cast<std::size_t>(last - first + 1) * small_width;
    for (std::size_t i = 0; i < count; ++i) {
        std::uint32_t word = 0;
        std::memcpy(&word, &small_rgba[4 * i], 4);
        const std::array<std::uint8_t, 4> bytes{static_cast<std::uint8_t>(word >> 16),
                                                static_cast<std::uint8_t>(word >> 8),
                                                static_cast<std::uint8_t>(word), 255};
        std::memcpy(&small_rgba[4 * i], bytes.data(), 4);
    }
    page_show_shrunk(small_rgba.data(), small_width, first, last - first + 1);
}

// The shrunk rows whose blocks hold screen rows top..bottom, and those of
// the box's outline where it was and where it is now.
void shrink_changed(int top, int bottom)
{
    if (small_width == 0)
        return;
    const shown_box now = frame_box_shown();
    const shown_box box = now.shown ? now : shown_box{};
    const bool moved = box.shown != small_box.shown || box.x != small_box.x ||
                       box.y != small_box.y || box.scale != small_box.scale ||
                       box.color != small_box.color;
    if (moved) {
        for (const shown_box& b : {small_box, box}) {
            if (b.shown) {
                top = std::min(top, b.y);
                bottom = std::max(bottom, b.y + b.scale - 1);
            }
        }
        small_box = box;
    }
    if (top > bottom)
        return;
    const int first = static_cast<int>(static_cast<long>(top) * small_height / kit_height);
    const int last = static_cast<int>(static_cast<long>(bottom + 1) * small_height / kit_height);
    shrink_rows(first - 1, last);
}

// Refreshes the converted colours when a register changed, then converts
// the rows drawn since the last present and hands them to the canvas, and
// the shrunk rows they change to the shrunk canvas.
void present()
{
    if (!canvas_open || !kit_is_dirty())
        return;
    kit_flush();
    if (refresh_colors())
        kit_touch_all();
    const int top = kit_dirty_top < 0 ? 0 : kit_dirty_top;
    const int bottom = kit_dirty_bottom >= kit_height ? kit_height - 1 : kit_dirty_bottom;
    kit_clean();
    if (top > bottom)
        return;
    const auto width = static_cast<std::size_t>(kit_width);
    for (int y = top; y <= bottom; ++y) {
        const std::uint8_t* from = &kit_screen[static_cast<std::size_t>(y) * width];
        std::uint8_t* to = &rgba[static_cast<std::size_t>(y) * width * 4];
        for (std::size_t x = 0; x < width; ++x)
            std::memcpy(to + 4 * x, shown[from[x]].data(), 4);
    }
    page_show(rgba.data(), kit_width, top, bottom);
    shrink_changed(top, bottom);
}

// The picture of the screen the page saves, and starts a new mode on, kept
// in the module's files; written again at the end, while the explorer is
// still watched, so that the last screen keeps its view.
constexpr const char* page_picture_path = "/picture.png";

bool web_open()
{
    canvas_open = true;
    kit_click_moves_forget();
    registers_known = false;
    small_box = shown_box{};
    page_open(kit_width, kit_height);
    page_key_list(kit_key_list);
    kit_touch_all();
    present();
    last_yield_ms = emscripten_get_now();
    return true;
}

void web_close()
{
    if (!canvas_open)
        return;
    present();
    canvas_open = false;
    if (!grv_write_png(page_picture_path))
        std::remove(page_picture_path);
    page_ended();
}

// The renderers' poll: once a frame's time has passed, the canvas gets what
// was drawn and the browser its turn (events, painting) before drawing goes on.
// Never asks to end: the page ends velmo only by restarting it.
bool web_poll()
{
    const double now = emscripten_get_now();
    if (now - last_yield_ms < yield_interval_ms)
        return false;
    // Moving colours (cycling) go on while drawing, once a frame.
    static_cast<void>(kit_watched_colours(grv_seconds()));
    present();
    page_yield();
    last_yield_ms = emscripten_get_now();
    return false;
}

// Before every blocking read: the picture as it is, where the view is (the
// window's title line) for the page to show, and the view for its address.
void web_present()
{
    present();
    char where[160];
    if (!kit_watched_title(where, sizeof where))
        return;
    page_where(where);
    // The view for the page's address, which follows it after every command.
    char link[kit_chunk_text_size];
    if (kit_watched_address(link, sizeof link))
        page_address(link);
}

void web_key_taken()
{
    page_drawing();
    last_yield_ms = emscripten_get_now();
}

bool web_quit_requested() { return false; }

bool web_byte_waiting() { return kit_click_move_waiting() || page_key_count() > 0; }

// The page's queue holds typed bytes (0..255) and clicks of the left button,
// -1 - (x + 2048 (y + 1024 n)) for screen pixel (x, y) and the n-th click of a
// series (n from 1), which become keys by the window's rule (kit_click_at)
// when their turn comes.
static_assert(grv_max_width <= 2048 && grv_max_height <= 1024);
std::uint8_t web_read_byte()
{
    for (;;) {
        if (kit_click_move_waiting())
            return kit_click_move();
        int entry = page_no_key;
        if (page_key_count() > 0) {
            entry = page_take_key();
        } else {
            // Moving colours (cycling) are shown while the page waits for a
            // key, the wait ending when they are due next.
            const double due = kit_watched_colours(grv_seconds());
            present();
            entry = page_wait_key(due < 0.0 ? -1 : static_cast<int>(due * 1000.0) + 1);
        }
        if (entry == page_no_key)
            continue;
        if (entry >= 0)
            return static_cast<std::uint8_t>(entry);
        const int click = -1 - entry;
        kit_click_at(click % 2048, click / 2048 % 1024, click / (2048 * 1024));
    }
}

}  // namespace

// A new palette for the explorer that runs: the page has written it to the
// file it names (a shipped palette to /velmo.rgb), in any format the
// explorer reads, and its colours replace the registers', so that the
// view, the style, the box and every pixel stay as they are. A file the
// explorer refuses changes nothing; the page is told its line. Called by
// the page while the explorer waits for a key or yields; 1 when taken.
extern "C" EMSCRIPTEN_KEEPALIVE int velmo_page_palette()
{
    char path[256];
    page_palette_path(path, sizeof path);
    char why[512];
    if (!kit_watched_palette(path, why, sizeof why)) {
        page_refused(why);
        return 0;
    }
    present();
    return 1;
}

// The screen as velmo's own pictures are, byte for byte the native
// snapshot (an indexed PNG of the registers with the view chunk), written
// to /picture.png for the page to save; after the end, the last screen is
// there already. 1 when the file holds it.
extern "C" EMSCRIPTEN_KEEPALIVE int velmo_page_picture()
{
    if (canvas_open)
        return grv_write_png(page_picture_path) ? 1 : 0;
    std::FILE* file = std::fopen(page_picture_path, "rb");
    if (file == nullptr)
        return 0;
    std::fclose(file);
    return 1;
}

// The page's room for the picture: smaller than the screen in either way,
// the picture is shrunk to it (the box kept), handed whole to the page now
// and row by row as it changes; 0 x 0 while the screen is shown whole.
extern "C" EMSCRIPTEN_KEEPALIVE void velmo_page_shrink(int width, int height)
{
    const bool shrinking =
        width > 0 && height > 0 && kit_width > 0 && (width < kit_width || height < kit_height);
    small_width = shrinking ? std::min(width, kit_width) : 0;
    small_height = shrinking ? std::min(height, kit_height) : 0;
    if (!shrinking)
        return;
    kit_flush();
    refresh_colors();
    const shown_box now = frame_box_shown();
    small_box = now.shown ? now : shown_box{};
    shrink_rows(0, small_height - 1);
}

// A page gets no signals: the explorer ends with "q", or with its tab.
void signals_catch(bool) {}
void signals_release() {}
bool signals_end_requested() { return false; }
void grv_catch_end_signals() {}
bool grv_end_requested() { return false; }
void signals_key_descriptor(int) {}

const kit_backend web_backend{.open = web_open,
                              .close = web_close,
                              .poll = web_poll,
                              .present = web_present,
                              .key_taken = web_key_taken,
                              .quit_requested = web_quit_requested,
                              .byte_waiting = web_byte_waiting,
                              .read_byte = web_read_byte,
                              .timed = true};
