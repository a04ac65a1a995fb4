// Xlib's default handlers end the program with exit(1) from whatever thread
// met the error: here the window thread, while the drawing thread may still
// wait on what exit destroys, so velmo stalled for seconds, ended with
// status 1 and lost its snapshot. A window destroyed under velmo (some
// window managers close windows so) gives BadWindow or BadDrawable; a lost
// connection gives an I/O error. Both now end velmo as a close does: the
// drawing thread reads "q", the snapshot is written, and the window backend
// ends a lost connection with status 1 and one line.
#include <SDL_syswm.h>
#include <X11/Xlib.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>

#include "window_x11.h"

namespace {

std::atomic<x11_loss> loss{x11_loss::none};
void (*on_lost)(x11_loss) = nullptr;
Window watched = 0;

// Records the worse loss and tells of it once.
void lose(x11_loss what)
{
    x11_loss was = loss.load();
    while (was < what && !loss.compare_exchange_weak(was, what)) {
    }
    if (was < what && on_lost != nullptr)
        on_lost(what);
}

int on_error(Display*, XErrorEvent* error)
{
    // Once the window is gone, every call SDL still makes on it fails the
    // same way: ignored. Any other error is taken for a display that failed.
    const bool about_the_window = error->error_code == BadWindow ||
                                  error->error_code == BadDrawable || error->resourceid == watched;
    lose(about_the_window ? x11_loss::window : x11_loss::connection);
    return 0;
}

[[noreturn]] int on_io_error(Display*)
{
    lose(x11_loss::connection);
    // Xlib exits when this returns: the window thread waits here for the
    // drawing thread to end velmo.
    for (;;)
        std::this_thread::sleep_for(std::chrono::hours(1));
}

}  // namespace

void x11_watch_window(SDL_Window* window, void (*lost)(x11_loss))
{
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11)
        return;
    on_lost = lost;
    watched = info.info.x11.window;
    loss.store(x11_loss::none);
    XSetErrorHandler(on_error);
    XSetIOErrorHandler(on_io_error);
    // DestroyNotify comes as a system event: it tells of the loss even when
    // nothing is drawn and no call fails.
    SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
}

void x11_look_at(const SDL_Event& event)
{
    if (event.type != SDL_SYSWMEVENT || event.syswm.msg == nullptr ||
        event.syswm.msg->subsystem != SDL_SYSWM_X11 || watched == 0)
        return;
    const XEvent& x = event.syswm.msg->msg.x11.event;
    if (x.type == DestroyNotify && x.xdestroywindow.window == watched)
        lose(x11_loss::window);
}

x11_loss x11_lost() { return loss.load(); }
