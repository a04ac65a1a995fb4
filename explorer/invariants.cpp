// The command loop's invariants on its own state; the check of the screen
// and the kit's calls is installed from outside the core (seams.h).
#include "invariants.h"

#include <cstdio>
#include <cstdlib>

void loop_invariant_broken(const char* what, const explorer_state& s)
{
    std::fprintf(stderr,
                 "velmo: loop invariant broken: %s (b_x %d, b_y %d, scale %d, color %d, "
                 "style_type %d)\n",
                 what, s.b_x, s.b_y, s.scale, s.color, style_type);
    std::abort();
}

void check_loop_invariants(const explorer_state& s)
{
    if (!loop_checks_on)
        return;
    if (s.scale < 10 || s.scale > 98 || s.scale % 2 != 0)
        loop_invariant_broken("scale", s);
    if (s.b_x < 0 || s.b_y < 0 || s.b_x + s.scale > XMAX || s.b_y + s.scale > YMAX) {
        loop_invariant_broken("selected region off the screen", s);
    }
    if (style_type < 0 || style_type > 2)
        loop_invariant_broken("style_type", s);
    if (loop_screen_check != nullptr)
        loop_screen_check(s);
}
