// The converters' bad-input audit: one table of tool by condition, inputs
// and outputs that are folders, FIFOs, a full disk, a device or huge files.
// Each case has one outcome (message, status, what is left behind); device
// nodes stay intact after every run (audit_run.h checks them).
#include <sys/stat.h>

#include "audit_run.h"

namespace {

using audit::bytes;

bytes numbers_text()
{
    bytes t;
    for (int i = 0; i < 768; ++i)
        t += std::to_string(i % 256) + (i % 3 == 2 ? "\n" : " ");
    return t;
}

bytes numbers_palette()
{
    bytes p;
    for (int i = 0; i < 768; ++i)
        p += static_cast<char>(i % 256);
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

// What a case does to the input "in" and the palette named in its arguments.
enum class condition {
    input_is_folder,   // "in" is a folder
    output_is_folder,  // "in" holds the input; "out" is a folder
    fifos,             // "in" and "out" are FIFOs, fed and drained into "got"
    full_disk,         // "in" holds the input; the palette is /dev/full
    device_input,      // the input is a device named in the arguments
    huge_input,        // "in" holds the input and then zero bytes, sparse
};

struct tool_case {
    const char* name;
    const char* program;
    condition what;
    bytes input;  // the bytes of "in", where it is a file or fed to a FIFO
    std::vector<std::string> args;
    bytes out;
    int status;
    // The file checked after the run, and its bytes (nullopt: absent);
    // none for a folder as the palette, which must stay an empty folder.
    const char* left = nullptr;
    std::optional<bytes> left_bytes = std::nullopt;
    std::uintmax_t huge_size = 0;  // huge_input: the size of "in"
};

void PrintTo(const tool_case& c, std::ostream* os) { *os << c.name; }

class converter_audit : public testing::TestWithParam<tool_case> {};

TEST_P(converter_audit, gives_its_one_outcome)
{
    const tool_case& c = GetParam();
    audit::folder f;
    pid_t writer = -1, reader = -1;
    switch (c.what) {
    case condition::input_is_folder:
        ASSERT_EQ(mkdir(f.at("in").c_str(), 0755), 0);
        break;
    case condition::output_is_folder:
        f.put("in", c.input);
        ASSERT_EQ(mkdir(f.at("out").c_str(), 0755), 0);
        break;
    case condition::fifos:
        ASSERT_EQ(mkfifo(f.at("in").c_str(), 0644), 0);
        ASSERT_EQ(mkfifo(f.at("out").c_str(), 0644), 0);
        writer = audit::feed_fifo(f.at("in"), c.input);
        reader = audit::drain_fifo(f.at("out"), f.at("got"));
        break;
    case condition::full_disk:
        f.put("in", c.input);
        break;
    case condition::device_input:
        break;
    case condition::huge_input:
        f.put("in", c.input);
        std::filesystem::resize_file(f.path / "in", c.huge_size);
        break;
    }
    audit::options o;
    o.args = c.args;
    o.seconds = 60;
    const audit::outcome r = audit::run(c.program, f.path, o);
    EXPECT_FALSE(r.hung);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.status, c.status);
    if (c.what == condition::fifos) {
        EXPECT_EQ(audit::reap(writer), 0);
        EXPECT_EQ(audit::reap(reader), 0);
    }
    if (c.what == condition::output_is_folder) {
        EXPECT_TRUE(std::filesystem::is_directory(f.path / "out"));
        EXPECT_TRUE(std::filesystem::is_empty(f.path / "out"));
    }
    if (c.left != nullptr) {
        EXPECT_EQ(f.get(c.left), c.left_bytes) << c.left;
    }
}

const bytes no_bytes;

INSTANTIATE_TEST_SUITE_P(
    tool_by_condition, converter_audit,
    testing::Values(tool_case{"huelist_input_is_folder",
                              HUELIST_BIN,
                              condition::input_is_folder,
                              no_bytes,
                              {"in", "out.rgb"},
                              "Can't find files!\n",
                              1,
                              "out.rgb",
                              std::nullopt},
                    tool_case{"huelist_output_is_folder",
                              HUELIST_BIN,
                              condition::output_is_folder,
                              numbers_text(),
                              {"in", "out"},
                              "Can't find files!\n",
                              1},
                    tool_case{"huelist_fifos_work_like_files",
                              HUELIST_BIN,
                              condition::fifos,
                              numbers_text(),
                              {"in", "out"},
                              "",
                              0,
                              "got",
                              numbers_palette()},
                    tool_case{"huelist_full_disk_gives_255",
                              HUELIST_BIN,
                              condition::full_disk,
                              numbers_text(),
                              {"in", "/dev/full"},
                              "",
                              255},
                    tool_case{"huelist_null_device_input_is_premature",
                              HUELIST_BIN,
                              condition::device_input,
                              no_bytes,
                              {"/dev/null", "out.rgb"},
                              "Premature end of file!\n",
                              1,
                              "out.rgb",
                              bytes()},
                    // 64 MiB of zero bytes are one token (no white space), worth 0.
                    tool_case{"huelist_huge_input_of_one_token_is_one_number",
                              HUELIST_BIN,
                              condition::huge_input,
                              no_bytes,
                              {"in", "out.rgb"},
                              "Premature end of file!\n",
                              1,
                              "out.rgb",
                              bytes(1, '\0'),
                              64u << 20},
                    tool_case{"huegrab_input_is_folder",
                              HUEGRAB_BIN,
                              condition::input_is_folder,
                              no_bytes,
                              {"in"},
                              "Can't find in!\n",
                              1,
                              "temp.pal",
                              std::nullopt},
                    tool_case{"huegrab_output_is_folder",
                              HUEGRAB_BIN,
                              condition::output_is_folder,
                              bitmap8(),
                              {"in", "out"},
                              "Can't write to out!\n",
                              1},
                    // A bitmap from a pipe cannot be positioned; it is read forward.
                    tool_case{"huegrab_fifos_work_like_files",
                              HUEGRAB_BIN,
                              condition::fifos,
                              bitmap8(),
                              {"in", "out"},
                              "",
                              0,
                              "got",
                              bitmap8_palette()},
                    tool_case{"huegrab_full_disk_gives_255",
                              HUEGRAB_BIN,
                              condition::full_disk,
                              bitmap8(),
                              {"in", "/dev/full"},
                              "",
                              255},
                    tool_case{"huegrab_full_device_input_is_not_a_bitmap",
                              HUEGRAB_BIN,
                              condition::device_input,
                              no_bytes,
                              {"/dev/full", "out.pal"},
                              "Not a bitmap!\n",
                              1,
                              "out.pal",
                              std::nullopt},
                    // 4 GiB, sparse, behind a valid table: only the first bytes are read.
                    tool_case{"huegrab_huge_input_gives_its_table",
                              HUEGRAB_BIN,
                              condition::huge_input,
                              bitmap8(),
                              {"in", "out.pal"},
                              "",
                              0,
                              "out.pal",
                              bitmap8_palette(),
                              4ull << 30}),
    [](const testing::TestParamInfo<tool_case>& info) { return std::string(info.param.name); });

}  // namespace
