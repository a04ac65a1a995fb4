// Where a run starts and how it zooms, from the options before the mode:
//   --at RE IM WIDTH     centred on RE + IM i, WIDTH wide; the height
//                        follows the screen's proportions
//   --view LINK          the view of a web page's address (its view= part)
//   --keep-proportions   zooms in keep the view's proportions
#pragma once

#include <cstdint>

#include "velmo.h"

// Takes these options off the front of the arguments, in any order
// (argv[0] moved up, argn lowered), so that the mode and a picture follow
// as without them. False after one line on standard error for a value that
// is missing or is no number a view can have; nothing may be shown then.
// The first call of a run forgets the options of any run before; a later
// one (after other options were taken) goes on from the first's.
[[nodiscard]] bool take_start_options(std::int16_t& argn, char**& argv, bool first = true);

// Once the mode is known, before the screen is set: the place of --at or
// --view becomes the start view (a picture's view too, whose style stays;
// --view brings its own). False after one line on standard error when
// --at's place is finer than doubles resolve on that screen.
[[nodiscard]] bool at_start(std::int16_t mode, explorer_state& state);

// The limit --view's link carries (256 for a link without one) into
// limit; false, leaving it, when no link named the start view.
[[nodiscard]] bool start_link_limit(std::int32_t& limit);
