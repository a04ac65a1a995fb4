// The mouse: a click in the window or on the page types the move keys that
// bring the selection box toward the pointer.
#pragma once

#include <cstdint>

#include "velmo.h"

// The move keys ("6" or "4", then "2" or "8") that bring the centre of the
// box's region nearest to pixel (x, y), each 5 pixels, as far as the
// command loop's guards (box_may_move) allow; at most `capacity` of them
// into `keys`. Returns how many.
[[nodiscard]] int moves_toward(const explorer_state& s, int x, int y, std::uint8_t* keys,
                               int capacity);
