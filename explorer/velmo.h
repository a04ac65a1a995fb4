// The explorer's shared state and routines. Every integer passed between
// them is 16-bit signed; the view rectangle is always passed as top_x,
// top_y, bot_x, bot_y (doubles).
#pragma once

#include <array>
#include <cstdint>

#include "gravik.h"
#include "seams.h"

// --- Globals that live for the whole run; each is defined beside its owner --

extern std::int16_t XMAX;                  // last screen column, XResolution - 1
extern std::int16_t YMAX;                  // last screen row, YResolution - 1
extern std::int16_t style_type;            // colouring: 0 escape count, 1 logarithm, 2 sine
inline constexpr std::int16_t pmax = 256;  // the escape count's default iteration limit
// The escape count's iteration limit in use, iteration_limit_min ..
// iteration_limit_max; pmax unless the user chose another (point.cpp).
extern std::int32_t iteration_limit;
inline constexpr std::int32_t iteration_limit_min = 16;
inline constexpr std::int32_t iteration_limit_max = 1 << 24;
inline constexpr std::int16_t d3max = 2;   // grid step of the relief view
extern std::array<std::uint8_t, 768> pal;  // velmo.rgb as read: red, green, blue

// The selection box's save-under: 100 rows of 100 bytes.
inline constexpr int buf2_side = 100;
extern std::array<std::array<std::uint8_t, buf2_side>, buf2_side> buf2;

// The explorer's integer arithmetic is 16-bit, wraps included.
[[nodiscard]] constexpr std::int16_t add16(int a, int b)
{
    return static_cast<std::int16_t>(a + b);
}

// --- Point evaluator (point.cpp) -------------------------------------------

[[nodiscard]] std::int16_t point(std::int16_t col, std::int16_t row, double top_x, double top_y,
                                 double bot_x, double bot_y);
// The colour value of one pixel under the view rectangle and style_type.

// --- Renderers: 1 when the region was drawn, 0 when a key stopped them -----

std::int16_t gen_mand(double top_x, double top_y, double bot_x, double bot_y, std::int16_t min_col,
                      std::int16_t max_col, std::int16_t min_row, std::int16_t max_row,
                      std::int16_t k);
// Row renderer (row_renderer.cpp): samples every |k|-th column and row.

std::int16_t box_gen_mand(double top_x, double top_y, double bot_x, double bot_y,
                          std::int16_t min_col, std::int16_t max_col, std::int16_t min_row,
                          std::int16_t max_row);
// Box renderer (box_renderer.cpp): 6x6 blocks, uniform ones filled at once.

// How a renderer returns its result (renderer_done) is one of the core's
// seams for tests (seams.h).

void clear_screen(std::uint8_t color);
std::int16_t d3_gen_mand(double top_x, double top_y, double bot_x, double bot_y);
// Relief view (relief.cpp).

// --- Selection box (selection_box.cpp) ---------------------------------------

void frame(std::int16_t x, std::int16_t y, std::int16_t scale, std::int16_t color);
void kill_frame(std::int16_t x, std::int16_t y, std::int16_t scale);

// --- Start-up and command loop ------------------------------------------------

// Start-up (startup.cpp): the whole program; returns the exit status.
int velmo_main(std::int16_t argn, char** argv);

// Posters (poster.cpp): `velmo --render PICTURE.png WIDTHxHEIGHT OUT.png`,
// run by start-up instead of the explorer; returns the exit status.
int render_poster(int argc, char** argv);

// "WIDTHxHEIGHT" as posters and videos take it: two plain decimal numbers,
// each read up to a little past 65535 (larger ones stay larger than that).
[[nodiscard]] bool parse_picture_size(const char* text, long& width, long& height);

// The main routine's state that the command loop takes over from start-up.
struct explorer_state {
    double top_x, top_y, bot_x, bot_y;
    std::int16_t b_x, b_y, scale, color;
    std::int16_t small;
};

// Whether the move key ('8' up, '2' down, '4' left, '6' right) may move the
// box 5 pixels: the command loop's guards, which the mouse plays out too
// (selection_box.cpp).
[[nodiscard]] bool box_may_move(const explorer_state& s, std::uint8_t key);
// Moves the box 5 pixels as that key does, guard not asked.
void box_move(explorer_state& s, std::uint8_t key);

// A new picture of the view as the style key draws it (command_loop.cpp):
// the box erased, the sampled preview, the box renderer unless a key is
// waiting, the box back at the top left. For the commands around the loop
// that change what the view is drawn with.
void picture_anew(explorer_state& s);

// Command loop (command_loop.cpp): completes the first picture when the
// preview finished, then runs key commands until "q"; returns exit status 0.
int command_loop(explorer_state& state, std::int16_t preview_done);
