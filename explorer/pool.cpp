// The worker pool that evaluates ahead of the drawing (pool.h). Its threads
// start once, when the threads in use are first chosen, and sleep between
// jobs; a job is a counter of units taken in order, so that the unit drawn
// next is always among the first evaluated. Everything the threads share
// goes through the atomics below: the job's own data is written before the
// job is published and not again until no unit is in flight. The same
// threads draw the shaded triangles the kit hands over (grv_draw_threads),
// before any unit: the drawing thread waits for those only when a ring of
// them is full.
#include "pool.h"

#include "gravik_pool.h"

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#if VELMO_POOL
#include <linux/futex.h>
#include <sched.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <system_error>
#include <thread>
#endif

namespace {

// Every word below that threads share has a cache line of its own
// (grv_own_line): a word the workers keep reading must not sit beside one
// the drawing thread keeps writing.

// The claim word: the next unit to take, the units being evaluated, whether
// the job is stopped, and the job's number, changed in one step so that a
// unit is taken only from the job that is current and running.
constexpr std::uint64_t next_one = 1;
constexpr std::uint64_t next_mask = (std::uint64_t{1} << 22) - 1;
constexpr int in_flight_shift = 22;
constexpr std::uint64_t in_flight_one = std::uint64_t{1} << in_flight_shift;
constexpr std::uint64_t in_flight_mask = std::uint64_t{511} << in_flight_shift;
constexpr std::uint64_t stop_bit = std::uint64_t{1} << 31;
constexpr std::uint64_t job_one = std::uint64_t{1} << 32;
static_assert(ahead_most_units <= static_cast<int>(next_mask));
static_assert(max_threads < 511);

[[nodiscard]] constexpr int next_of(std::uint64_t w) { return static_cast<int>(w & next_mask); }
[[nodiscard]] constexpr int in_flight_of(std::uint64_t w)
{
    return static_cast<int>((w & in_flight_mask) >> in_flight_shift);
}

// Completion marks: unit u is done when done[u % done_slots] holds u + 1. A
// mark is overwritten only by a unit done_slots later, which is never taken
// while u may still be waited for.
constexpr int done_slots = 2048;
static_assert(done_slots >= ahead_reach + ahead_window + 1);
static_assert(done_slots * sizeof(std::atomic<std::uint32_t>) % 64 == 0);

grv_own_line<std::uint64_t> claim{stop_bit};
// No unit at or past this is taken: the unit being drawn + ahead_window.
grv_own_line<int> limit{0};
// Rung whenever a unit may have become free to take; sleeping workers wait on it.
grv_own_line<std::uint32_t> bell{0};
// Counted up as the last unit in flight of a stopped job ends.
grv_own_line<std::uint32_t> drained{0};
alignas(64) std::array<std::atomic<std::uint32_t>, done_slots> done{};  // whole lines

// The current job, written only while it is stopped and nothing is in flight.
ahead_work job_work = nullptr;
int job_units = 0;

// Threads in use, the drawing thread included, and the workers that may take units.
grv_own_line<int> threads_in_use{1};
grv_own_line<int> workers_wanted{0};
// Whether the threads were chosen (VELMO_THREADS, set_thread_count): the
// pool starts only then, so that a program that draws nothing starts no
// thread. A job started before that uses every core.
bool chosen = false;

// Sleeping and waking. A thread that would wait looks at the word for a
// while (see look_time), then sleeps on it; whoever changes the word wakes sleepers
// only when there are any, so a busy pool makes no system calls.
// Threads asleep on the bell, on completion marks, on the drained count.
grv_own_line<int> bell_sleepers{0};
grv_own_line<int> mark_sleepers{0};
grv_own_line<int> drained_sleepers{0};

#if VELMO_POOL
void futex_sleep(std::atomic<std::uint32_t>& word, std::uint32_t old)
{
    syscall(SYS_futex, reinterpret_cast<std::uint32_t*>(&word), FUTEX_WAIT_PRIVATE, old, nullptr,
            nullptr, 0);
}
void futex_wake(std::atomic<std::uint32_t>& word)
{
    syscall(SYS_futex, reinterpret_cast<std::uint32_t*>(&word), FUTEX_WAKE_PRIVATE, INT32_MAX,
            nullptr, nullptr, 0);
}
static_assert(sizeof(std::atomic<std::uint32_t>) == sizeof(std::uint32_t));
void give_way() { sched_yield(); }
#else
void give_way() {}
// Without the pool nothing ever waits for another thread.
void futex_sleep(std::atomic<std::uint32_t>&, std::uint32_t) {}
void futex_wake(std::atomic<std::uint32_t>&) {}
#endif

// How long a waiting thread keeps looking before it sleeps. On a virtual
// machine whose idle cores halt, waking a sleeper costs tens of
// microseconds, as long as a unit's whole work on the default view, so a
// wait shorter than this is cheaper spent looking.
constexpr auto look_time = std::chrono::microseconds(200);

// Looks for up to look_time whether `changed()` holds, between looks giving
// the core away now and then: on a busy machine the thread waited for may be
// the one that needs it. False when the time ran out.
template <typename Changed>
[[nodiscard]] bool look_for(const Changed& changed)
{
    const auto start = std::chrono::steady_clock::now();
    for (int round = 0;; ++round) {
        for (int spin = 0; spin < 32; ++spin) {
            if (changed())
                return true;
            grv_relax();
        }
        if (round % 4 == 3)
            give_way();
        if (std::chrono::steady_clock::now() - start > look_time)
            return false;
    }
}

// Returns once `word` no longer holds `old` (or spuriously: callers look again).
void wait_change(std::atomic<std::uint32_t>& word, std::uint32_t old, std::atomic<int>& sleepers)
{
    if (look_for([&] { return word.load(std::memory_order_acquire) != old; }))
        return;
    sleepers.fetch_add(1, std::memory_order_seq_cst);
    if (word.load(std::memory_order_seq_cst) == old)
        futex_sleep(word, old);
    sleepers.fetch_sub(1, std::memory_order_seq_cst);
}

void changed(std::atomic<std::uint32_t>& word, std::atomic<int>& sleepers)
{
    if (sleepers.load(std::memory_order_seq_cst) > 0)
        futex_wake(word);
}

void ring_bell()
{
    bell.fetch_add(1, std::memory_order_seq_cst);
    changed(bell, bell_sleepers);
}

// Takes the next unit of the running job, if one is free below the limit.
[[nodiscard]] bool take_unit(int& unit)
{
    std::uint64_t w = claim.load(std::memory_order_acquire);
    for (;;) {
        if ((w & stop_bit) != 0)
            return false;
        const int n = next_of(w);
        // A limit of a later job only makes the exchange fail.
        if (n >= limit.load(std::memory_order_acquire))
            return false;
        if (claim.compare_exchange_weak(w, w + next_one + in_flight_one, std::memory_order_acq_rel,
                                        std::memory_order_acquire)) {
            unit = n;
            return true;
        }
    }
}

void evaluate_unit(int unit)
{
    job_work(unit);
    auto& mark = done[static_cast<std::size_t>(unit % done_slots)];
    mark.store(static_cast<std::uint32_t>(unit) + 1, std::memory_order_seq_cst);
    changed(mark, mark_sleepers);
    const std::uint64_t before = claim.fetch_sub(in_flight_one, std::memory_order_acq_rel);
    if ((before & stop_bit) != 0 && in_flight_of(before) == 1) {
        drained.fetch_add(1, std::memory_order_seq_cst);
        changed(drained, drained_sleepers);
    }
}

void wait_done(int unit)
{
    auto& mark = done[static_cast<std::size_t>(unit % done_slots)];
    const auto want = static_cast<std::uint32_t>(unit) + 1;
    for (std::uint32_t seen = mark.load(std::memory_order_acquire); seen != want;
         seen = mark.load(std::memory_order_acquire)) {
        wait_change(mark, seen, mark_sleepers);
    }
}

#if VELMO_POOL

// Workers started so far; each keeps its index for the whole run. Written
// by the thread that starts workers: the first worker while `starting` is
// raised, else the drawing thread.
int workers_started = 0;
// Workers whose thread has begun running its loop: the thread's own start-up
// (stack, thread-local storage, a sanitizer's bookkeeping) is over by then.
std::atomic<int> workers_running{0};
// 1 while the first worker starts the others, so that the thread that asked
// pays for one thread's start and goes on meanwhile; 0 once it has.
grv_own_line<std::uint32_t> starting{0};
grv_own_line<int> starting_sleepers{0};
// The workers the first worker starts, itself included.
int start_in_background = 0;

// Waits until the bell rings or the kit hands triangles over; like
// wait_change, but a sleeper is woken by either.
void wait_for_work(std::uint32_t rung, std::uint32_t handed)
{
    if (look_for([&] {
            return bell.load(std::memory_order_acquire) != rung || grv_draw_handed() != handed;
        }))
        return;
    bell_sleepers.fetch_add(1, std::memory_order_seq_cst);
    // Either the kit sees this sleeper and rings, or this sees its triangles.
    if (bell.load(std::memory_order_seq_cst) == rung && grv_draw_handed() == handed) {
        futex_sleep(bell, rung);
    }
    bell_sleepers.fetch_sub(1, std::memory_order_seq_cst);
}

// The kit's wake: triangles were handed over.
void wake_for_triangles()
{
    if (bell_sleepers.load(std::memory_order_seq_cst) > 0)
        ring_bell();
}

void start_workers(int count);

// Counted up whenever workers_wanted changes; workers not in use sleep on
// it, counted in unused_sleepers.
grv_own_line<std::uint32_t> threads_changed{0};
grv_own_line<int> unused_sleepers{0};

void worker_main(int index)
{
    workers_running.fetch_add(1, std::memory_order_release);
    if (index == 0 && starting.load(std::memory_order_acquire) != 0) {
        start_workers(start_in_background);
        // A thread the system refused is not waited for.
        if (workers_started < workers_wanted.load(std::memory_order_relaxed)) {
            workers_wanted.store(workers_started, std::memory_order_release);
            threads_in_use.store(workers_started + 1, std::memory_order_relaxed);
        }
        starting.store(0, std::memory_order_seq_cst);
        changed(starting, starting_sleepers);
    }
    for (;;) {
        const std::uint32_t rung = bell.load(std::memory_order_acquire);
        const std::uint32_t handed = grv_draw_handed();
        int unit = 0;
        if (index >= workers_wanted.load(std::memory_order_acquire)) {
            // Not in use: asleep until the threads in use change, not woken
            // by every job and every triangle handed over.
            const std::uint32_t seen = threads_changed.load(std::memory_order_acquire);
            if (index >= workers_wanted.load(std::memory_order_seq_cst))
                wait_change(threads_changed, seen, unused_sleepers);
            continue;
        }
        if (grv_help_draw(index))
            continue;
        if (take_unit(unit)) {
            evaluate_unit(unit);
            continue;
        }
        wait_for_work(rung, handed);
    }
}

// Starts workers up to `count`; fewer when the system refuses a thread.
// The threads are detached: they sleep when there is no job and end with
// the process.
void start_workers(int count)
{
    while (workers_started < count) {
        try {
            std::thread(worker_main, workers_started).detach();
        } catch (const std::system_error&) {
            break;
        }
        ++workers_started;
    }
}

// Returns once the first worker has started the others, and with
// `running`, once every thread started runs its loop: nothing a new thread
// allocates as it starts happens later.
void wait_started(bool running)
{
    for (std::uint32_t seen = starting.load(std::memory_order_acquire); seen != 0;
         seen = starting.load(std::memory_order_acquire)) {
        wait_change(starting, seen, starting_sleepers);
    }
    while (running && workers_running.load(std::memory_order_acquire) < workers_started) {
        std::this_thread::yield();
    }
}

int cores_available()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) != 0)
        return 1;
    const int cores = CPU_COUNT(&set);
    if (cores < 1)
        return 1;
    return cores < max_threads ? cores : max_threads;
}

const int cores = cores_available();

// The threads from now on. `soon`: the first time any worker is wanted,
// the calling thread starts only the first, which starts the others while
// the caller goes on to its first job (ahead_start waits for the start);
// otherwise every worker runs before this returns. Either way nothing a
// thread's start allocates happens during a drawing.
void use_threads(int threads, bool soon)
{
    chosen = true;
    wait_started(!soon);
    const int wanted = threads - 1;
    if (soon && workers_started == 0 && wanted > 0) {
        workers_wanted.store(wanted, std::memory_order_release);
        threads_in_use.store(threads, std::memory_order_relaxed);
        start_in_background = wanted;
        starting.store(1, std::memory_order_seq_cst);
        workers_started = 1;
        try {
            std::thread(worker_main, 0).detach();
        } catch (const std::system_error&) {
            workers_started = 0;
            starting.store(0, std::memory_order_seq_cst);
            workers_wanted.store(0, std::memory_order_release);
            threads_in_use.store(1, std::memory_order_relaxed);
        }
    } else {
        start_workers(wanted);
        wait_started(true);
        const int workers = wanted < workers_started ? wanted : workers_started;
        workers_wanted.store(workers, std::memory_order_release);
        threads_in_use.store(workers + 1, std::memory_order_relaxed);
    }
    // Workers no longer in use go to sleep, and those in use again wake.
    threads_changed.fetch_add(1, std::memory_order_seq_cst);
    changed(threads_changed, unused_sleepers);
    // The kit draws its shaded triangles on the same threads.
    grv_draw_threads(threads_in_use.load(std::memory_order_relaxed), wake_for_triangles);
    ring_bell();
}

#else

constexpr int cores = 1;
void use_threads(int, bool) { chosen = true; }
void wait_started(bool) {}

#endif

}  // namespace

int threads_available() { return cores; }

int thread_count() { return chosen ? threads_in_use.load(std::memory_order_relaxed) : cores; }

bool set_thread_count(int threads)
{
    if (threads < 1 || threads > max_threads || (!VELMO_POOL && threads > 1))
        return false;
    use_threads(threads, false);
    return true;
}

bool threads_from_environment()
{
    const char* text = std::getenv("VELMO_THREADS");
    if (text == nullptr || *text == '\0') {
        use_threads(cores, true);
        return true;
    }
    long value = 0;
    bool good = std::strlen(text) <= 4;
    for (const char* c = text; good && *c != '\0'; ++c) {
        if (*c < '0' || *c > '9')
            good = false;
        else
            value = value * 10 + (*c - '0');
    }
    if (!good || value < 1 || value > 1024) {
        std::fprintf(stderr,
                     "velmo: VELMO_THREADS must be a whole number from 1 to 1024, not \"%s\"\n",
                     text);
        return false;
    }
    use_threads(value < cores ? static_cast<int>(value) : cores, true);
    return true;
}

void threads_wait_started() { wait_started(true); }

void ahead_start(int units, ahead_work work)
{
    if (!chosen)
        use_threads(cores, false);
    // The first job waits for the first worker to have started the others:
    // a thread started while the drawing runs would slow the drawing's
    // first touches of its memory more than it helps. The start overlaps
    // what the program does before it draws.
    wait_started(false);
    job_work = work;
    job_units = units < 0 ? 0 : units > ahead_most_units ? ahead_most_units : units;
    for (auto& mark : done)
        mark.store(0, std::memory_order_relaxed);
    limit.store(job_units < ahead_window ? job_units : ahead_window, std::memory_order_release);
    const std::uint64_t w = claim.load(std::memory_order_relaxed);
    claim.store((w & ~(job_one - 1)) + job_one, std::memory_order_seq_cst);
    if (workers_wanted.load(std::memory_order_relaxed) > 0)
        ring_bell();
}

void ahead_wait(int unit)
{
    // The limit moves on in steps of a quarter window, so that workers
    // waiting at it are woken a few times a job, not for every unit.
    const int reach = job_units - unit < ahead_window ? job_units : unit + ahead_window;
    const int now = limit.load(std::memory_order_relaxed);
    if (reach > now && (reach == job_units || reach - now >= ahead_window / 4)) {
        limit.store(reach, std::memory_order_seq_cst);
        if (workers_wanted.load(std::memory_order_relaxed) > 0)
            ring_bell();
    }
    auto& mark = done[static_cast<std::size_t>(unit % done_slots)];
    const auto want = static_cast<std::uint32_t>(unit) + 1;
    for (;;) {
        const std::uint32_t seen = mark.load(std::memory_order_acquire);
        if (seen == want)
            return;
        // Rather than wait, evaluate a unit ahead; the one wanted is taken
        // by now, since units are taken in order.
        int other = 0;
        if (take_unit(other)) {
            evaluate_unit(other);
            continue;
        }
        wait_change(mark, seen, mark_sleepers);
    }
}

void ahead_need(int unit) { wait_done(unit); }

void ahead_stop()
{
    claim.fetch_or(stop_bit, std::memory_order_acq_rel);
    for (;;) {
        const std::uint32_t seen = drained.load(std::memory_order_acquire);
        if (in_flight_of(claim.load(std::memory_order_acquire)) == 0)
            return;
        wait_change(drained, seen, drained_sleepers);
    }
}
