// VELMO_THREADS as a user sets it: a bad value is refused in one line before
// anything is asked or drawn; any good one draws the very same pictures.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "explorer_support.h"
#include "pool.h"

namespace {

using explorer_support::scratch;

std::string read_all(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

struct run_result {
    int status;
    std::string out, err, snapshot;
};

// velmo 1 in `folder` with VELMO_THREADS set to `value`, the keys `keys`,
// standard input empty.
run_result run_with_threads(const scratch& folder, const std::string& value,
                            const std::string& keys)
{
    {
        std::ofstream(folder.file("keys"), std::ios::binary) << keys;
    }
    std::remove(folder.file("snap.png").c_str());
    const std::string command = "cd '" + folder.path().string() +
                                "' && env -u VELMO_TYPEAHEAD -u VELMO_RECORD VELMO_VIDEO=headless"
                                " VELMO_KEYS=keys VELMO_SNAPSHOT=snap.png VELMO_THREADS='" +
                                value + "' '" VELMO_BIN "' 1 </dev/null >out 2>err";
    const int status = std::system(command.c_str());
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, read_all(folder.file("out")),
            read_all(folder.file("err")), read_all(folder.file("snap.png"))};
}

class velmo_threads : public ::testing::Test {
protected:
    scratch folder;
    void SetUp() override
    {
        std::ofstream palette(folder.file("velmo.rgb"), std::ios::binary);
        for (int i = 0; i < 768; ++i)
            palette.put(static_cast<char>(i * 7));
    }
};

TEST_F(velmo_threads, a_bad_value_is_refused_in_one_line_before_anything_is_drawn)
{
    for (const std::string value :
         {"abc", "0", "-1", "+2", " 2", "2 ", "1025", "99999", "2x", "0x10", "1.5"}) {
        SCOPED_TRACE(value);
        const run_result r = run_with_threads(folder, value, "q");
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, "velmo: VELMO_THREADS must be a whole number from 1 to 1024, not \"" +
                             value + "\"\n");
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.snapshot, "") << "nothing drawn";
    }
}

TEST_F(velmo_threads, every_good_value_draws_the_same_pictures)
{
    // The preview, the box pass, a zoom, a style change, the relief.
    const std::string keys = "66+Er3q";
    const run_result one = run_with_threads(folder, "1", keys);
    ASSERT_EQ(one.status, 0) << one.err;
    ASSERT_FALSE(one.snapshot.empty());
    for (const std::string value : {"", "2", "3", "16", "1024"}) {
        SCOPED_TRACE(value);
        const run_result r = run_with_threads(folder, value, keys);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");
        EXPECT_TRUE(r.snapshot == one.snapshot) << "the same picture";
    }
}

// The count in use: every core the process may use, or what was asked for.
TEST(thread_count, follows_the_environment_and_never_exceeds_the_cores)
{
    for (const auto& [value, want] :
         {std::pair<const char*, int>{"1", 1}, {"2", 2}, {"1024", threads_available()}}) {
        setenv("VELMO_THREADS", value, 1);
        ASSERT_TRUE(threads_from_environment());
        EXPECT_EQ(thread_count(), std::min(want, threads_available())) << value;
    }
    unsetenv("VELMO_THREADS");
    ASSERT_TRUE(threads_from_environment());
    EXPECT_EQ(thread_count(), threads_available());
    EXPECT_FALSE(set_thread_count(0));
    EXPECT_FALSE(set_thread_count(max_threads + 1));
    EXPECT_EQ(thread_count(), threads_available());
}

}  // namespace
