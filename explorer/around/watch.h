// The explorer's side of the kit's watch: the callbacks that tell the kit
// the view text of its pictures, the title read-out and the mouse's moves,
// answered from the state the command loop keeps.
#pragma once

#include <cstdint>

#include "velmo.h"

// From now on the kit is shown `state` (which must outlive the watch) on a
// screen of resolution number `mode`.
void watch_explorer(const explorer_state& state, std::int16_t mode);
// The kit is shown nothing any more.
void unwatch_explorer();
