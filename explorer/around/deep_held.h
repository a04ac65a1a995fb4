// The one deep view of the program, shared by the deep mode's files: the
// explorer's view past the threshold, or the view of the picture a poster
// is drawn from.
#pragma once

#include <cstdint>

#include "deep_view.h"

[[nodiscard]] deep_view& deep_held();
// Initialised on first use; lives for the whole run.
[[nodiscard]] deep_view& deep_being_read();
// The view a chunk's lines are read into, made the held view once whole.

void deep_held_changed();
// Called after every change of the held view: the reference is made anew
// before the next pixel is drawn.

// Widths and heights below 2^deep_floor_exponent are not held: every view
// held is drawable on every screen (its pixel spacing above the evaluator's
// 2^-1015 on 1280 columns).
inline constexpr std::int64_t deep_floor_exponent = -1004;

[[nodiscard]] bool deep_view_above_floor(const deep_view& v);
