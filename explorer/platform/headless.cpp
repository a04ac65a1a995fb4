// The headless backend, which needs no device: it shows nothing, and its
// keyboard is standard input. Its poll, quit and byte_waiting are left
// empty, so that a renderer's poll costs a test of a null pointer.
#include <cstdio>

#include "kit.h"

namespace {

bool headless_open() { return true; }
void headless_nothing() {}

std::uint8_t standard_input_read()
{
    const int c = std::getc(stdin);
    return c == EOF ? kit_end_of_keys : static_cast<std::uint8_t>(c);
}

}  // namespace

const kit_backend headless_backend{.open = headless_open,
                                   .close = headless_nothing,
                                   .poll = nullptr,
                                   .present = headless_nothing,
                                   .key_taken = headless_nothing,
                                   .quit_requested = nullptr,
                                   .byte_waiting = nullptr,
                                   .read_byte = standard_input_read};
