// The explorer's globals, static for the whole run; nothing is allocated.
#include "velmo.h"

std::int16_t XMAX = 0;
std::int16_t YMAX = 0;
std::int16_t style_type = 0;
std::array<std::uint8_t, 768> pal{};
std::array<std::array<std::uint8_t, buf2_side>, buf2_side> buf2{};
