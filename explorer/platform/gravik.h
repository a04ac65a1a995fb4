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

#include <cstdint>

// The largest mode, 0x107: no screen is wider or taller, so buffers of a row
// or a column of any screen are this long.
inline constexpr int grv_max_width = 1280;
inline constexpr int grv_max_height = 1024;

// Width and height of the current mode in pixels, set by a successful
// grv_init. Read by start-up (XMAX, YMAX) and by the relief view.
extern std::uint16_t XResolution;
extern std::uint16_t YResolution;

// --- Modes and colour registers -------------------------------------------

[[nodiscard]] std::int16_t grv_init(std::int16_t vesa_mode);
// Called once by start-up. Sets one of the modes 0x100 (640x400),
// 0x101 (640x480), 0x103 (800x600), 0x105 (1024x768), 0x107 (1280x1024):
// clears the screen to colour 0, sets XResolution and YResolution, and opens
// the backend chosen by VELMO_VIDEO and the key source chosen by VELMO_KEYS.
// Returns 0 on success; anything else is a failure, explained by the kit in
// one line on standard error.

void grv_set_svga_mode(std::int16_t mode);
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

// How the kit may use several threads, which it does not own. Whatever owns
// them says how many draw, the calling thread included, and how to wake
// those asleep. The kit then only files each shaded triangle, to be drawn
// by whichever threads call grv_help_draw, and calls wake whenever it hands
// some over; the screen is the same as drawn on one thread, and whatever
// reads or changes it waits for them. 1 (the default, and without wake)
// draws every triangle at once. Called on the drawing thread; triangles
// waiting are drawn first.
void grv_draw_threads(int threads, void (*wake)());
// Any thread: draws some of the triangles handed over, looking first at
// the band `first`; false when there was nothing it could take.
bool grv_help_draw(int first);
// Counted up whenever triangles are handed over: a thread that found
// nothing to take waits for this to change (or for wake).
[[nodiscard]] std::uint32_t grv_draw_handed();

// --- Keyboard ---------------------------------------------------------------

[[nodiscard]] bool kbd_key_waiting();
// The renderers' poll: true when a key is waiting, without taking it. In a
// window this is also where the screen is handed over to be presented while
// drawing (the window shows it from a thread of its own).

[[nodiscard]] std::uint8_t kbd_read_key();
// The command loop's blocking read of one key, one byte, without echo. The
// screen is handed over to be presented before it waits.

// --- What the explorer shows: its view, for pictures and read-outs --------

// One view as a picture carries it: the resolution number and the colouring
// style start-up and the command loop use, and the view rectangle.
struct grv_view {
    std::int16_t mode;
    std::int16_t style;
    double top_x, top_y, bot_x, bot_y;
};

// The explorer's own state, which the kit only ever reads, on the drawing
// thread: between commands and while a renderer polls. The pointers stay
// valid from the watch until it is withdrawn.
struct grv_explorer_watch {
    std::int16_t mode;
    const std::int16_t* style;
    const double *top_x, *top_y, *bot_x, *bot_y;
    const std::int16_t *b_x, *b_y, *scale, *color;
};

void grv_watch_explorer(const grv_explorer_watch* watch);
// Called by start-up once the mode is set, and with nullptr before it
// returns; grv_init forgets any earlier watch. While it holds, every PNG of
// the screen carries the view, the window's title shows where the view is,
// and a click in the window moves the box toward the pointer.

[[nodiscard]] bool grv_read_picture(const char* path, grv_view& view, std::uint8_t (&palette)[768],
                                    bool palette_needed);
// Called by start-up for its picture argument and by the poster before
// anything else: reads the view and the PLTE (red, green, blue; missing
// entries 0) of a PNG that velmo wrote; a picture without a PLTE is refused
// when the palette is needed (a poster is drawn in it). False after one
// line on standard error naming the file and what is wrong with it.

// Posters: a picture of any size, written row after row as it is rendered,
// so that memory stays flat. Called only by the poster renderer, in this
// order: open, every row from the top, then finish, or abandon on the way
// out after a failure. The file appears under its name only when finished.
[[nodiscard]] bool grv_poster_open(const char* path, std::uint32_t width, std::uint32_t height,
                                   const std::uint8_t (&palette)[768], const grv_view& view);
// False after one line on standard error.
[[nodiscard]] bool grv_poster_row(const std::uint8_t* pixels);
// One row of width colour indices. False after one line on standard error
// (a full disk); the poster is then abandoned.
[[nodiscard]] bool grv_poster_finish();
// Ends the PNG and puts the file in place. False after one line on standard
// error; nothing is left behind.
void grv_poster_abandon();
// Removes the unfinished file; harmless when none is open.
