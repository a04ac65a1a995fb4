// What the parts of the kit share among themselves; never seen outside
// explorer/platform.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "gravik_inspect.h"
#include "gravik_pool.h"

// The one screen, row after row with a stride of the mode's width. It
// starts a cache line, so that where the width is a multiple of 64 the
// drawing threads' bands of 64 columns are whole lines, never shared.
alignas(64) extern std::array<std::uint8_t, grv_max_width * grv_max_height> kit_screen;
// Width and height as plain ints, 0 before the first successful grv_init, so
// that every drawing call discards everything until then.
extern int kit_width;
extern int kit_height;
// Colour registers, three 6-bit intensities each.
extern std::array<std::array<std::uint8_t, 3>, 256> kit_registers;
// Rows changed since the screen was last handed to the window (none while
// top > bottom), so that only those are copied and converted; a register write changes every row.
extern int kit_dirty_top;
extern int kit_dirty_bottom;
inline void kit_touch(int top, int bottom)
{
    kit_dirty_top = top < kit_dirty_top ? top : kit_dirty_top;
    kit_dirty_bottom = bottom > kit_dirty_bottom ? bottom : kit_dirty_bottom;
}
inline void kit_touch_all() { kit_touch(0, grv_max_height - 1); }
inline bool kit_is_dirty() { return kit_dirty_top <= kit_dirty_bottom; }
inline void kit_clean()
{
    kit_dirty_top = grv_max_height;
    kit_dirty_bottom = -1;
}

// Shaded triangles may wait to be drawn by several threads (triangle.cpp).
// Everything that reads the screen, or changes it other than by a
// triangle, calls kit_flush first, so that nothing sees a screen without
// them; the rows they cover are marked changed when they are filed.
extern bool kit_triangles_waiting;
void kit_draw_waiting();
inline void kit_flush()
{
    if (kit_triangles_waiting)
        kit_draw_waiting();
}

// The current colour and position of grv_set_color and grv_move_to
// (screen.cpp); a group handed over leaves its own last ones here.
extern std::uint8_t kit_color;
extern int kit_x;
extern int kit_y;

// Columns x0..x1 (any order) of rows y0..y1 (any order), clipped to the
// screen; false when nothing of them is on it.
struct kit_rect {
    int left, right, top, bottom;
};
[[nodiscard]] inline bool kit_clip(int x0, int x1, int y0, int y1, kit_rect& box)
{
    box.left = x0 < x1 ? x0 : x1;
    box.right = x0 < x1 ? x1 : x0;
    box.top = y0 < y1 ? y0 : y1;
    box.bottom = y0 < y1 ? y1 : y0;
    box.left = box.left < 0 ? 0 : box.left;
    box.right = box.right > kit_width - 1 ? kit_width - 1 : box.right;
    box.top = box.top < 0 ? 0 : box.top;
    box.bottom = box.bottom > kit_height - 1 ? kit_height - 1 : box.bottom;
    return box.left <= box.right && box.top <= box.bottom;
}

// `rows` rows of `width` bytes from `row` on, `stride` bytes apart, in
// `color`: the screen's or a group's canvas. The box renderer's 6-pixel
// blocks take two overlapping stores of a repeated byte a row, cheaper than
// a call to memset.
inline void kit_fill_rows(std::uint8_t* row, std::size_t stride, std::size_t width, int rows,
                          std::uint8_t color)
{
    if (width <= 16) {
        const std::uint64_t pattern = 0x0101010101010101ULL * color;
        for (int y = 0; y < rows; ++y, row += stride) {
            if (width >= 8) {
                std::memcpy(row, &pattern, 8);
                std::memcpy(row + width - 8, &pattern, 8);
            } else if (width >= 4) {
                std::memcpy(row, &pattern, 4);
                std::memcpy(row + width - 4, &pattern, 4);
            } else {
                row[0] = color;
                row[width - 1] = color;
                row[width / 2] = color;
            }
        }
    } else {
        for (int y = 0; y < rows; ++y, row += stride)
            std::memset(row, color, width);
    }
}

// Copies `count` pixels of a row. The box renderer's 6-pixel rows take two
// overlapping copies of fixed size, cheaper than a call to memcpy.
inline void kit_copy_pixels(std::uint8_t* to, const std::uint8_t* from, std::size_t count)
{
    if (count >= 8 && count <= 16) {
        std::uint64_t head, tail;
        std::memcpy(&head, from, 8);
        std::memcpy(&tail, from + count - 8, 8);
        std::memcpy(to, &head, 8);
        std::memcpy(to + count - 8, &tail, 8);
    } else if (count >= 4 && count < 8) {
        std::uint32_t head, tail;
        std::memcpy(&head, from, 4);
        std::memcpy(&tail, from + count - 4, 4);
        std::memcpy(to, &head, 4);
        std::memcpy(to + count - 4, &tail, 4);
    } else {
        std::memcpy(to, from, count);
    }
}

// Groups (gravik_pool.h): what every group keeps besides its triangles
// (triangle.cpp), and the fills and row writes of a group that holds those
// instead (group_canvas.cpp). While a thread has a group open, the
// primitives of screen.cpp hand their calls to it through the functions
// below, which count each call in the group and draw it on the group's
// canvas: a band of canvas_rows rows from the first row the group writes.
// Handed over, the group's canvas is copied onto the screen where it was
// written.
inline constexpr int canvas_rows = grv_group_rows;
struct kit_canvas;
struct kit_group_calls {
    grv_call_counts calls;
    // The group's own colour and position, from its grv_set_color and
    // grv_move_to, which its fills must follow.
    std::uint8_t color;
    int x, y;
    bool color_set, position_set;
    bool triangles, plain;  // what it holds: never both
    kit_canvas* canvas;     // its slot's
};
extern thread_local constinit kit_group_calls* kit_open_group;
// Canvas `canvas` (0 .. grv_group_canvases - 1): group n draws on canvas
// n % grv_group_canvases.
[[nodiscard]] kit_canvas* kit_canvas_of(int canvas);
// A group opened: nothing counted; its canvas is taken by its first fill.
void kit_group_start(kit_group_calls& g);
// Whatever thread: the calls filed in an open group.
void kit_group_color(kit_group_calls& g, std::uint8_t color);
void kit_group_move(kit_group_calls& g, int x, int y);
// grv_rect_fill(x, y), from the group's own position.
void kit_group_rect_fill(kit_group_calls& g, int x, int y);
// grv_h_line and grv_v_line: columns x0..x1 of rows y0..y1, counted as `which`.
void kit_group_line(kit_group_calls& g, int x0, int x1, int y0, int y1,
                    unsigned long grv_call_counts::*which);
void kit_group_raster_line(kit_group_calls& g, int x0, int x1, int y, const std::uint8_t* pixels);
// A triangle filed in the group: counted, inline, since the relief files
// some 650,000 a picture. One in a group of fills ends the program.
[[noreturn]] void kit_group_mixed();
inline void kit_group_triangle(kit_group_calls& g)
{
    ++g.calls.shaded_triangle;
    if (g.plain)
        kit_group_mixed();
    g.triangles = true;
}
// The drawing thread, a group handed over: its calls counted, its colour
// and position made current, its canvas copied onto the screen.
void kit_group_handed(const kit_group_calls& g);

// Starts the screen of a mode afresh: size, colour 0 everywhere, registers
// black, counters reset. A size of 0 by 0 means no mode: everything drawn is
// discarded.
void screen_start(int width, int height);

// --- Instrumentation (inspect.cpp) ---------------------------------------------
// The call counters of gravik_inspect.h: every entry point counts its calls
// (one add each); only gravik_inspect, with inspect.cpp, reads them.
extern grv_call_counts kit_counts;
inline void kit_count(unsigned long grv_call_counts::*which) { ++(kit_counts.*which); }
// The inspection kit's seams into the keys (keys.cpp): all empty in
// velmo's kit; inspect.cpp fills them the first time a test injects keys
// or arms one to arrive, and the keys then ask them.
struct kit_key_seams {
    // Forgets the injected bytes and a key armed to arrive; true when key
    // functions stay in place.
    bool (*reset)();
    // The key of kbd_key_arrives_at_poll: whether it is waiting at this
    // poll, and, at a blocking read, true when it is the key read.
    bool (*arrived_at_poll)();
    bool (*read_arrival)(std::uint8_t& key);
    // The injected key source (kbd_use_bytes, kbd_use_key_functions): its
    // poll and its blocking read.
    bool (*waiting)();
    std::uint8_t (*read)();
};
extern kit_key_seams kit_inspect_keys;

// An environment variable's value; one that is unset or empty counts as not
// given (nullptr).
[[nodiscard]] const char* kit_environment(const char* name);

// --- Backends ---------------------------------------------------------------
// What shows the screen and where keys come from when no key file is given.
// grv_init opens the one backend_choice.cpp chooses, and the kit's entry
// points call it; every call comes from the drawing thread.
struct kit_backend {
    // Opens, or reuses, the backend for the current mode; false after a
    // one-line message.
    bool (*open)();
    // Closes it; also done at exit by a backend that needs it.
    void (*close)();
    // Called from every key poll (a window presents from here while drawing);
    // true when the user asked the program to end, as quit_requested says,
    // so that a poll asks the backend once.
    bool (*poll)();
    // Called before every blocking key read: the screen is shown as it is.
    void (*present)();
    // A command's key has been read: its drawing starts now.
    void (*key_taken)();
    // The user asked the program to end (a window closed); polls then find
    // a key and reads return 'q', as after a signal (signals.cpp).
    bool (*quit_requested)();
    // The backend's own keyboard: whether a byte is waiting, and a blocking
    // read of the next one ('q' once there are no more).
    bool (*byte_waiting)();
    std::uint8_t (*read_byte)();
    // When not nullptr, a poll calls poll and byte_waiting only while this
    // flag is up: the backend raises it for anything a poll must see (a
    // byte, the end asked for, a frame due) and its poll lowers it.
    const std::atomic<bool>* attention = nullptr;
    // Whether time passes while it shows the screen: the watch's colours
    // then follow the clock (grv_seconds), else they step once a key.
    bool timed = false;
};
// Whether a poll asks the backend now (see attention).
inline bool backend_asked(const kit_backend& b)
{
    return b.attention == nullptr || b.attention->load(std::memory_order_acquire);
}
// poll, quit_requested and byte_waiting may be nullptr (nothing to do,
// never, never): the renderers poll every few microseconds, and a test of a
// pointer costs less than a call that does nothing.
inline bool backend_poll(const kit_backend& b) { return b.poll != nullptr && b.poll(); }
inline bool backend_quit_requested(const kit_backend& b)
{
    return b.quit_requested != nullptr && b.quit_requested();
}
inline bool backend_byte_waiting(const kit_backend& b)
{
    return b.byte_waiting != nullptr && b.byte_waiting();
}

// The backend chosen by the last grv_init (init.cpp); the headless one
// before any and after a window closed.
extern const kit_backend* kit_in_use;
// The backend VELMO_VIDEO names among those of this build
// (backend_choice.cpp); nullptr after a one-line message.
[[nodiscard]] const kit_backend* kit_chosen_backend();

// Headless (headless.cpp): shows nothing; its keyboard is standard input.
extern const kit_backend headless_backend;
// The SDL window (window.cpp), on a thread of its own; only in a build with
// VELMO_WINDOW on. It lives in a module of its own, velmo-window.so, which
// alone links SDL: window_module.cpp opens it the first time a window is
// asked for, so a run without one never loads SDL or X11. nullptr, after a
// one-line message, when the module cannot be opened.
[[nodiscard]] const kit_backend* kit_window_backend();
// What the module offers, under the name "velmo_window_module": the backend,
// its count of presented frames (grv_window_frames) and a turn of the wheel
// through its events (grv_window_wheel, for the tests). The module takes
// everything else from the program that opens it, which exports the kit.
struct kit_window_module {
    const kit_backend* backend;
    unsigned long (*frames)();
    bool (*wheel)(int notches, bool flipped);
};
// The opened module's wheel; false without a window (window_module.cpp).
[[nodiscard]] bool kit_window_wheel(int notches, bool flipped);
// The page's canvas (web.cpp); only in the web page's build, where it takes
// the window's place.
extern const kit_backend web_backend;

// --- Signals (signals.cpp) --------------------------------------------------
// SIGINT, SIGTERM and SIGHUP ask the program to end as "q" does, whichever
// backend runs; a second one ends it at once (without a screen, as
// grv_catch_end_signals asks, it only asks again).
// Caught from grv_init to the written snapshot; the request starts clear.
void signals_catch(bool second_ends_at_once);
// The handlers the program had before, and the request cleared.
void signals_release();
[[nodiscard]] bool signals_end_requested();
// The descriptor a blocking key read waits on (-1: none); a signal points it
// at /dev/null, so that no read waits after the request.
void signals_key_descriptor(int fd);

// --- Keys (keys.cpp) -----------------------------------------------------------
// What every key source reads once it has no more keys: the end, as "q".
inline constexpr std::uint8_t kit_end_of_keys = 'q';
// Closes the key and record files and forgets every in-process source.
void keys_reset();
// Opens the sources that VELMO_KEYS, VELMO_TYPEAHEAD and VELMO_RECORD name;
// false after a one-line message. Without a key file, keys come from the
// backend's own keyboard, standard input when `keys_from_standard_input`.
// A record file that is the file the keys come from is refused.
[[nodiscard]] bool keys_open_from_environment(bool keys_from_standard_input);
// The key sources' poll and blocking read, `own` standing for the backend's
// keyboard; a read appends its byte to the record file.
// Whether a key is waiting; the backend's own keyboard is asked only when
// `ask_backend` (see kit_backend::attention).
[[nodiscard]] bool keys_waiting(const kit_backend& own, bool ask_backend);
[[nodiscard]] std::uint8_t keys_read(const kit_backend& own);
void keys_record(std::uint8_t key);
// Injected keys replace the key file until the next grv_init (inspect.cpp).
void keys_use_injected();
// --- The snapshot (snapshot.cpp) ----------------------------------------------------
// Whether the VELMO_SNAPSHOT picture, if one is asked for, can be written:
// checked at start, so that a session is not run for a picture that is
// lost at its end; false after a one-line message.
[[nodiscard]] bool snapshot_check();
// Writes the VELMO_SNAPSHOT picture, if one is asked for; false when it
// cannot be written (after a one-line message).
[[nodiscard]] bool snapshot_write();

// --- Pictures (png.cpp) -----------------------------------------------------
// A picture to write as an indexed PNG: `height` rows of `width` colour
// indexes, row after row, and the 256 registers (6-bit intensities) that
// give the colours.
struct png_picture {
    int width;
    int height;
    const std::uint8_t* pixels;
    const std::array<std::array<std::uint8_t, 3>, 256>* registers;
};
// The screen of the current mode as a picture.
[[nodiscard]] png_picture png_screen_picture();
// Every picture is written here. The bytes go to a new file in the folder of
// `path` (links followed), which takes the name only after every write, the
// flush, the sync and the close succeeded; on failure `path` is as it was and
// the new file is gone. A replaced file keeps its mode (and, for root, its
// owner). A device or FIFO is written in place; a folder, or a file the user
// may not write, is refused. False after a one-line message naming `path`.
[[nodiscard]] bool png_write_file(const char* path, const png_picture& picture);
// Whether png_write_file could write `path` now, found without a message by
// creating and removing the new file it would write (`path` itself is left
// as it is): 0, or the errno that explains why not.
[[nodiscard]] int png_check_target(const char* path);
// The window's F12: the screen as velmo-N.png, N the first unused number;
// the name written, or nullptr after a message.
const char* png_write_numbered();
// A picture written bit by bit (a poster) goes the same way: begin opens the
// new file beside `path` (nullptr and `error` set when it cannot); end takes
// the errno of the first failed write, or 0, and flushes, syncs, closes and
// renames, or removes the new file; it returns 0 or why the picture is not
// there. One such picture at a time.
[[nodiscard]] std::FILE* png_begin_file(const char* path, int& error);
[[nodiscard]] int png_end_file(std::FILE* file, int error);
// Removes the temporaries that killed processes left in the folder, the
// first `folder_length` characters of `folder` (none: the current folder)
// (stale_temporaries.cpp).
void kit_remove_stale_temporaries(const char* folder, int folder_length);

// Why a picture file could not be read or written, for grv_picture_failure
// (png_read.cpp): `format` with one %s, which `detail` fills.
void kit_picture_failed(const char* format, const char* detail = "");

// --- The key list (key_list.cpp) ----------------------------------------------
// What F1 shows over the picture: one line a key, in a fixed-width font.
extern const char* const kit_key_list;

// --- The watched explorer (watch.cpp) -----------------------------------------
// What the explorer's watch callbacks say, asked on the drawing thread;
// false (or no moves) while nothing is watched.
struct kit_box {
    int x, y, scale, color;
};
[[nodiscard]] bool kit_watched_box(kit_box& box);
// The chunk every PNG of the screen carries: its keyword and its text, of
// at most this many bytes.
inline constexpr std::size_t kit_chunk_text_size = 8192;
[[nodiscard]] bool kit_watched_chunk(const char*& keyword, char* text, std::size_t size);
// The title read-out for the current screen.
[[nodiscard]] bool kit_watched_title(char* text, std::size_t size);
// The view as the page's address carries it.
[[nodiscard]] bool kit_watched_address(char* text, std::size_t size);
// The move keys toward screen pixel (x, y); how many went into `keys`.
[[nodiscard]] int kit_watched_moves(int x, int y, std::uint8_t* keys, int capacity);
// The watch's colours where time passes: asked when their time has come at
// `now` (grv_seconds); returns the seconds until they are next due, negative
// when not before the next key.
[[nodiscard]] double kit_watched_colours(double now);
// A key was read: where time passes the colours are asked again at the
// next look, elsewhere the watch's key_read is called.
void kit_watched_key_read();
// A palette file for the watched explorer (the watch's palette_file); false
// with why, also while nothing is watched.
[[nodiscard]] bool kit_watched_palette(const char* path, char* why, std::size_t size);
// A left click's keys, handed out one at a time, for the window and the
// page, which queue clicks among the bytes and, when a click's turn comes,
// ask for its keys here (so that the commands typed before it count). One
// rule for a series of clicks in quick succession: the first (1) moves the
// box toward the pointer, and every further one zooms in to the box as "e"
// does, so that a double click is one zoom and a triple click two.
void kit_click_at(int x, int y, int clicks_in_series);
[[nodiscard]] bool kit_click_move_waiting();
[[nodiscard]] std::uint8_t kit_click_move();
void kit_click_moves_forget();
// Adds a text chunk to a PNG being written, before its header goes out
// (png.cpp).
void kit_png_put_text(struct png_struct_def* png, struct png_info_def* info, const char* keyword,
                      const char* text);
