// --help and --version of all three programs, run as a user runs them: the
// text on standard output, status 0, and nothing else done (no file made,
// no screen, no menu, nothing read).
#include "tool_run.h"

namespace {

using tool_run::bytes;

struct info_case {
    std::string name;
    std::string program;
    std::vector<std::string> args;
    bytes starts;    // the first line
    bytes contains;  // a line further on
};

void PrintTo(const info_case& c, std::ostream* os) { *os << c.name; }

const std::string version = VELMO_VERSION;

std::vector<info_case> info_cases()
{
    const std::string velmo = VELMO_BIN;
    const std::string huelist = HUELIST_BIN;
    const std::string huegrab = HUEGRAB_BIN;
    return {
        {"velmo_help", velmo, {"--help"}, "Usage: velmo [MODE]\n", "  q          quit\n"},
        {"velmo_help_before_a_mode",
         velmo,
         {"--help", "3"},
         "Usage: velmo [MODE]\n",
         "  5  1280x1024\n"},
        {"velmo_help_after_the_iteration_limit",
         velmo,
         {"--iterations", "4096", "--help"},
         "Usage: velmo [MODE]\n",
         "  I  i       double / halve"},
        {"velmo_version", velmo, {"--version"}, "velmo " + version + "\n", ""},
        {"huelist_help", huelist, {"--help"}, "Usage: huelist TEXT PALETTE\n", "      --version"},
        {"huelist_help_with_files",
         huelist,
         {"--help", "in.txt", "out.rgb"},
         "Usage: huelist TEXT PALETTE\n",
         "      --help"},
        {"huelist_version", huelist, {"--version"}, "huelist (velmo) " + version + "\n", ""},
        {"huegrab_help",
         huegrab,
         {"--help"},
         "Usage: huegrab BITMAP [PALETTE]\n",
         "      --version"},
        {"huegrab_help_with_a_palette",
         huegrab,
         {"--help", "out.pal"},
         "Usage: huegrab BITMAP [PALETTE]\n",
         "temp.pal"},
        {"huegrab_version",
         huegrab,
         {"--version", "out.pal"},
         "huegrab (velmo) " + version + "\n",
         ""},
    };
}

class info_option : public testing::TestWithParam<info_case> {};

TEST_P(info_option, answers_on_standard_output)
{
    const info_case& c = GetParam();
    tool_run::scratch folder;
    // A program that missed the option would read this as a menu choice.
    const auto result = tool_run::run(c.program, c.args, folder.path(), "1\nq");
    EXPECT_EQ(result.status, 0);
    ASSERT_GE(result.out.size(), c.starts.size());
    EXPECT_EQ(result.out.substr(0, c.starts.size()), c.starts);
    EXPECT_NE(result.out.find(c.contains), std::string::npos) << result.out;
    EXPECT_EQ(result.out.back(), '\n');
    if (c.contains.empty()) {
        EXPECT_EQ(result.out, c.starts) << "--version is one line";
    }
    EXPECT_EQ(result.out.find("1: 640x400"), std::string::npos) << "the mode menu was shown";
    EXPECT_TRUE(folder.listing().empty());
}

INSTANTIATE_TEST_SUITE_P(cases, info_option, testing::ValuesIn(info_cases()),
                         [](const auto& info) { return info.param.name; });

// Only the first argument is looked at: the options as later arguments
// are file names like any other.
TEST(info_option, later_arguments_are_names)
{
    tool_run::scratch folder;
    auto result = tool_run::run(HUELIST_BIN, {"in.txt", "--help"}, folder.path());
    EXPECT_EQ(result.out, "Can't find files!\n");
    EXPECT_EQ(result.status, 1);
    result = tool_run::run(HUEGRAB_BIN, {"in.bmp", "--version"}, folder.path());
    EXPECT_EQ(result.out, "Can't find in.bmp!\n");
    EXPECT_EQ(result.status, 1);
    EXPECT_TRUE(folder.listing().empty());
}

}  // namespace
