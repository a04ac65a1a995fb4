// When the pool's threads start: not with the process, so that `--version`
// and `--help` answer without any and VELMO_THREADS=1 runs on one thread
// alone, but when start-up chooses them, every one asked for. A program of
// its own, so that nothing else has started the pool before it looks.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "pool.h"
#include "velmo.h"

namespace {

// ThreadSanitizer starts a thread of its own with the first thread the
// program starts.
#if defined(__SANITIZE_THREAD__)
constexpr int sanitizer_threads = 1;
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
constexpr int sanitizer_threads = 1;
#else
constexpr int sanitizer_threads = 0;
#endif
#else
constexpr int sanitizer_threads = 0;
#endif

// The threads of this process, as the kernel lists them.
int threads_running()
{
    int count = 0;
    for ([[maybe_unused]] const auto& task : std::filesystem::directory_iterator("/proc/self/task"))
        ++count;
    return count;
}

int run_velmo(const char* option)
{
    std::string name = "velmo", argument = option;
    char* argv[] = {name.data(), argument.data(), nullptr};
    return velmo_main(2, argv);
}

TEST(pool_start, no_thread_runs_until_start_up_chooses_them_and_then_every_one_asked_for)
{
    const int at_first = threads_running();
    for (const char* option : {"--version", "--help"}) {
        EXPECT_EQ(run_velmo(option), 0) << option;
        EXPECT_EQ(threads_running(), at_first) << option << " started a thread";
    }

    setenv("VELMO_THREADS", "1", 1);
    ASSERT_TRUE(threads_from_environment());
    EXPECT_EQ(thread_count(), 1);
    EXPECT_EQ(threads_running(), at_first) << "one thread draws: no other starts";

    unsetenv("VELMO_THREADS");
    ASSERT_TRUE(threads_from_environment());
    EXPECT_EQ(thread_count(), threads_available());
    threads_wait_started();
    const int sanitizer = threads_available() > 1 ? sanitizer_threads : 0;
    EXPECT_EQ(threads_running(), at_first + threads_available() - 1 + sanitizer);
}

}  // namespace
