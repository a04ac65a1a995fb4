// Evaluation ahead of the drawing. A renderer names the units it will draw
// (rows, bands, grid rows), in the order it draws them, and a function that
// evaluates one unit into the renderer's own store. Worker threads take the
// units in that order while the drawing thread draws; the drawing thread
// waits only for the unit it draws next, and evaluates the next free unit
// itself rather than sit idle. The drawing, its kit calls and its polls stay
// on the drawing thread, in their order. The threads in use are also the
// kit's for its shaded triangles (grv_draw_threads).
//
// One job at a time, started and stopped by the drawing thread. A stopped
// job's units that nobody took are never evaluated; a unit being evaluated
// is finished, so a stop waits for at most one unit per thread.
#pragma once

// At most this many units past the one being drawn are taken: a renderer's
// store holds ahead_window + 1 units at least (the one drawn, the one
// before it, and those ahead).
inline constexpr int ahead_window = 64;
// A unit may wait for a unit at most this far before it (ahead_need); the
// renderer's stores of such units hold at least this many.
inline constexpr int ahead_reach = 1024;
// Units in one job.
inline constexpr int ahead_most_units = (1 << 22) - 1;

// The threads used beyond this are never more than the process may run on.
inline constexpr int max_threads = 256;

// The cores this process may run on (its affinity mask), at most
// max_threads; 1 in a build without the pool.
[[nodiscard]] int threads_available();

// Threads drawing uses, the drawing thread included: every core available
// until VELMO_THREADS or set_thread_count says otherwise. 1 evaluates every
// unit on the drawing thread, just before it is drawn.
[[nodiscard]] int thread_count();

// Tests and benchmarks: `threads` (1..max_threads, more than the cores
// available if asked) from now on. False, changing nothing, out of range or
// in a build without the pool for more than 1.
[[nodiscard]] bool set_thread_count(int threads);

// Start-up: VELMO_THREADS, unset or empty for every core, else a whole
// number 1..1024 of threads at most (no more than the cores available are
// used). False after a one-line message on standard error. No thread runs
// before this (or set_thread_count, or the first job) asks for them; the
// first time, this starts one, which starts the others while the caller
// goes on.
[[nodiscard]] bool threads_from_environment();

// Returns once every thread asked for runs: what a thread allocates as it
// starts is over. For a process that counts its allocations from here on.
void threads_wait_started();

using ahead_work = void (*)(int unit);

// Starts a job of units 0 .. units - 1 (at most ahead_most_units), each
// evaluated by work(unit) on some thread. The previous job must be stopped.
void ahead_start(int units, ahead_work work);

// The drawing thread, before it draws `unit`: returns once the unit is
// evaluated. Units are waited for in increasing order; those before `unit`
// are done with, and their places in the renderer's store may be taken by
// units ahead. A unit that needs another (ahead_need) must be waited for.
void ahead_wait(int unit);

// Inside work(): waits until the earlier unit `unit` is evaluated.
void ahead_need(int unit);

// Ends the job: no further unit is taken; returns when none is in flight.
void ahead_stop();
