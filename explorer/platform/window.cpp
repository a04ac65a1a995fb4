// The SDL2 window (in progress): until it lands, the window cannot be opened.
#include "kit.h"

bool window_open()
{
    kit_message("no window can be opened yet; run with VELMO_VIDEO=headless");
    return false;
}
void window_close() {}
bool window_is_open() { return false; }
void window_poll_tick() {}
void window_present() {}
std::uint8_t window_wait_byte() { return 'q'; }
bool window_byte_waiting() { return false; }
bool window_quit_requested() { return false; }
