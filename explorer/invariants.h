// Checks of what the command loop promises between two commands, compiled
// into every build and run where loop_checks_on says (seams.h): in debug
// builds (NDEBUG not defined), and in the test programs that turn them on;
// the fuzz targets and the soak run rely on them. A broken promise is named
// on standard error and the program aborts, so the fuzzer keeps the input.
#pragma once

#include "velmo.h"

// The checks are in the core; tests that need them may test for this.
#define VELMO_CHECKS_ON 1
// Called before every blocking read of the loop: when loop_checks_on, the
// box's side is even and 10..98, the selected region lies on the screen and
// style_type is 0..2; then the screen check (seams.h), where one is
// installed.
void check_loop_invariants(const explorer_state& s);
// Names the broken promise and the loop's state on standard error, and
// aborts.
[[noreturn]] void loop_invariant_broken(const char* what, const explorer_state& s);
