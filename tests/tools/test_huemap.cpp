// huemap run as a user runs it: palette files of every format it reads,
// built byte by byte here, each against the exact 768 bytes it must give;
// and every way it refuses a file, each with its one line, status 1 and
// the palette left exactly as it was (or absent).
#include "tool_run.h"

#include <sys/stat.h>

#include <functional>

namespace {

using tool_run::bytes;
using tool_run::file_case;

const std::string huemap = HUEMAP_BIN;

struct rgb {
    int r, g, b;
};

// Colour k of the test palettes: every component moves from one colour to
// the next, so a colour read from the wrong line shows.
rgb colour(int k) { return {k, (255 - k) & 255, (k * 7) % 256}; }

bytes palette_of(const std::vector<rgb>& colours)
{
    bytes p;
    for (const rgb& c : colours)
        p += {static_cast<char>(c.r), static_cast<char>(c.g), static_cast<char>(c.b)};
    return p;
}

std::vector<rgb> colours(int n, int first = 0)
{
    std::vector<rgb> all;
    for (int k = 0; k < n; ++k)
        all.push_back(colour(first + k));
    return all;
}

// The palette of `n` colours filled to 256 by repeating them in order.
bytes repeated(const std::vector<rgb>& few)
{
    std::vector<rgb> all;
    for (std::size_t i = 0; i < 256; ++i)
        all.push_back(few[i % few.size()]);
    return palette_of(all);
}

std::string triple(const rgb& c, const char* between = " ")
{
    return std::to_string(c.r) + between + std::to_string(c.g) + between + std::to_string(c.b);
}

// Map text: one "R G B" a line with `tail` after it and `end` as line end.
bytes map_text(const std::vector<rgb>& lines, const std::string& tail = "",
               const std::string& end = "\n")
{
    bytes t;
    for (const rgb& c : lines)
        t += triple(c) + tail + end;
    return t;
}

const bytes old_palette(768, 'o');

struct good_case {
    std::string name;
    bytes file;
    bytes palette;
};

void PrintTo(const good_case& c, std::ostream* os) { *os << c.name; }

std::vector<good_case> good_cases()
{
    const auto all = colours(256);
    std::vector<good_case> cases;

    cases.push_back({"map_plain", map_text(all), palette_of(all)});
    cases.push_back(
        {"map_comment_after_each_colour", map_text(all, "  colour 12, 300 -1 x"), palette_of(all)});
    cases.push_back({"map_crlf", map_text(all, "", "\r\n"), palette_of(all)});
    {
        bytes t;
        for (const rgb& c : all)
            t += "  \t" + triple(c, "\t \t") + "\t\n";
        cases.push_back({"map_tabs_and_leading_blanks", t, palette_of(all)});
    }
    // Collections hold files of 257 and 356 lines: the lines after the
    // 256th colour are never read, whatever they hold.
    cases.push_back(
        {"map_257_lines", map_text(all) + "fire by someone, 300 300 300\n", palette_of(all)});
    cases.push_back(
        {"map_356_lines", map_text(all) + map_text(colours(100, 17)) + "x", palette_of(all)});
    cases.push_back({"map_no_line_end_at_the_end",
                     map_text(all).substr(0, map_text(all).size() - 1), palette_of(all)});
    {
        bytes t = "\n  \n";
        for (const rgb& c : colours(20))
            t += triple(c) + "\n\r\n";
        cases.push_back({"map_empty_lines_passed_over", t, repeated(colours(20))});
    }
    cases.push_back({"map_three_colours_repeated", map_text(colours(3, 40), " three"),
                     repeated(colours(3, 40))});
    cases.push_back({"map_leading_zeros", "000 0255 00012\n", repeated({{0, 255, 12}})});
    // 128 lines of "R G B\n" six bytes each: 768 bytes, and text.
    {
        bytes t;
        std::vector<rgb> six;
        for (int k = 0; k < 128; ++k) {
            six.push_back({k % 10, (k / 10) % 10, (k * 3) % 10});
            t += triple(six.back()) + "\n";
        }
        EXPECT_EQ(t.size(), 768u);
        cases.push_back({"map_of_exactly_768_bytes", t, repeated(six)});
    }
    cases.push_back({"map_after_a_byte_order_mark", "\xEF\xBB\xBF" + map_text(colours(5)),
                     repeated(colours(5))});

    {
        bytes t = "GIMP Palette\nName: Fire, warm\nColumns: 16\n#\n# made by hand\n\n";
        for (int k = 0; k < 256; ++k) {
            t += triple(all[static_cast<std::size_t>(k)], "  ") + "\tColour " + std::to_string(k) +
                 "\n";
            if (k % 50 == 0)
                t += "  # a comment among the colours\n\n";
        }
        cases.push_back({"gimp_names_and_comments", t, palette_of(all)});
    }
    cases.push_back({"gimp_more_than_256_colours",
                     "GIMP Palette\r\nName: long\r\n" + map_text(colours(300), "", "\r\n"),
                     palette_of(all)});
    cases.push_back({"gimp_four_colours_repeated",
                     "GIMP Palette\n" + map_text(colours(4, 9), " Untitled"),
                     repeated(colours(4, 9))});

    cases.push_back(
        {"jasc_256", "JASC-PAL\r\n0100\r\n256\r\n" + map_text(all, "", "\r\n"), palette_of(all)});
    cases.push_back({"jasc_16_repeated_and_what_follows_unread",
                     "JASC-PAL\n0100\n16\n" + map_text(colours(16, 3)) + "junk\n",
                     repeated(colours(16, 3))});

    {
        // Binary palettes: index 0 black, so never text.
        bytes b = palette_of(all);
        cases.push_back({"act_768_bytes", b, b});
        cases.push_back({"velmo_own_768_bytes", palette_of(colours(256, 1)).replace(0, 3, 3, '\0'),
                         palette_of(colours(256, 1)).replace(0, 3, 3, '\0')});
        cases.push_back({"act_772_bytes_all_colours", b + bytes("\x01\x00\xff\xff", 4), b});
        cases.push_back({"act_772_bytes_ten_colours_repeated", b + bytes("\x00\x0a\x00\x03", 4),
                         repeated(colours(10))});
    }
    {
        // 768 printable bytes that do not start with a digit are binary.
        bytes b;
        for (int i = 0; i < 768; ++i)
            b += static_cast<char>('A' + i % 26);
        cases.push_back({"printable_768_bytes_not_starting_with_a_digit", b, b});
    }
    {
        // A digit first, but a control byte inside: binary.
        bytes b = map_text(colours(128)).substr(0, 768);
        b.resize(768, ' ');
        b[700] = '\x01';
        cases.push_back({"text_like_768_bytes_with_a_control_byte", b, b});
    }
    return cases;
}

class huemap_reads : public testing::TestWithParam<good_case> {};

TEST_P(huemap_reads, each_format_into_its_exact_palette)
{
    const good_case& c = GetParam();
    for (const bool existing : {false, true}) {
        SCOPED_TRACE(existing ? "over an existing palette" : "into a new palette");
        file_case run{c.name,
                      {{"in", c.file}},
                      {"in", "out.pal"},
                      "",
                      0,
                      {{"in", c.file}, {"out.pal", c.palette}}};
        if (existing)
            run.before["out.pal"] = old_palette;
        tool_run::check_case(huemap, run);
    }
}

INSTANTIATE_TEST_SUITE_P(cases, huemap_reads, testing::ValuesIn(good_cases()),
                         [](const auto& info) { return info.param.name; });

struct bad_case {
    std::string name;
    bytes file;  // tool_run::folder_mark for a folder
    bytes out;
};

void PrintTo(const bad_case& c, std::ostream* os) { *os << c.name; }

std::vector<bad_case> bad_cases()
{
    const auto all = colours(256);
    bytes out_of_range = map_text(colours(11)) + "300 0 0 fire\n" + map_text(colours(20));
    bytes too_few = map_text(colours(4), "", "\r\n") + "1 2\r\n" + map_text(colours(4));
    bytes gimp_bad = "GIMP Palette\nName: x\n# 1\n\n1 2 3 a\n4 -5 6 b\n";
    return {
        {"value_out_of_range", out_of_range, "in line 12: 300 is not a colour value (0 to 255)\n"},
        {"too_few_numbers", too_few, "in line 5: only 2 of the 3 numbers red, green and blue\n"},
        {"a_word_for_a_number", "1 2 3\n4 five 6\n",
         "in line 2: five is not a colour value (0 to 255)\n"},
        {"commas_between_numbers", "1,2,3\n",
         "in line 1: 1,2,3 is not a colour value (0 to 255)\n"},
        {"gimp_negative_value", gimp_bad, "in line 6: -5 is not a colour value (0 to 255)\n"},
        {"gimp_without_colours", "GIMP Palette\nName: none\n#\n",
         "in: is a GIMP palette without a colour\n"},
        {"jasc_wrong_version", "JASC-PAL\n0200\n1\n1 2 3\n",
         "in line 2: 0200 is not the version 0100 of JASC-PAL\n"},
        {"jasc_bad_count", "JASC-PAL\n0100\nsixteen\n1 2 3\n",
         "in line 3: sixteen is not a colour count (1 or more)\n"},
        {"jasc_short", "JASC-PAL\n0100\n16\n" + map_text(colours(10)),
         "in: ends after 10 of the 16 colours it announces\n"},
        {"act_772_bytes_no_colours", palette_of(all) + bytes("\x00\x00\xff\xff", 4),
         "in: is an Adobe colour table of 0 colours (1 to 256 are possible)\n"},
        {"unknown_format", "\x89PNG\r\n\x1a\n" + bytes(100, '\0'),
         "in: is not a palette (map text, GIMP or JASC palette, Adobe colour table or 768 "
         "bytes)\n"},
        {"text_not_starting_with_a_digit", "# fire\n1 2 3\n",
         "in: is not a palette (map text, GIMP or JASC palette, Adobe colour table or 768 "
         "bytes)\n"},
        {"empty_file", "", "in: is empty\n"},
        {"a_folder", tool_run::folder_mark, "in: is a folder, not a palette\n"},
        {"too_large", bytes(2 << 20, '1'), "in: is too large for a palette (over 1 MiB)\n"},
    };
}

class huemap_refuses : public testing::TestWithParam<bad_case> {};

TEST_P(huemap_refuses, with_one_line_and_the_palette_kept)
{
    const bad_case& c = GetParam();
    for (const bool existing : {false, true}) {
        SCOPED_TRACE(existing ? "an existing palette" : "no palette yet");
        file_case run{c.name, {{"in", c.file}}, {"in", "out.pal"}, c.out, 1, {{"in", c.file}}};
        if (existing) {
            run.before["out.pal"] = old_palette;
            run.after["out.pal"] = old_palette;
        }
        tool_run::check_case(huemap, run);
    }
}

INSTANTIATE_TEST_SUITE_P(cases, huemap_refuses, testing::ValuesIn(bad_cases()),
                         [](const auto& info) { return info.param.name; });

// Every entry of the folder as it is seen: links by their target, files by
// their mode and bytes.
std::map<std::string, std::string> seen(const tool_run::scratch& folder)
{
    std::map<std::string, std::string> found;
    for (const auto& item : std::filesystem::directory_iterator(folder.path())) {
        struct stat info {};
        lstat(item.path().c_str(), &info);
        std::string& what = found[item.path().filename().string()];
        if (S_ISLNK(info.st_mode)) {
            what = "link to " + std::filesystem::read_symlink(item.path()).string();
        } else if (S_ISDIR(info.st_mode)) {
            what = "folder";
        } else {
            std::ifstream file(item.path(), std::ios::binary);
            what = std::to_string(info.st_mode & 07777) + " " +
                   bytes(std::istreambuf_iterator<char>(file), {});
        }
    }
    return found;
}

// The file missing, the file unreadable, a palette that may not be
// written, the same file named twice (also through a link), and the wrong
// number of names: one line, status 1, nothing in the folder changed.
TEST(huemap_refuses, files_it_cannot_use_and_keeps_the_folder)
{
    const uid_t nobody = 65534;
    const bytes good = map_text(colours(256));
    struct attempt {
        std::string name;
        std::function<void(const tool_run::scratch&)> make;
        std::vector<std::string> args;
        bytes out;
        // Permissions hold only for an ordinary user; root runs it as nobody.
        bool as_nobody = false;
    };
    const std::vector<attempt> attempts = {
        {"missing",
         [](const auto&) {},
         {"fire.map", "out.pal"},
         "fire.map: cannot be read (No such file or directory)\n"},
        {"unreadable",
         [&](const auto& f) {
             f.put("fire.map", good);
             chmod((f.path() / "fire.map").c_str(), 0);
         },
         {"fire.map", "out.pal"},
         "fire.map: cannot be read (Permission denied)\n",
         true},
        {"palette_read_only",
         [&](const auto& f) {
             f.put("fire.map", good);
             f.put("out.pal", old_palette);
             chmod((f.path() / "out.pal").c_str(), 0444);
         },
         {"fire.map", "out.pal"},
         "out.pal: cannot be written (Permission denied)\n",
         true},
        {"same_name",
         [&](const auto& f) { f.put("fire.map", good); },
         {"fire.map", "fire.map"},
         "fire.map: is the file being read\n"},
        {"same_file_other_spelling",
         [&](const auto& f) {
             f.put("fire.map", good);
             std::filesystem::create_directory(f.path() / "sub");
         },
         {"fire.map", "sub/../fire.map"},
         "sub/../fire.map: is the file being read\n"},
        {"same_file_through_a_link",
         [&](const auto& f) {
             f.put("fire.map", good);
             std::filesystem::create_symlink("fire.map", f.path() / "out.pal");
         },
         {"fire.map", "out.pal"},
         "out.pal: is the file being read\n"},
        {"one_name",
         [&](const auto& f) { f.put("fire.map", good); },
         {"fire.map"},
         "Usage: huemap FILE PALETTE\n"},
        {"three_names",
         [&](const auto& f) { f.put("fire.map", good); },
         {"fire.map", "a", "b"},
         "Usage: huemap FILE PALETTE\n"},
    };
    for (const attempt& a : attempts) {
        SCOPED_TRACE(a.name);
        tool_run::scratch folder;
        ASSERT_EQ(chmod(folder.path().c_str(), 0777), 0);
        a.make(folder);
        const auto before = seen(folder);
        const auto result = tool_run::run(
            huemap, a.args, folder.path(), {},
            a.as_nobody && getuid() == 0 ? std::optional<uid_t>(nobody) : std::nullopt);
        EXPECT_EQ(result.out, a.out);
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(seen(folder), before);
    }
}

// A full disk shows when the palette is finally closed: status 255 and no
// message, as the other two tools end then. A refusal before it keeps its
// own line and status 1.
TEST(huemap_writes, a_failed_final_close_ends_with_255_and_no_message)
{
    ASSERT_TRUE(tool_run::dev_full_is_device());
    struct attempt {
        bytes file;
        bytes out;
        int status;
    };
    for (const attempt& a :
         {attempt{map_text(colours(256)), "", 255},
          attempt{"1 2\n", "in line 1: only 2 of the 3 numbers red, green and blue\n", 1}}) {
        tool_run::scratch folder;
        folder.put("in", a.file);
        const auto result = tool_run::run(huemap, {"in", "/dev/full"}, folder.path());
        EXPECT_EQ(result.out, a.out);
        EXPECT_EQ(result.status, a.status);
        EXPECT_EQ(folder.listing(), (std::map<std::string, bytes>{{"in", a.file}}));
    }
    EXPECT_TRUE(tool_run::dev_full_is_device());
}

// The shipped palette texts are map text: huemap gives the very bytes the
// build made of them with huelist.
TEST(huemap_reads, the_shipped_palette_texts_as_huelist_does)
{
    for (const char* name :
         {"default", "greys", "fire", "blues", "sepia", "ice", "ocean", "rainbow", "sunset",
          "forest", "copper", "neon", "pastel", "twilight"}) {
        SCOPED_TRACE(name);
        tool_run::scratch folder;
        const std::string text = std::string(PALETTE_SOURCE_DIR) + "/" + name + ".txt";
        const auto result = tool_run::run(huemap, {text, "out.pal"}, folder.path());
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.status, 0);
        std::ifstream made(folder.path() / "out.pal", std::ios::binary);
        std::ifstream built(std::string(PALETTE_BUILD_DIR) + "/palettes/" + name + ".rgb",
                            std::ios::binary);
        EXPECT_EQ(bytes(std::istreambuf_iterator<char>(made), {}),
                  bytes(std::istreambuf_iterator<char>(built), {}));
    }
}

// --help and --version as the other tools answer them; the help states the
// rule for fewer than 256 colours.
TEST(huemap_info, help_and_version_on_standard_output)
{
    tool_run::scratch folder;
    auto result = tool_run::run(huemap, {"--help", "in", "out"}, folder.path());
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out.rfind("Usage: huemap FILE PALETTE\n", 0), 0u) << result.out;
    EXPECT_NE(result.out.find("Fewer than 256 colours are repeated in order"), std::string::npos);
    EXPECT_NE(result.out.find("      --version"), std::string::npos);
    result = tool_run::run(huemap, {"--version"}, folder.path());
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, "huemap (velmo) " + std::string(VELMO_VERSION) + "\n");
    EXPECT_TRUE(folder.listing().empty());
}

}  // namespace
