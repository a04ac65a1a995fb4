// The converters' bad-input audit: inputs and outputs that are folders,
// FIFOs, a full disk, the null device or huge files. Each case has one
// outcome (message, status, what is left behind); device nodes stay intact
// after every run (audit_run.h checks them).
#include <sys/stat.h>

#include "audit_run.h"

namespace {

using audit::bytes;

bytes numbers_text()
{
    bytes t;
    for (int i = 0; i < 768; ++i) t += std::to_string(i % 256) + (i % 3 == 2 ? "\n" : " ");
    return t;
}

bytes numbers_palette()
{
    bytes p;
    for (int i = 0; i < 768; ++i) p += static_cast<char>(i % 256);
    return p;
}

// An 8-bit bitmap's headers and colour table, entry k stored as blue k,
// green 2k, red 3k, reserved 0.
bytes bitmap8()
{
    bytes b(54, '\0');
    b[0] = 'B';
    b[1] = 'M';
    b[28] = 8;
    for (int k = 0; k < 256; ++k) {
        b += static_cast<char>(k);
        b += static_cast<char>(2 * k);
        b += static_cast<char>(3 * k);
        b += '\0';
    }
    return b;
}

bytes bitmap8_palette()
{
    bytes p;
    for (int k = 0; k < 256; ++k) {
        p += static_cast<char>(3 * k);
        p += static_cast<char>(2 * k);
        p += static_cast<char>(k);
    }
    return p;
}

audit::outcome run(const char* program, const audit::folder& f, std::vector<std::string> args)
{
    audit::options o;
    o.args = std::move(args);
    o.seconds = 60;
    return audit::run(program, f.path, o);
}

TEST(huelist_audit, text_that_is_a_folder_cannot_be_opened)
{
    audit::folder f;
    ASSERT_EQ(mkdir(f.at("in").c_str(), 0755), 0);
    const auto r = run(HUELIST_BIN, f, {"in", "out.rgb"});
    EXPECT_EQ(r.out, "Can't find files!\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(f.get("out.rgb"), std::nullopt);
}

TEST(huelist_audit, palette_that_is_a_folder_cannot_be_opened_and_stays)
{
    audit::folder f;
    f.put("in.txt", numbers_text());
    ASSERT_EQ(mkdir(f.at("out").c_str(), 0755), 0);
    const auto r = run(HUELIST_BIN, f, {"in.txt", "out"});
    EXPECT_EQ(r.out, "Can't find files!\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(std::filesystem::is_directory(f.path / "out"));
    EXPECT_TRUE(std::filesystem::is_empty(f.path / "out"));
}

TEST(huelist_audit, fifos_in_and_out_work_like_files)
{
    audit::folder f;
    ASSERT_EQ(mkfifo(f.at("in").c_str(), 0644), 0);
    ASSERT_EQ(mkfifo(f.at("out").c_str(), 0644), 0);
    const pid_t writer = audit::feed_fifo(f.at("in"), numbers_text());
    const pid_t reader = audit::drain_fifo(f.at("out"), f.at("got"));
    const auto r = run(HUELIST_BIN, f, {"in", "out"});
    EXPECT_FALSE(r.hung);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(audit::reap(writer), 0);
    EXPECT_EQ(audit::reap(reader), 0);
    EXPECT_EQ(f.get("got"), numbers_palette());
}

TEST(huelist_audit, full_disk_gives_255_and_leaves_the_device)
{
    audit::folder f;
    f.put("in.txt", numbers_text());
    const auto r = run(HUELIST_BIN, f, {"in.txt", "/dev/full"});
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.status, 255);
}

TEST(huelist_audit, null_device_text_is_premature)
{
    audit::folder f;
    const auto r = run(HUELIST_BIN, f, {"/dev/null", "out.rgb"});
    EXPECT_EQ(r.out, "Premature end of file!\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(f.get("out.rgb"), bytes());
}

// 64 MiB of zero bytes are one token (no white space), worth 0.
TEST(huelist_audit, huge_text_of_one_token_is_one_number)
{
    audit::folder f;
    f.put("in.txt", "");
    std::filesystem::resize_file(f.path / "in.txt", 64u << 20);
    const auto r = run(HUELIST_BIN, f, {"in.txt", "out.rgb"});
    EXPECT_FALSE(r.hung);
    EXPECT_EQ(r.out, "Premature end of file!\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(f.get("out.rgb"), bytes(1, '\0'));
}

TEST(huegrab_audit, bitmap_that_is_a_folder_cannot_be_opened)
{
    audit::folder f;
    ASSERT_EQ(mkdir(f.at("in").c_str(), 0755), 0);
    const auto r = run(HUEGRAB_BIN, f, {"in"});
    EXPECT_EQ(r.out, "Can't find in!\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(f.get("temp.pal"), std::nullopt);
}

TEST(huegrab_audit, palette_that_is_a_folder_cannot_be_written_and_stays)
{
    audit::folder f;
    f.put("in.bmp", bitmap8());
    ASSERT_EQ(mkdir(f.at("out").c_str(), 0755), 0);
    const auto r = run(HUEGRAB_BIN, f, {"in.bmp", "out"});
    EXPECT_EQ(r.out, "Can't write to out!\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(std::filesystem::is_empty(f.path / "out"));
}

// A bitmap from a pipe cannot be positioned; it is read forward instead.
TEST(huegrab_audit, fifos_in_and_out_work_like_files)
{
    audit::folder f;
    ASSERT_EQ(mkfifo(f.at("in").c_str(), 0644), 0);
    ASSERT_EQ(mkfifo(f.at("out").c_str(), 0644), 0);
    const pid_t writer = audit::feed_fifo(f.at("in"), bitmap8());
    const pid_t reader = audit::drain_fifo(f.at("out"), f.at("got"));
    const auto r = run(HUEGRAB_BIN, f, {"in", "out"});
    EXPECT_FALSE(r.hung);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(audit::reap(writer), 0);
    EXPECT_EQ(audit::reap(reader), 0);
    EXPECT_EQ(f.get("got"), bitmap8_palette());
}

TEST(huegrab_audit, full_disk_gives_255_and_leaves_the_device)
{
    audit::folder f;
    f.put("in.bmp", bitmap8());
    const auto r = run(HUEGRAB_BIN, f, {"in.bmp", "/dev/full"});
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.status, 255);
}

TEST(huegrab_audit, device_as_bitmap_is_not_a_bitmap)
{
    audit::folder f;
    const auto r = run(HUEGRAB_BIN, f, {"/dev/full", "out.pal"});
    EXPECT_EQ(r.out, "Not a bitmap!\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(f.get("out.pal"), std::nullopt);
}

// 4 GiB, sparse, behind a valid table: only the first bytes are read.
TEST(huegrab_audit, huge_bitmap_gives_its_table)
{
    audit::folder f;
    f.put("in.bmp", bitmap8());
    std::filesystem::resize_file(f.path / "in.bmp", 4ull << 30);
    const auto r = run(HUEGRAB_BIN, f, {"in.bmp", "out.pal"});
    EXPECT_FALSE(r.hung);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(f.get("out.pal"), bitmap8_palette());
}

}  // namespace
