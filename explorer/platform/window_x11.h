// The window's X11 side (window_x11.cpp): a window destroyed under velmo and
// a lost X connection, which Xlib would otherwise end the program for from
// the window thread. Only the window backend includes this.
#pragma once

#include <SDL.h>

// The window's fate as Xlib saw it; set from the window thread, read on
// the drawing thread.
enum class x11_loss { none, window, connection };

// On the X11 driver: from now on an X error about the window (it was
// destroyed) or a lost connection calls `lost` once on the window thread
// instead of ending the program. After a lost connection the window thread
// never returns from Xlib: `lost` must let the drawing thread end velmo.
// Does nothing on another driver.
void x11_watch_window(SDL_Window* window, void (*lost)(x11_loss));

// A system event that says the window was destroyed counts as its loss.
void x11_look_at(const SDL_Event& event);

// What was lost, if anything.
[[nodiscard]] x11_loss x11_lost();
