// Checks of what the command loop promises between two commands, active in
// debug builds (NDEBUG not defined) and wherever VELMO_CHECKS is defined:
// the fuzz targets and the soak run rely on them. A broken promise is named
// on standard error and the program aborts, so the fuzzer keeps the input.
#pragma once

#include "velmo.h"

#if !defined(NDEBUG) || defined(VELMO_CHECKS)
#define VELMO_CHECKS_ON 1
// Called before every blocking read of the loop: the box's side is even and
// 10..98, the selected region lies on the screen and style_type is 0..2;
// then the screen check, where one is installed.
void check_loop_invariants(const explorer_state& s);
// The check of the screen and of the kit's calls, which needs the kit's
// inspection: the box is drawn on the screen in its colour, and a command
// that only moved, resized or ignored left the picture under the box as it
// was (so exactly one box is on the screen and buf2 holds what lies under
// it). Installed by the test programs and fuzz targets, which link the
// inspection kit (tests/support/loop_screen_check.cpp); velmo has none.
extern void (*loop_screen_check)(const explorer_state& s);
// Names the broken promise and the loop's state on standard error, and
// aborts.
[[noreturn]] void loop_invariant_broken(const char* what, const explorer_state& s);
#else
inline void check_loop_invariants(const explorer_state&) {}
#endif
