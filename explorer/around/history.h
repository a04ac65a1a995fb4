// Going back and forward through the views shown, as a browser does through
// its pages, and home to the view the run started on. The keys u, U and h.
#pragma once

#include <cstdint>

#include "velmo.h"

// One view as the history keeps it: all that its picture is drawn from, so
// that going back draws the very picture that was shown. A field added to
// what a view is drawn with joins here, and in history.cpp's view_of,
// show_view and same_view.
struct history_view {
    double top_x, top_y, bot_x, bot_y;
    std::int16_t style;
    std::int32_t limit;  // the escape count's iteration limit
    // The deep view was shown: its centre, width and height are kept by
    // deep mode in the slot of the same number as this view's place in the
    // ring (deep_mode.h), and the corners are only the doubles nearest it.
    bool deep;
};

// How many views are kept, the one shown among them; past it the oldest go.
inline constexpr int history_capacity = 200;

// The view the run starts on, drawn already: the only view kept, and the
// one h goes to. The command loop's opening calls it.
void history_start(const explorer_state& s);

// Called before every key is read: a view other than the one the history
// shows (a zoom, a style) becomes the newest, after the one shown; views
// gone forward of it are dropped. The same view again is no new step.
void history_note(const explorer_state& s);

// The key u: the view before the one shown, drawn as a zoom draws a new
// picture and with the box put back as after a zoom. The key U: the view
// after it, alike. At the oldest or newest view the key is ignored.
void history_back(explorer_state& s);
void history_forward(explorer_state& s);

// The key h: the start view, drawn alike; a step of the history as a zoom is.
// Its limit is the one it was drawn at, or under "auto" the rule's with the
// keys' doublings, as for any new view.
void history_home(explorer_state& s);

// For tests: how many views are kept, and which of them is shown (0 the
// oldest).
[[nodiscard]] int history_count();
[[nodiscard]] int history_position();
