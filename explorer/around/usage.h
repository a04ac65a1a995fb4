// velmo's --help and --version.
#pragma once

#include <cstdint>

// When the first argument is --help or --version, writes the text to
// standard output and returns true; start-up then ends with status 0
// before the display is touched. Any other argument is left to start-up.
[[nodiscard]] bool velmo_info_option(std::int16_t argn, char** argv);
