// Deep mode: views past the threshold of double precision held as a deep
// view (deep_view.h) and drawn by the deep evaluator. Views that doubles
// resolve stay the explorer's double views, held, computed and drawn as
// without deep mode. This header is free of MPFR, so the core includes it in
// every build; a build without MPFR has no deep mode (deep_absent.cpp).
#pragma once

#include <cstddef>
#include <cstdint>

#include "velmo.h"

// Views past the threshold become deep views (--deep, the key Z, or a
// picture that holds a deep view).
extern bool deep_mode;
// The view in use is the deep view: its corners in explorer_state are only
// the doubles nearest them, and the batch evaluator hands every pixel to
// the deep evaluator.
extern bool deep_view_drawn;

[[nodiscard]] bool deep_mode_built();
// False in a build without MPFR.

[[nodiscard]] int take_deep_option(int argc, char** argv);
// Removes every "--deep" from argv (the arguments after it move up) and
// turns deep mode on; returns the new argc. In a build without deep mode a
// "--deep" ends nothing here: deep_option_refused says so.
[[nodiscard]] bool deep_option_refused();
// True, after one line on standard error, when "--deep" was given to a
// build without deep mode.

void deep_start(explorer_state& s);
// Once the screen's size is known: a deep view read from a picture becomes
// the view (or its double corners, when doubles resolve it on this screen).

void deep_picture_replaced();
// A start place (--at, --view) names the view: a picture's deep view read
// before is not the start view.

void deep_after_zoom_in(const explorer_state& before, explorer_state& s);
// After the double zoom made s from before: in deep mode a new view past
// the threshold is made instead on the deep view of before's corners, and a
// deep view is zoomed as a deep view. A zoom below the deepest view drawn
// keeps the view.
[[nodiscard]] bool deep_zoom_out_taken(explorer_state& s);
// True when the view is deep: zoomed out as a deep view, back to double
// corners once doubles resolve it.

[[nodiscard]] bool deep_mode_switch(explorer_state& s);
// The key Z: deep mode on or off (off, a deep view gives way to its double
// corners); true when the picture is to be drawn anew. The key is ignored
// (false) in a build without deep mode, and on the headless screen unless
// the session began in deep mode (--deep, or a picture's deep view).

// The history's copies of deep views: one slot for each place of its ring
// and one for the start view. Each is exact, the centre with its precision,
// so that a deep view gone back to is the very one that was shown. No-ops
// in a build without deep mode, where no view is deep.
inline constexpr int deep_history_slots = 201;
void deep_history_keep(int slot);
// The held deep view copied into the slot.
[[nodiscard]] bool deep_history_same(int slot);
// True when the held view is the slot's, bit for bit.
void deep_history_show(int slot, explorer_state& s);
// The slot's view becomes the held view, drawn as the deep view (deep mode
// on), and s's corners the doubles nearest it.

// The batch evaluator's calls while deep_view_drawn (point_batch.h's, with
// the same meanings).
void deep_batch(const std::int16_t* cols, const std::int16_t* rows, int count,
                std::int16_t* results);
void deep_rows(std::int16_t first_col, std::int16_t col_step, int count, std::int16_t first_row,
               std::int16_t row_step, int rows, std::int16_t* results);
void deep_poster_row(int first_col, int count, int row, int x_max, int y_max,
                     std::int16_t* results);
[[nodiscard]] bool deep_poster_start(int x_max, int y_max);
[[nodiscard]] double deep_held_width();
// The held deep view's width, the double nearest it (what --iterations
// auto reads of a deep view: its corners are only the doubles nearest).
// A poster of the deep view read from its picture, x_max and y_max its last
// column and row: false, changing nothing, when its pixels are finer than
// the deep evaluator draws.
