// Turns the command loop's invariant checks on before main, whatever the
// build type (seams.h).
#include "seams.h"

namespace {

[[maybe_unused]] const bool turned_on = (loop_checks_on = true, true);

}  // namespace
