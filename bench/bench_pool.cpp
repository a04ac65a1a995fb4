// velmo's own worker pool (pool.h) against oneTBB doing the same job the
// way oneTBB is meant to be used, so that the choice of pool rests on a
// measurement. The job is the renderers' one: units evaluated ahead, taken
// in order, at most ahead_window past the unit being drawn, and one
// drawing thread that waits for the unit it draws next, evaluating that
// unit itself when nobody has taken it yet.
//
//   pool  0  velmo's pool: ahead_start, ahead_wait, ahead_stop
//         1  oneTBB, task_arena::enqueue of task_group::defer tasks: the
//            drawing thread stays outside the arena and hands each unit
//            over as the window moves on
//         2  oneTBB, task_group::run inside task_arena::execute: the
//            drawing thread joins the arena and spawns the units into its
//            own deque, which the workers steal from oldest first
//         3  one thread, no pool: evaluate, draw, next (the reference)
//         4  OpenMP (GCC's libgomp): a parallel region a job, whose thread 0
//            draws and creates a task a unit as the window moves on, the
//            others running the tasks; a stop is a flag the tasks look at,
//            since OpenMP's own cancellation needs OMP_CANCELLATION set
//            before the program starts
//   work  1, 10, 50, 500: a unit of that many microseconds of arithmetic
//         (calibrated at start); 1000: a row of 1280 pixels of the
//         default view, 1001: of the deep view (the row renderer's unit
//         at 1280x1024; 1024 of them a job)
//
// Every thread of the machine (its affinity mask: run under
// `taskset -c 0,1` for two). Each benchmark reports the heap calls and
// the oneTBB task objects per job after warm-up: malloc, operator new and
// oneTBB's own allocation entries are counted while a job runs.
#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <oneapi/tbb/global_control.h>
#include <oneapi/tbb/task_arena.h>
#include <oneapi/tbb/task_group.h>
#include <oneapi/tbb/version.h>
#include <sched.h>
#if defined(_OPENMP)
#include <omp.h>
#endif

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "gravik_pool.h"
#include "point_batch.h"
#include "pool.h"
#include "velmo.h"

// --- Counting allocations ----------------------------------------------------
// Counted only while a job runs (counting on). malloc and its kin are
// replaced for the whole program and hand over to glibc's own; operator new
// goes through malloc. oneTBB's task objects come from its small-object
// pools (r1::allocate) and its blocks from cache_aligned_allocate or
// allocate_memory, whichever allocator backs them (tbbmalloc here): these
// entries are replaced too and hand over to the library's own.
namespace {
std::atomic<bool> counting{false};
std::atomic<long> heap_calls{0};
std::atomic<long> task_objects{0};
inline void count(std::atomic<long>& c)
{
    if (counting.load(std::memory_order_relaxed))
        c.fetch_add(1, std::memory_order_relaxed);
}
template <typename F>
F next_symbol(const char* name)
{
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}
}  // namespace

// Not under a sanitizer, whose own malloc must stay in place.
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
extern "C" {
void* __libc_malloc(std::size_t);
void* __libc_calloc(std::size_t, std::size_t);
void* __libc_realloc(void*, std::size_t);
void* __libc_memalign(std::size_t, std::size_t);
void __libc_free(void*);

void* malloc(std::size_t n)
{
    count(heap_calls);
    return __libc_malloc(n);
}
void* calloc(std::size_t n, std::size_t size)
{
    count(heap_calls);
    return __libc_calloc(n, size);
}
void* realloc(void* p, std::size_t n)
{
    count(heap_calls);
    return __libc_realloc(p, n);
}
void* memalign(std::size_t align, std::size_t n)
{
    count(heap_calls);
    return __libc_memalign(align, n);
}
void* aligned_alloc(std::size_t align, std::size_t n)
{
    count(heap_calls);
    return __libc_memalign(align, n);
}
int posix_memalign(void** out, std::size_t align, std::size_t n)
{
    count(heap_calls);
    void* p = __libc_memalign(align, n);
    if (p == nullptr)
        return 12;  // ENOMEM
    *out = p;
    return 0;
}
void free(void* p) { __libc_free(p); }
}
#endif

namespace tbb::detail::r1 {
void* __TBB_EXPORTED_FUNC allocate(d1::small_object_pool*& pool, std::size_t n)
{
    using f = void* (*)(d1::small_object_pool*&, std::size_t);
    static const f real =
        next_symbol<f>("_ZN3tbb6detail2r18allocateERPNS0_2d117small_object_poolEm");
    count(task_objects);
    return real(pool, n);
}
void* __TBB_EXPORTED_FUNC allocate(d1::small_object_pool*& pool, std::size_t n,
                                   const d1::execution_data& ed)
{
    using f = void* (*)(d1::small_object_pool*&, std::size_t, const d1::execution_data&);
    static const f real = next_symbol<f>(
        "_ZN3tbb6detail2r18allocateERPNS0_2d117small_object_poolEmRKNS2_14execution_dataE");
    count(task_objects);
    return real(pool, n, ed);
}
void* __TBB_EXPORTED_FUNC cache_aligned_allocate(std::size_t n)
{
    using f = void* (*)(std::size_t);
    static const f real = next_symbol<f>("_ZN3tbb6detail2r122cache_aligned_allocateEm");
    count(heap_calls);
    return real(n);
}
void* __TBB_EXPORTED_FUNC allocate_memory(std::size_t n)
{
    using f = void* (*)(std::size_t);
    static const f real = next_symbol<f>("_ZN3tbb6detail2r115allocate_memoryEm");
    count(heap_calls);
    return real(n);
}
}  // namespace tbb::detail::r1

namespace {

// --- The work ----------------------------------------------------------------
enum pool_kind : int { ours = 0, tbb_enqueue = 1, tbb_spawn = 2, one_thread = 3, openmp = 4 };
constexpr int row_default = 1000;
constexpr int row_deep = 1001;

constexpr int width = 1280;
constexpr int height = 1024;
// The units' results: a ring longer than the window plus the unit drawn.
constexpr int store_units = 128;
static_assert(store_units >= ahead_window + 2);
std::array<std::int16_t, store_units * width> row_store{};
std::array<double, store_units> sum_store{};

struct rectangle {
    double top_x, top_y, bot_x, bot_y;
};
constexpr rectangle default_view{-2.2, -1.2, 0.6, 1.2};
// bench_threads.cpp's deep view, on the edge of the seahorse valley.
constexpr rectangle deep_view{-0.7436438870372, 0.1318259042042 - 1.6e-10 * 1023 / 1279 / 2,
                              -0.7436438870372 + 1.6e-10,
                              0.1318259042042 + 1.6e-10 * 1023 / 1279 / 2};

int work_kind = 1;
long work_steps = 0;      // steps of arithmetic in a unit of work_kind microseconds
double steps_per_us = 0;  // calibrated once
double drawn = 0;         // what the drawing read, so that no work is thrown away

// A point that never escapes, stepped `steps` times: dependent arithmetic
// whose time is steady and proportional to the steps.
double arithmetic(long steps, double seed)
{
    double x = seed, y = 0.0;
    for (long i = 0; i < steps; ++i) {
        const double nx = x * x - y * y - 0.1;
        y = 2.0 * x * y + 0.1;
        x = nx;
    }
    return x + y;
}

// Units the drawing thread evaluated itself, a share of every unit: near
// 1/threads when the pool keeps ahead, near 1 when it does not.
thread_local bool on_drawing_thread = false;
std::atomic<long> units_evaluated{0};
std::atomic<long> units_by_drawing{0};

void evaluate(int unit)
{
    units_evaluated.fetch_add(1, std::memory_order_relaxed);
    if (on_drawing_thread)
        units_by_drawing.fetch_add(1, std::memory_order_relaxed);
    const auto slot = static_cast<std::size_t>(unit % store_units);
    if (work_kind >= row_default) {
        const rectangle& v = work_kind == row_deep ? deep_view : default_view;
        point_run(0, 1, static_cast<std::int16_t>(unit % height), width, v.top_x, v.top_y, v.bot_x,
                  v.bot_y, &row_store[slot * width]);
    } else {
        sum_store[slot] = arithmetic(work_steps, 1e-3 * (unit % 7));
    }
}

void draw(int unit)
{
    const auto slot = static_cast<std::size_t>(unit % store_units);
    if (work_kind >= row_default) {
        drawn += row_store[slot * width] + row_store[slot * width + width - 1];
    } else {
        drawn += sum_store[slot];
    }
}

void calibrate()
{
    if (steps_per_us > 0)
        return;
    double best = 0;
    for (int round = 0; round < 5; ++round) {
        const long steps = 2'000'000;
        const auto t0 = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(arithmetic(steps, 1e-3));
        const std::chrono::duration<double, std::micro> us = std::chrono::steady_clock::now() - t0;
        if (steps / us.count() > best)
            best = steps / us.count();
    }
    steps_per_us = best;
}

int units_of_job()
{
    if (work_kind >= row_default)
        return height;
    // About 60 ms of work a job, and at least 128 units.
    const int units = 60'000 / work_kind;
    return units < 128 ? 128 : units;
}

void set_work(int kind)
{
    calibrate();
    work_kind = kind;
    work_steps = kind >= row_default ? 0 : static_cast<long>(steps_per_us * kind);
    XMAX = width - 1;
    YMAX = height - 1;
    style_type = 0;
    (void)set_point_path(best_point_path());
}

// --- oneTBB and OpenMP --------------------------------------------------------------------
// Unit u's slot holds 4u (handed over, free), 4u + 1 (being evaluated) or
// 4u + 2 (done). Whoever moves it from free to taken evaluates the unit, so
// that the drawing thread takes the unit it needs when no worker has.
std::array<std::atomic<std::uint32_t>, store_units> slots{};

tbb::task_arena& arena()
{
    // The drawing thread's place is reserved: the other threads are workers.
    static tbb::task_arena a(threads_available(), 1);
    return a;
}
tbb::task_group group;
std::atomic<bool> omp_stopping{false};

void unit_task(int unit)
{
    auto& s = slots[static_cast<std::size_t>(unit % store_units)];
    auto handed = static_cast<std::uint32_t>(unit) * 4;
    if (!s.compare_exchange_strong(handed, handed + 1, std::memory_order_acq_rel))
        return;
    evaluate(unit);
    s.store(handed + 2, std::memory_order_release);
    s.notify_all();
}

void hand_over(int unit, pool_kind kind)
{
    slots[static_cast<std::size_t>(unit % store_units)].store(static_cast<std::uint32_t>(unit) * 4,
                                                              std::memory_order_release);
    if (kind == tbb_enqueue) {
        arena().enqueue(group.defer([unit] { unit_task(unit); }));
    } else if (kind == tbb_spawn) {
        group.run([unit] { unit_task(unit); });
    } else {
#if defined(_OPENMP)
#pragma omp task firstprivate(unit)
        if (!omp_stopping.load(std::memory_order_acquire))
            unit_task(unit);
#endif
    }
}

// The drawing thread waits as velmo's pool does: looks for about 200 us,
// giving the core away now and then, then sleeps on the slot.
void library_wait(int unit)
{
    auto& s = slots[static_cast<std::size_t>(unit % store_units)];
    const auto handed = static_cast<std::uint32_t>(unit) * 4;
    const auto start = std::chrono::steady_clock::now();
    for (int round = 0;; ++round) {
        std::uint32_t seen = s.load(std::memory_order_acquire);
        if (seen == handed + 2)
            return;
        if (seen == handed) {
            if (s.compare_exchange_strong(seen, handed + 1, std::memory_order_acq_rel)) {
                evaluate(unit);
                s.store(handed + 2, std::memory_order_release);
                return;
            }
            continue;  // taken meanwhile: look again
        }
        if (std::chrono::steady_clock::now() - start < std::chrono::microseconds(200)) {
            for (int spin = 0; spin < 32; ++spin)
                grv_relax();
            if (round % 4 == 3)
                sched_yield();
        } else {
            s.wait(seen, std::memory_order_acquire);
        }
    }
}

// Starts the job, draws units 0 .. last, then stops; the units not drawn
// are abandoned (task_group::cancel, or OpenMP's flag). during(u) runs after unit
// u is drawn.
template <typename During>
void library_job(pool_kind kind, int units, int last, During during)
{
    auto body = [&] {
        const int first = units < ahead_window ? units : ahead_window;
        for (int u = 0; u < first; ++u)
            hand_over(u, kind);
        for (int u = 0; u <= last; ++u) {
            library_wait(u);
            if (u + ahead_window < units)
                hand_over(u + ahead_window, kind);
            draw(u);
            during(u);
        }
    };
    if (kind == openmp) {
#if defined(_OPENMP)
        omp_stopping.store(false, std::memory_order_release);
#pragma omp parallel num_threads(threads_available())
        if (omp_get_thread_num() == 0) {
            body();
            if (last + 1 < units)
                omp_stopping.store(true, std::memory_order_release);
        }
        // The region's end waits for every task, those skipped included.
#endif
    } else if (kind == tbb_spawn) {
        arena().execute([&] {
            body();
            if (last + 1 < units)
                group.cancel();
            (void)group.wait();
        });
    } else {
        body();
        if (last + 1 < units)
            group.cancel();
        arena().execute([] { (void)group.wait(); });
    }
}

// --- One job, any pool -------------------------------------------------------
void job(pool_kind kind, int units)
{
    switch (kind) {
    case ours:
        ahead_start(units, evaluate);
        for (int u = 0; u < units; ++u) {
            ahead_wait(u);
            draw(u);
        }
        ahead_stop();
        break;
    case tbb_enqueue:
    case tbb_spawn:
    case openmp:
        library_job(kind, units, units - 1, [](int) {});
        break;
    case one_thread:
        for (int u = 0; u < units; ++u) {
            evaluate(u);
            draw(u);
        }
        break;
    }
}

const char* pool_name(pool_kind kind)
{
    static constexpr std::array<const char*, 5> names = {
        "velmo pool", "oneTBB enqueue", "oneTBB spawn", "one thread", "OpenMP tasks"};
    return names[static_cast<std::size_t>(kind)];
}

std::string work_name(int kind)
{
    if (kind == row_default)
        return "default-view rows";
    if (kind == row_deep)
        return "deep-view rows";
    return std::to_string(kind) + " us units";
}

bool set_up(benchmark::State& state, pool_kind kind)
{
#if !defined(_OPENMP)
    if (kind == openmp) {
        state.SkipWithError("built without OpenMP");
        return false;
    }
#endif
    if (kind == ours && threads_available() > 1 && !set_thread_count(threads_available())) {
        state.SkipWithError("no worker pool in this build");
        return false;
    }
    return true;
}

void label(benchmark::State& state, pool_kind kind, int work)
{
    const int threads = kind == one_thread ? 1 : threads_available();
    std::string library = ", oneTBB " TBB_VERSION_STRING;
#if defined(_OPENMP)
    if (kind == openmp)
        library = ", OpenMP " + std::to_string(_OPENMP);
#endif
    state.SetLabel(std::string(pool_name(kind)) + ", " + work_name(work) + ", " +
                   std::to_string(threads) + " threads" + library);
}

void report_allocations(benchmark::State& state, long jobs)
{
    state.counters["drawing_share"] =
        static_cast<double>(units_by_drawing.load()) / static_cast<double>(units_evaluated.load());
    state.counters["heap_per_job"] =
        static_cast<double>(heap_calls.load()) / static_cast<double>(jobs);
    state.counters["tbb_tasks_per_job"] =
        static_cast<double>(task_objects.load()) / static_cast<double>(jobs);
}

// Per-iteration times of the latency benchmarks, whose spread within one
// run (a unit in flight, a thread asleep or not) is the point: their
// median and 90th percentile in microseconds.
std::vector<double> samples;
void take_sample(benchmark::State& state, double seconds)
{
    state.SetIterationTime(seconds);
    samples.push_back(seconds * 1e6);
}
void report_samples(benchmark::State& state)
{
    if (samples.empty())
        return;
    std::sort(samples.begin(), samples.end());
    state.counters["median_us"] = samples[samples.size() / 2];
    state.counters["p90_us"] = samples[samples.size() * 9 / 10];
    samples.clear();
}

void start_counting()
{
    on_drawing_thread = true;
    units_evaluated = 0;
    units_by_drawing = 0;
    heap_calls = 0;
    task_objects = 0;
    counting = true;
}

// Throughput: a whole job's time.
void pool_job(benchmark::State& state)
{
    const auto kind = static_cast<pool_kind>(state.range(0));
    const int work = static_cast<int>(state.range(1));
    if (!set_up(state, kind))
        return;
    set_work(work);
    const int units = units_of_job();
    for (int warm = 0; warm < 3; ++warm)
        job(kind, units);
    start_counting();
    long jobs = 0;
    for (auto _ : state) {
        job(kind, units);
        ++jobs;
    }
    counting = false;
    benchmark::DoNotOptimize(drawn);
    report_allocations(state, jobs);
    state.counters["units"] = units;
    label(state, kind, work);
}

// From the start of a job on a pool idle for 2 ms (its threads asleep) to
// the drawing thread holding unit `wanted`: 0, the first unit, or 63, a
// whole window.
void pool_first(benchmark::State& state)
{
    const auto kind = static_cast<pool_kind>(state.range(0));
    const int work = static_cast<int>(state.range(1));
    const int wanted = static_cast<int>(state.range(2));
    if (!set_up(state, kind))
        return;
    set_work(work);
    const int units = units_of_job();
    job(kind, units);
    samples.reserve(1000);
    // velmo's pool: how much of it is ahead_start itself (it wakes the
    // sleeping workers).
    std::vector<double> start_us;
    start_us.reserve(1000);
    for (auto _ : state) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        const auto t0 = std::chrono::steady_clock::now();
        std::chrono::steady_clock::time_point ready;
        if (kind == ours) {
            ahead_start(units, evaluate);
            start_us.push_back(
                std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0)
                    .count());
            for (int u = 0; u <= wanted; ++u) {
                ahead_wait(u);
                draw(u);
            }
            ready = std::chrono::steady_clock::now();
            ahead_stop();
        } else {
            library_job(kind, units, wanted, [&](int u) {
                if (u == wanted)
                    ready = std::chrono::steady_clock::now();
            });
        }
        take_sample(state, std::chrono::duration<double>(ready - t0).count());
    }
    report_samples(state);
    if (!start_us.empty()) {
        std::sort(start_us.begin(), start_us.end());
        state.counters["start_median_us"] = start_us[start_us.size() / 2];
    }
    label(state, kind, work);
}

// A stop while every thread is busy: the drawing thread has drawn 20 units
// when the key arrives; the time is the stop's alone (ahead_stop, or
// task_group::cancel and task_group::wait).
void pool_stop(benchmark::State& state)
{
    const auto kind = static_cast<pool_kind>(state.range(0));
    const int work = static_cast<int>(state.range(1));
    if (!set_up(state, kind))
        return;
    set_work(work);
    const int units = units_of_job();
    constexpr int drawn_before = 20;
    job(kind, units);
    samples.reserve(1000);
    start_counting();
    long jobs = 0;
    for (auto _ : state) {
        std::chrono::steady_clock::time_point t0, t1;
        if (kind == ours) {
            ahead_start(units, evaluate);
            for (int u = 0; u <= drawn_before; ++u) {
                ahead_wait(u);
                draw(u);
            }
            t0 = std::chrono::steady_clock::now();
            ahead_stop();
            t1 = std::chrono::steady_clock::now();
        } else {
            // The stop is the job's end: timed from the last unit drawn.
            library_job(kind, units, drawn_before, [&](int u) {
                if (u == drawn_before)
                    t0 = std::chrono::steady_clock::now();
            });
            t1 = std::chrono::steady_clock::now();
        }
        ++jobs;
        take_sample(state, std::chrono::duration<double>(t1 - t0).count());
    }
    counting = false;
    report_samples(state);
    report_allocations(state, jobs);
    label(state, kind, work);
}

void spread(benchmark::internal::Benchmark* b)
{
    b->ComputeStatistics(
        "min", [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); });
    b->ComputeStatistics(
        "max", [](const std::vector<double>& v) { return *std::max_element(v.begin(), v.end()); });
}

void job_args(benchmark::internal::Benchmark* b)
{
    b->ArgNames({"pool", "work"});
    for (int work : {1, 10, 50, 500, row_default, row_deep})
        for (int kind : {ours, tbb_enqueue, tbb_spawn, openmp, one_thread})
            b->Args({kind, work});
    b->Unit(benchmark::kMillisecond);
    b->UseRealTime();
    spread(b);
}

void first_args(benchmark::internal::Benchmark* b)
{
    b->ArgNames({"pool", "work", "unit"});
    for (int kind : {ours, tbb_enqueue, tbb_spawn, openmp}) {
        b->Args({kind, 1, 0});
        b->Args({kind, 10, 63});
    }
    b->Unit(benchmark::kMicrosecond);
    b->UseManualTime();
    b->Iterations(200);
    spread(b);
}

void stop_args(benchmark::internal::Benchmark* b)
{
    b->ArgNames({"pool", "work"});
    for (int work : {50, 500})
        for (int kind : {ours, tbb_enqueue, tbb_spawn, openmp})
            b->Args({kind, work});
    b->Unit(benchmark::kMicrosecond);
    b->UseManualTime();
    b->Iterations(200);
    spread(b);
}

}  // namespace

BENCHMARK(pool_job)->Apply(job_args);
BENCHMARK(pool_first)->Apply(first_args);
BENCHMARK(pool_stop)->Apply(stop_args);
