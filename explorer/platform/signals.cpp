// SIGINT, SIGTERM and SIGHUP ask the program to end as "q" does, in a window
// and headless alike: the handler only notes the request, the renderer's next
// poll finds a key waiting, the next read gives "q", and the snapshot is
// written on the way out. A second signal ends the program at once. A
// program without a screen (a poster) is asked the same way, and looks at
// the request between its steps; there a second signal asks again, so that
// the program still removes what it leaves unfinished.
//
// A headless read may already wait in the kernel when the signal comes; the
// handler is installed without SA_RESTART, so that read ends. A read that
// starts just after its check of the request would still wait, so the
// handler also points the descriptor the keys come from at /dev/null, where
// every read ends at once. The kernel may hand the signal to any thread (a
// worker of the pool, the window's); only on the drawing thread does it end
// the wait, so another thread passes the first one on to it.
#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <csignal>

#include "kit.h"

namespace {

std::atomic<int> requested{0};
std::atomic<bool> second_ends{true};  // a second signal ends the program at once
std::atomic<int> passed_on{0};        // the first signal, sent on to the drawing thread
std::atomic<int> key_descriptor{-1};
std::atomic<int> null_descriptor{-1};
static_assert(std::atomic<int>::is_always_lock_free, "read in a signal handler");
pthread_t drawing_thread;  // set before the handlers are installed

constexpr int caught[] = {SIGINT, SIGTERM, SIGHUP};
struct sigaction previous[std::size(caught)]{};
bool installed = false;

extern "C" void on_end_signal(int number)
{
    const bool on_drawing_thread = pthread_equal(pthread_self(), drawing_thread) != 0;
    if (on_drawing_thread && passed_on.exchange(0) != 0)
        return;  // the first signal again; arriving here ended the wait
    if (requested.exchange(1) != 0) {
        if (!second_ends.load())
            return;
        std::signal(number, SIG_DFL);
        std::raise(number);  // delivered as this handler returns
        return;
    }
    const int keys = key_descriptor.load();
    const int null = null_descriptor.load();
    if (keys >= 0 && null >= 0)
        ::dup2(null, keys);
    if (!on_drawing_thread) {
        passed_on.store(1);
        pthread_kill(drawing_thread, number);
    }
}

}  // namespace

void signals_catch(bool second_ends_at_once)
{
    second_ends.store(second_ends_at_once);
    requested.store(0);
    passed_on.store(0);
    drawing_thread = pthread_self();
    if (null_descriptor.load() < 0)
        null_descriptor.store(::open("/dev/null", O_RDONLY | O_CLOEXEC));
    if (installed)
        return;
    struct sigaction action {};
    action.sa_handler = on_end_signal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;  // no SA_RESTART: a waiting read ends
    for (std::size_t i = 0; i < std::size(caught); ++i) {
        sigaction(caught[i], nullptr, &previous[i]);
        // A signal that the program was started to ignore (a background
        // job's SIGINT, nohup's SIGHUP) stays ignored.
        if (previous[i].sa_handler != SIG_IGN)
            sigaction(caught[i], &action, nullptr);
    }
    installed = true;
}

void signals_release()
{
    if (installed) {
        for (std::size_t i = 0; i < std::size(caught); ++i)
            sigaction(caught[i], &previous[i], nullptr);
        installed = false;
    }
    key_descriptor.store(-1);
    requested.store(0);
}

bool signals_end_requested() { return requested.load(std::memory_order_relaxed) != 0; }

void grv_catch_end_signals() { signals_catch(false); }

bool grv_end_requested() { return signals_end_requested(); }

void signals_key_descriptor(int fd) { key_descriptor.store(fd); }
