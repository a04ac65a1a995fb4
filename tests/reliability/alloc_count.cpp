/*
 * Tallies allocation calls from all threads of the process between start() and stop(). The
 * replaced allocator functions, or the sanitizer's hook, all go through count(), which adds to one
 * shared total only while the flag is up. Calling start() again begins a new count from zero.
 */
#include "alloc_count.h"

#include <atomic>
#include <cstddef>

namespace {
// Constant-initialised, so allocations made by static constructors before main already find it
// false.
std::atomic<bool> counting{false};
std::atomic<unsigned long> allocations{0};

// Runs inside malloc itself, so it must not allocate, or it would call itself without end.
void count()
{
    if (counting.load(std::memory_order_relaxed))
        allocations.fetch_add(1, std::memory_order_relaxed);
}
}  // namespace

void alloc_count::start()
{
    // Zeroed before the flag goes up; the other order could wipe out an allocation another thread
    // had just counted.
    allocations = 0;
    counting = true;
}

unsigned long alloc_count::stop()
{
    counting = false;
    return allocations;
}

// AddressSanitizer and ThreadSanitizer own malloc; their hook counts instead.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define VELMO_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define VELMO_ASAN 1
#endif
#endif

#if defined(VELMO_ASAN)
// The sanitizer runtime's hook (declared here: g++ ships no header for it).
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*on_malloc)(const volatile void*,
                                                                           std::size_t),
                                                         void (*on_free)(const volatile void*));

namespace {
void on_malloc(const volatile void*, std::size_t) { count(); }
void on_free(const volatile void*) {}
// The variable exists for its initialiser, which registers the hooks during static initialisation.
const int installed = __sanitizer_install_malloc_and_free_hooks(on_malloc, on_free);
}  // namespace

#else
// glibc's allocator under its internal names; every allocation of the
// process, operator new's included, passes through these.
extern "C" {
void* __libc_malloc(std::size_t);
void* __libc_calloc(std::size_t, std::size_t);
void* __libc_realloc(void*, std::size_t);
void* __libc_memalign(std::size_t, std::size_t);
void __libc_free(void*);

void* malloc(std::size_t size)
{
    count();
    return __libc_malloc(size);
}
void* calloc(std::size_t n, std::size_t size)
{
    count();
    return __libc_calloc(n, size);
}
void* realloc(void* p, std::size_t size)
{
    // One per call, whether the block grows, shrinks or moves.
    count();
    return __libc_realloc(p, size);
}
void* memalign(std::size_t alignment, std::size_t size)
{
    count();
    return __libc_memalign(alignment, size);
}
void* aligned_alloc(std::size_t alignment, std::size_t size)
{
    count();
    return __libc_memalign(alignment, size);
}
int posix_memalign(void** out, std::size_t alignment, std::size_t size)
{
    count();
    void* p = __libc_memalign(alignment, size);
    // Failure is reported through the return value, and *out keeps its old value.
    if (p == nullptr)
        return 12;  // ENOMEM
    *out = p;
    return 0;
}
void free(void* p) { __libc_free(p); }
}
#endif
