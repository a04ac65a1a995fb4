// Checks of what the command loop promises between two commands, active in
// debug builds (NDEBUG not defined) and wherever VELMO_CHECKS is defined:
// the fuzz targets and the soak run rely on them. A broken promise is named
// on standard error and the program aborts, so the fuzzer keeps the input.
#pragma once

#include "velmo.h"

#if !defined(NDEBUG) || defined(VELMO_CHECKS)
#define VELMO_CHECKS_ON 1
// Called before every blocking read of the loop: the box's side is even and
// 10..98, the selected region lies on the screen, style_type is 0..2, the
// box is drawn on the screen in its colour, and a command that only moved,
// resized or ignored left the picture under the box as it was (so exactly
// one box is on the screen and buf2 holds what lies under it).
void check_loop_invariants(const explorer_state& s);
#else
inline void check_loop_invariants(const explorer_state&) {}
#endif
