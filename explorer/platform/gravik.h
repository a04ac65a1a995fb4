// The whole contract between the explorer and the machine: the 256-colour
// drawing kit and the keyboard. The explorer's core includes this header and
// nothing else of the platform.
//
// The kit draws into one static 8-bit screen of the mode's size; a backend
// (a real window, or nothing at all when headless) only uploads the colour
// registers, presents that screen and collects keys.
//
// Coordinates are 16-bit, (0, 0) is the top left pixel; lines, spans and
// rectangles include both end points and take them in either order; colours
// are the low 8 bits of their argument. Every pixel that would fall outside
// the screen is discarded, so no argument can reach memory beyond it.
#pragma once

#include <cstddef>
#include <cstdint>

// The largest mode, 0x107: no screen is wider or taller, so buffers of a row
// or a column of any screen are this long.
inline constexpr int grv_max_width = 1280;
inline constexpr int grv_max_height = 1024;

// Width and height of the current mode in pixels, set by a successful
// grv_init. Read by start-up (XMAX, YMAX) and by the relief view.
extern std::uint16_t XResolution;
extern std::uint16_t YResolution;

// One line on standard error, prefixed with the program's name: how the kit
// and the explorer alike report what went wrong.
void grv_message(const char* format, ...) __attribute__((format(printf, 1, 2)));

// For a program that runs without grv_init (a poster written row by row):
// from now on SIGINT, SIGTERM and SIGHUP only ask it to stop, as they ask
// the explorer for "q", and grv_end_requested() says whether one came; the
// program looks between its steps. A second signal asks again rather than
// ending the program at once, so that it still removes what it leaves
// unfinished. A signal the program was started to ignore stays ignored.
void grv_catch_end_signals();
[[nodiscard]] bool grv_end_requested();

// --- Modes and colour registers -------------------------------------------

[[nodiscard]] std::int16_t grv_init(std::int16_t vesa_mode);
// Called once by start-up. Sets one of the modes 0x100 (640x400),
// 0x101 (640x480), 0x103 (800x600), 0x105 (1024x768), 0x107 (1280x1024):
// clears the screen to colour 0, sets XResolution and YResolution, and opens
// the backend chosen by VELMO_VIDEO and the key source chosen by VELMO_KEYS.
// Returns 0 on success; anything else is a failure, explained by the kit in
// one line on standard error.

void grv_set_svga_mode(std::int16_t mode);
// Whether the screen is shown to someone: a window or the web page's canvas
// (false on the headless screen).
[[nodiscard]] bool grv_screen_shown();
// Called with 3 (80x25 text) on quit and before start-up's missing-palette
// report: closes the window and writes the VELMO_SNAPSHOT picture. A snapshot
// that cannot be written is reported on standard error and ends the program
// with status 1.

void grv_write_color_register(std::int16_t index, std::int16_t red, std::int16_t green,
                              std::int16_t blue);
// Called by start-up for each register 0..255 with three 6-bit intensities.
// Every pixel of that index shows the new colour at once.

// --- Drawing ----------------------------------------------------------------

void grv_set_color(std::int16_t color);
// The low 8 bits become the current colour of lines and rectangles.

void grv_move_to(std::int16_t x, std::int16_t y);
// Sets the current position for grv_rect_fill; draws nothing.

void grv_rect_fill(std::int16_t x, std::int16_t y);
// Fills the rectangle between the current position and (x, y), both corners
// included, with the current colour. The box renderer's uniform blocks.

void grv_h_line(std::int16_t row, std::int16_t x0, std::int16_t x1);
// Row `row`, columns x0..x1, in the current colour.

void grv_v_line(std::int16_t column, std::int16_t y0, std::int16_t y1);
// Column `column`, rows y0..y1, in the current colour.

void grv_raster_line(std::int16_t x0, std::int16_t x1, std::int16_t y, const std::uint8_t* pixels);
// Writes pixels[0 .. |x1 - x0|] onto row y from the smaller of x0, x1 to the
// larger, left to right. The row renderer's rows and the selection box's
// restore. Uses neither the current colour nor the current position.

void grv_get_raster_line(std::int16_t x0, std::int16_t x1, std::int16_t y, std::uint8_t* pixels);
// Reads row y from the smaller of x0, x1 to the larger into pixels[0 ..];
// bytes for columns off the screen are left as they were. The selection box's
// save-under.

void grv_shaded_triangle(std::int16_t x0, std::int16_t y0, std::int16_t c0, std::int16_t x1,
                         std::int16_t y1, std::int16_t c1, std::int16_t x2, std::int16_t y2,
                         std::int16_t c2);
// Gouraud-shaded triangle with corners (x, y) in colour c: every row from the
// smallest to the largest corner row gets one span between the two edges,
// both ends included, colours interpolated along the edges and then across
// the span. Corners in any order and winding; degenerate triangles are drawn.
// May change the current colour. The relief view's cells.

// --- Keyboard ---------------------------------------------------------------

[[nodiscard]] bool kbd_key_waiting();
// The renderers' poll: true when a key is waiting, without taking it. In a
// window this is also where the screen is handed over to be presented while
// drawing (the window shows it from a thread of its own).

[[nodiscard]] std::uint8_t kbd_read_key();
// The command loop's blocking read of one key, one byte, without echo. The
// screen is handed over to be presented before it waits.

// --- Time -------------------------------------------------------------------

[[nodiscard]] double grv_seconds();
// Seconds of a steady clock where the screen is shown as time passes (a
// window, the page); always 0 on the headless screen, where no time passes.

// --- The watch: what the kit is shown of the explorer ----------------------

// Callbacks the explorer fills, which the kit calls on the drawing thread
// (between commands and while a renderer polls) for what it shows of the
// explorer; the kit only asks, so what the explorer knows stays with it.
struct grv_explorer_watch {
    // Every PNG of the screen carries one text chunk of this keyword, whose
    // text view_text writes (NUL-terminated, at most size bytes).
    const char* chunk_keyword;
    void (*view_text)(char* text, std::size_t size);
    // The read-out of where the view is: a window's title, the page's line,
    // for a screen of width x height.
    void (*title_text)(int width, int height, char* text, std::size_t size);
    // The move keys that bring the selection box toward screen pixel (x, y),
    // none that the command loop would refuse; at most `capacity` of them
    // into `keys`. Returns how many.
    int (*moves_toward)(int x, int y, std::uint8_t* keys, int capacity);
    // Where the selection box's outline is drawn and in which colour, so
    // that a backend that shrinks the screen can keep it visible.
    void (*box)(int& x, int& y, int& scale, int& color);
    // Colours that move by themselves (cycling). Where time passes (a
    // window, the page) `colours_tick` is asked while a key is awaited and
    // at the renderers' polls, once its time has come; it may write colour
    // registers and returns the seconds until it wants asking again, or a
    // negative number for not before the next key. Where no time passes
    // (the headless screen) `key_read` is called instead, once for every
    // key read, so that a key script always gives the same colours.
    double (*colours_tick)();
    void (*key_read)();
    // A palette file handed to the running explorer (the web page's
    // loader), of any format it reads: shown at once in place of the
    // current one. False, with the one line that tells why in `why`, when
    // it cannot be read.
    bool (*palette_file)(const char* path, char* why, std::size_t size);
    // The view as a web address carries it: short, URL-safe, exact, so
    // that the page's address opens the very picture shown.
    void (*address_text)(char* text, std::size_t size);
};

void grv_watch_explorer(const grv_explorer_watch* watch);
// Called by start-up once the mode is set, and with nullptr before it
// returns; grv_init forgets any earlier watch. While it holds, every PNG of
// the screen carries the view text, the window's title shows the title text,
// and a click in the window types the moves toward the pointer.
