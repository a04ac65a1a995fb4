// Key sources: key files with and without typeahead, in-process bytes, a key
// that arrives at a chosen poll, the record file, and standard input when
// headless without a key file.
#include <sys/wait.h>

#include "kit_test.h"

namespace {

// Reads `n` keys, polling before each read, as "p" (poll found a key) or
// "-" (it did not) followed by the key.
std::string poll_and_read(int n)
{
    std::string seen;
    for (int i = 0; i < n; ++i) {
        seen += kbd_key_waiting() ? 'p' : '-';
        seen += static_cast<char>(kbd_read_key());
    }
    return seen;
}

TEST(Keys, KeyFileGivesItsBytesInOrderThenQ)
{
    temp_folder temp;
    const std::string keys = temp.path("keys");
    write_file(keys, std::string("ab\0\xff", 4));
    clear_kit_environment();
    setenv("VELMO_KEYS", keys.c_str(), 1);
    ASSERT_EQ(grv_init(0x101), 0);
    EXPECT_EQ(poll_and_read(6), std::string("-a-b-\0-\xff-q-q", 12));
    EXPECT_EQ(grv_counts().key_polls, 6u);
    EXPECT_EQ(grv_counts().key_reads, 6u);
    clear_kit_environment();
}

TEST(Keys, TypeaheadMakesEveryUnreadByteWaiting)
{
    temp_folder temp;
    const std::string keys = temp.path("keys");
    write_file(keys, "xy");
    for (const char* value : {"1", "0", ""}) {
        clear_kit_environment();
        setenv("VELMO_KEYS", keys.c_str(), 1);
        setenv("VELMO_TYPEAHEAD", value, 1);
        ASSERT_EQ(grv_init(0x100), 0);
        const bool ahead = std::string(value) == "1";
        EXPECT_EQ(poll_and_read(3), ahead ? "pxpy-q" : "-x-y-q") << value;
        // A poll never takes a key.
        EXPECT_FALSE(kbd_key_waiting());
    }
    clear_kit_environment();
}

TEST(Keys, InProcessBytesFollowTheKeyFileRules)
{
    start_headless(0x100);
    const std::uint8_t bytes[] = {'+', '3'};
    kbd_use_bytes(bytes, 2, true);
    EXPECT_TRUE(kbd_key_waiting());
    EXPECT_TRUE(kbd_key_waiting());
    EXPECT_EQ(poll_and_read(3), "p+p3-q");
    kbd_use_bytes(bytes, 2, false);
    EXPECT_EQ(poll_and_read(3), "-+-3-q");
    kbd_use_bytes(nullptr, 0, true);
    EXPECT_EQ(poll_and_read(1), "-q");
}

TEST(Keys, AKeyArrivesAtTheChosenPollAndStaysUntilRead)
{
    start_headless(0x100);
    const std::uint8_t bytes[] = {'a'};
    kbd_use_bytes(bytes, 1, false);
    kbd_key_arrives_at_poll(3, 'e');
    EXPECT_FALSE(kbd_key_waiting());
    EXPECT_FALSE(kbd_key_waiting());
    EXPECT_TRUE(kbd_key_waiting());
    EXPECT_TRUE(kbd_key_waiting());
    EXPECT_EQ(kbd_read_key(), 'e');
    EXPECT_FALSE(kbd_key_waiting());
    EXPECT_EQ(kbd_read_key(), 'a');
    // The next read returns it even before it has arrived.
    kbd_key_arrives_at_poll(100, 'r');
    EXPECT_EQ(kbd_read_key(), 'r');
    EXPECT_EQ(kbd_read_key(), 'q');
    // A new grv_init forgets it.
    kbd_key_arrives_at_poll(1, 'r');
    start_headless(0x100);
    kbd_use_bytes(nullptr, 0, false);
    EXPECT_FALSE(kbd_key_waiting());
}

TEST(Keys, RecordAppendsEveryKeyReadAndFlushesAtOnce)
{
    temp_folder temp;
    const std::string keys = temp.path("keys"), record = temp.path("record");
    write_file(keys, "12");
    write_file(record, "old");
    clear_kit_environment();
    setenv("VELMO_KEYS", keys.c_str(), 1);
    setenv("VELMO_RECORD", record.c_str(), 1);
    ASSERT_EQ(grv_init(0x100), 0);
    EXPECT_FALSE(kbd_key_waiting());
    EXPECT_EQ(read_file(record), "old");
    EXPECT_EQ(kbd_read_key(), '1');
    EXPECT_EQ(read_file(record), "old1");
    kbd_key_arrives_at_poll(1, 'D');
    EXPECT_TRUE(kbd_key_waiting());
    EXPECT_EQ(read_file(record), "old1");
    EXPECT_EQ(kbd_read_key(), 'D');
    EXPECT_EQ(kbd_read_key(), '2');
    EXPECT_EQ(kbd_read_key(), 'q');
    EXPECT_EQ(read_file(record), "old1D2q");
    // grv_init closes the record file; without VELMO_RECORD nothing is added.
    unsetenv("VELMO_RECORD");
    ASSERT_EQ(grv_init(0x100), 0);
    EXPECT_EQ(kbd_read_key(), '1');
    EXPECT_EQ(read_file(record), "old1D2q");
    clear_kit_environment();
}

TEST(Keys, FilesThatCannotBeOpenedFailGrvInitWithOneLine)
{
    temp_folder temp;
    const std::string missing = temp.dir + "/no/such/file";
    const struct {
        const char* name;
        std::string path;
    } cases[] = {{"VELMO_KEYS", missing},
                 {"VELMO_RECORD", missing},
                 {"VELMO_KEYS", temp.dir},
                 {"VELMO_RECORD", temp.dir}};
    for (const auto& [name, path] : cases) {
        clear_kit_environment();
        setenv(name, path.c_str(), 1);
        testing::internal::CaptureStderr();
        EXPECT_NE(grv_init(0x100), 0) << name;
        const std::string message = testing::internal::GetCapturedStderr();
        EXPECT_NE(message.find(name), std::string::npos) << message;
        EXPECT_EQ(std::count(message.begin(), message.end(), '\n'), 1) << message;
    }
    clear_kit_environment();
}

// Headless without a key file, as a user who pipes keys in: the menu's number
// and the keys share standard input, a poll never finds a key and the end of
// input reads as 'q'.
TEST(KeysDeathTest, HeadlessReadsStandardInputAfterTheMenuNumber)
{
    temp_folder temp;
    const std::string input = temp.path("input");
    write_file(input, "3\nrD");
    EXPECT_EXIT(
        {
            if (std::freopen(input.c_str(), "rb", stdin) == nullptr)
                std::_Exit(10);
            int mode = 0;
            if (std::scanf("%d", &mode) != 1 || mode != 3)
                std::_Exit(11);
            clear_kit_environment();
            if (grv_init(0x103) != 0)
                std::_Exit(12);
            const std::string seen = poll_and_read(5);
            std::_Exit(seen == "-\n-r-D-q-q" ? 0 : 13);
        },
        testing::ExitedWithCode(0), "");
}

}  // namespace
