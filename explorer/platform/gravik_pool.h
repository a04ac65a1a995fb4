// The kit's hooks for a pool of threads that the explorer owns: the pool
// lends its threads to draw what the kit hands over, and the relief and the
// box renderer file their drawing from them. Only the pool and those two
// renderers include this; the rest of the contract is gravik.h.
#pragma once

#include <atomic>
#include <cstdint>

#include "gravik.h"

// A word that threads share, on a cache line of its own: a word some
// threads keep reading must not sit beside one another keeps writing (its
// writes would then wait for every reader's copy). The pool's and the
// kit's shared words are these.
template <typename T>
struct alignas(64) grv_own_line : std::atomic<T> {
    using std::atomic<T>::atomic;
};
static_assert(sizeof(grv_own_line<std::uint64_t>) == 64);

// One turn of a loop that waits for another thread: the processor's hint
// that this is a spin, so that it yields to its sibling and saves power.
inline void grv_relax()
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#elif defined(__aarch64__)
    asm volatile("yield");
#endif
}

// How the kit may use several threads, which it does not own. Whatever owns
// them says how many draw, the calling thread included, and how to wake
// those asleep. The kit then only files each shaded triangle, to be drawn
// by whichever threads call grv_help_draw, and calls wake whenever it hands
// some over; the screen is the same as drawn on one thread, and whatever
// reads or changes it waits for them. 1 (the default, and without wake)
// draws every triangle at once. Called on the drawing thread; triangles
// waiting are drawn first.
void grv_draw_threads(int threads, void (*wake)());
// Any thread: draws some of the triangles handed over, looking first at
// the band `first`; false when there was nothing it could take.
bool grv_help_draw(int first);
// Drawing filed from several threads at once, in numbered groups drawn in
// the groups' order: the screen is the same as when every group's calls are
// made one after another, group after group. A thread opens a group, and
// its drawing calls go into that group, neither drawn nor counted, until it
// closes it (it makes no other kit call meanwhile); the drawing thread then
// hands the groups over in order, and only then are their calls counted and
// drawn. A group holds either grv_shaded_triangle calls, drawn by the
// helpers, or grv_set_color, grv_move_to, grv_rect_fill, grv_h_line,
// grv_v_line and grv_raster_line calls, drawn on the drawing thread as the
// group is handed over; their rows must lie within grv_group_rows rows from
// the first row the group writes, and their fills use the colour and corner the group
// set itself. A group that breaks one of these rules, or holds triangles and
// fills both, ends the program. Once a group is handed over, the current
// colour and position are the last it set. A group never handed over is
// dropped. Groups are numbered from 0 after each grv_groups_start.
inline constexpr int grv_group_most = 2 * grv_max_width;  // triangles a group holds
inline constexpr int grv_group_rows = 8;  // rows a group's fills and row writes reach
// Groups kept at once. With helpers, a batch of groups waits until two
// thirds of the places that may wait are filled, places run short or
// something must see the screen, and is then drawn from its last triangle
// to its first, so that what later triangles cover is never drawn: the more
// places, the more of a relief one batch holds (here some 116 of its 511
// grid rows), the more pages are touched once. The web page,
// which has no helpers, draws every group at once.
#if defined(VELMO_WEB) && VELMO_WEB
inline constexpr int grv_group_slots = 128;
#else
inline constexpr int grv_group_slots = 256;
#endif
// Group g may be opened once group g - grv_groups_ahead has been handed
// over (grv_group_draw); groups before it are then free. A group of fills
// and row writes, once group g - grv_group_canvases has been handed over
// or passed, or was never opened: their canvases are fewer.
inline constexpr int grv_groups_ahead = 80;
inline constexpr int grv_group_canvases = 48;
static_assert(grv_group_canvases <= grv_groups_ahead);
// The drawing thread: group numbering starts afresh; whatever waits is
// drawn first.
void grv_groups_start();
// Any thread: this thread's drawing goes into `group` until
// grv_group_close. A triangle past grv_group_most ends the program.
void grv_group_open(int group);
void grv_group_close();
// The drawing thread: group `group` (0, 1, 2, ... in turn) is counted and
// drawn, after everything before it.
void grv_group_draw(int group);
// The drawing thread: group `group` takes its turn as grv_group_draw's,
// but nothing of it is drawn or counted (the caller draws otherwise what
// it should have). Its thread must have closed it.
void grv_group_pass(int group);
// Counted up whenever triangles are handed over: a thread that found
// nothing to take waits for this to change (or for wake).
[[nodiscard]] std::uint32_t grv_draw_handed();
