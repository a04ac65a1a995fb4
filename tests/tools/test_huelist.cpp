// huelist run as a user runs it: texts built byte by byte, the palette's
// exact bytes, standard output and exit status compared.
#include "tool_run.h"

#include <cstdint>

namespace {

using tool_run::bytes;
using tool_run::file_case;

// HUELIST_BIN has to be defined when this is compiled; its value is the program that check_case
// and run start.
const std::string program = HUELIST_BIN;
// The cases expect this one message for too few arguments, a text that can't be read and a palette
// that can't be written. Output is compared exactly, so the line break belongs to it.
const bytes cant_find = "Can't find files!\n";
const bytes premature = "Premature end of file!\n";

// The k-th sample value: 37 is odd, so any 256 in a row hold every byte,
// 10, 13 and 26 among them.
int sample(int k) { return (k * 37 + 11) % 256; }

// `n` sample numbers from the k-th on, separated by `sep`.
bytes numbers(int n, const bytes& sep = "\n", int from = 0)
{
    bytes text;
    for (int k = from; k < from + n; ++k) {
        // The separator goes before each number but the first, so the text ends on a digit and a
        // case adds its own ending. numbers(2, " ", 1) gives "48 85".
        if (k > from)
            text += sep;
        text += std::to_string(sample(k));
    }
    return text;
}

// The palette of the first `n` sample numbers from the k-th on.
bytes samples(int n, int from = 0)
{
    // For the same `n` and `from` this matches numbers() entry for entry: samples(2, 1) holds the
    // bytes 48 and 85.
    bytes palette;
    for (int k = from; k < from + n; ++k)
        palette += static_cast<char>(sample(k));
    return palette;
}

// The byte of one token, worked out apart from the program's way: only the
// last eight leading digits matter, since 10^8 is a multiple of 256.
char reference_byte(const bytes& token)
{
    std::size_t at = 0;
    bool minus = false;
    // Just one sign is taken, and `at` moves past it whether it is plus or minus. In "+-5" the
    // second sign then stands where a digit should, so the value is 0.
    if (at < token.size() && (token[at] == '+' || token[at] == '-'))
        minus = token[at++] == '-';
    std::size_t end = at;
    while (end < token.size() && token[end] >= '0' && token[end] <= '9')
        ++end;
    // Cutting to eight digits also keeps stoull in range for a token of 100000 digits. 768 fives
    // become 55555555, which leaves 227.
    const std::size_t begin = end - at > 8 ? end - 8 : at;
    // Without a leading digit the substring would be empty and stoull would throw, so "abc", "-"
    // and "--" are given 0 here.
    const std::uint64_t value = begin == end ? 0 : std::stoull(token.substr(begin, end - begin));
    // A negative number wraps round: -300 has remainder 44 and becomes 256 - 44 = 212. The outer %
    // 256 matters for -256, where 256 - 0 would otherwise give 256.
    const std::uint64_t residue = minus ? (256 - value % 256) % 256 : value % 256;
    return static_cast<char>(residue);
}

// A full text that starts with `tokens` and is filled up with sample
// numbers, and the palette the reference gives for it.
std::pair<bytes, bytes> led_by(const std::vector<bytes>& tokens)
{
    bytes text;
    bytes palette;
    // Each token is followed by a space, so a token must hold no white space itself, or the text
    // would have more entries than the palette.
    for (const auto& token : tokens) {
        text += token + " ";
        palette += reference_byte(token);
    }
    // Filling up to 768 entries keeps the program from reporting a premature end. The 24 tokens of
    // the token table leave 744 sample numbers, counted from sample 0 again. More than 768 tokens
    // would make this negative.
    const int rest = 768 - static_cast<int>(tokens.size());
    return {text + numbers(rest), palette + samples(rest)};
}

// One number per line gives the palette; every layout must give it too.
file_case converts(const std::string& name, const bytes& text, const bytes& palette,
                   const bytes& out = {}, int status = 0)
{
    // The fields go by position: name, files before the run, arguments, expected output, exit
    // status, files afterwards, and optionally the piped input. The palette is expected even with
    // status 1, because a text that ends early still leaves the bytes read so far.
    return {name,
            {{"in.txt", text}},
            {"in.txt", "out.rgb"},
            out,
            status,
            {{"in.txt", text}, {"out.rgb", palette}}};
}

std::vector<file_case> text_cases()
{
    const bytes full = samples(768);
    bytes three_per_line;
    bytes one_per_cr_lf_line;
    for (int k = 0; k < 768; ++k) {
        three_per_line += std::to_string(sample(k)) + (k % 3 == 2 ? "\n" : "\t  ");
        one_per_cr_lf_line += std::to_string(sample(k)) + "\r\n";
    }
    // A carriage return is dropped and does not separate, so "1\r2\n" reads as 12 and the palette
    // is 768 bytes of 0x0c. Were it a separator, the bytes would alternate between 1 and 2.
    bytes cr_lf_pairs;
    for (int k = 0; k < 768; ++k)
        cr_lf_pairs += "1\r2\n";
    const bytes fives(768, '5');
    // With its carriage returns dropped this text is a single token of 768 fives, so the case
    // expects one byte and a premature end.
    bytes cr_only;
    for (int k = 0; k < 768; ++k)
        cr_only += "5\r";

    // Digits count up to the first other character: "12abc" gives 12, "3.9" gives 3, "0x1F" gives
    // 0 and "9-9" gives 9. The zero byte needs an explicit length, since a plain literal would end
    // before it.
    const auto [table_text, table_palette] = led_by({
        "0",   "255", "+7",   "256", "300",  "-1",   "-256",         "12abc",
        "3.9", "abc", "-",    "+",   "0x1F", "+-5",  "-+5",          "--",
        "++",  "-0",  "-300", "007", "9-9",  "\x7f", bytes("\0", 1), "\xff\x80",
    });
    const auto [long_text, long_palette] = led_by({
        "1234567890123456789012345678901234567890",
        "-1234567890123456789012345678901234567890",
        "+9999999999999999999999999999999999999999",
        "0000000000000000000000000000000000000255",
        bytes(100000, '9'),
        bytes(50000, '7') + "x" + bytes(50000, '3'),
        bytes(100000, 'z'),
    });

    // Byte 0x1a ends the text wherever it stands, even inside a token: "12", 0x1a, "34" yields
    // just 12. That literal is split in two because "\x1a34" would be read as one longer hex
    // escape. Numbers behind the 768th are ignored without a message.
    return {
        converts("one_per_line", numbers(768) + "\n", full),
        converts("no_break_after_last", numbers(768), full),
        converts("ctrl_z_after_last", numbers(768) + "\x1a", full),
        converts("ctrl_z_right_behind_last", numbers(768) + "\x1a" + "junk", full),
        converts("cr_lf_lines", one_per_cr_lf_line, full),
        converts("three_per_line_tabs_and_spaces", three_per_line, full),
        converts("all_on_one_line", numbers(768, " "), full),
        converts("every_white_space", " \t" + numbers(768, "\v\f \t\r\n\n") + "\f\v", full),
        converts("carriage_returns_inside_numbers", "\r1\r2\r\n" + numbers(767, "\r\n\r", 1),
                 "\x0c" + samples(767, 1)),
        converts("769_numbers", numbers(769), full),
        converts("more_behind_the_768th", numbers(1000) + "\n" + "\x1a\x1a junk", full),
        converts("767_numbers", numbers(767) + "\n", samples(767), premature, 1),
        converts("empty", "", "", premature, 1),
        converts("only_white_space", " \t\r\n\v\f\r\n ", "", premature, 1),
        converts("only_ctrl_z", "\x1a" + numbers(768), "", premature, 1),
        converts("ctrl_z_in_the_middle", numbers(400) + "\n\x1a" + numbers(768), samples(400),
                 premature, 1),
        converts("ctrl_z_ends_a_token",
                 "12\x1a"
                 "34 " +
                     numbers(767),
                 "\x0c", premature, 1),
        converts("cr_only_lines_run_together", cr_lf_pairs, bytes(768, '\x0c')),
        converts("cr_only_text_is_one_token", cr_only, bytes(1, reference_byte(fives)), premature,
                 1),
        converts("token_table", table_text, table_palette),
        converts("long_tokens", long_text, long_palette),
    };
}

class huelist_text : public testing::TestWithParam<file_case> {};

TEST_P(huelist_text, converts) { tool_run::check_case(program, GetParam()); }

// googletest wants parameter names that are unique within the suite and made of letters, digits
// and underscores, which limits how a new case can be named.
INSTANTIATE_TEST_SUITE_P(cases, huelist_text, testing::ValuesIn(text_cases()), tool_run::case_name);

std::vector<file_case> argument_cases()
{
    const bytes text = numbers(768);
    // Longer than the 768 bytes of a full palette, so a file that was overwritten but not
    // shortened would show leftover 'o' bytes.
    const bytes old(2000, 'o');
    // Where the text can't be read, an existing out.rgb must stay as it was and a missing one must
    // not appear, so the program may not touch the palette before the text is open. A premature
    // end is different: "1 2 3" replaces the 2000 old bytes with three.
    return {
        {"no_argument", {}, {}, cant_find, 1, {}},
        {"text_only", {{"in.txt", text}}, {"in.txt"}, cant_find, 1, {{"in.txt", text}}},
        {"text_missing", {}, {"in.txt", "out.rgb"}, cant_find, 1, {}},
        {"text_missing_palette_kept",
         {{"out.rgb", old}},
         {"in.txt", "out.rgb"},
         cant_find,
         1,
         {{"out.rgb", old}}},
        {"text_is_a_folder_palette_kept",
         {{"in.txt", tool_run::folder_mark}, {"out.rgb", old}},
         {"in.txt", "out.rgb"},
         cant_find,
         1,
         {{"in.txt", tool_run::folder_mark}, {"out.rgb", old}}},
        {"text_is_a_folder_palette_not_made",
         {{"in.txt", tool_run::folder_mark}},
         {"in.txt", "out.rgb"},
         cant_find,
         1,
         {{"in.txt", tool_run::folder_mark}}},
        {"palette_is_a_folder",
         {{"in.txt", text}, {"out.rgb", tool_run::folder_mark}},
         {"in.txt", "out.rgb"},
         cant_find,
         1,
         {{"in.txt", text}, {"out.rgb", tool_run::folder_mark}}},
        {"premature_end_still_writes_what_was_read",
         {{"in.txt", "1 2 3"}, {"out.rgb", old}},
         {"in.txt", "out.rgb"},
         premature,
         1,
         {{"in.txt", "1 2 3"}, {"out.rgb", "\x01\x02\x03"}}},
        {"palette_folder_missing",
         {{"in.txt", text}},
         {"in.txt", "no/out.rgb"},
         cant_find,
         1,
         {{"in.txt", text}}},
        {"both_missing", {}, {"in.txt", "no/out.rgb"}, cant_find, 1, {}},
        {"earlier_palette_replaced",
         {{"in.txt", text}, {"out.rgb", old}},
         {"in.txt", "out.rgb"},
         "",
         0,
         {{"in.txt", text}, {"out.rgb", samples(768)}}},
        {"arguments_after_the_second_ignored",
         {{"in.txt", text}},
         {"in.txt", "out.rgb", "more.rgb", "x"},
         "",
         0,
         {{"in.txt", text}, {"out.rgb", samples(768)}}},
        {"numbers_piped_in",
         {},
         {"/dev/stdin", "out.rgb"},
         "",
         0,
         {{"out.rgb", samples(768)}},
         "\r\n" + numbers(768, "\r\n") + "\x1a"},
    };
}

class huelist_arguments : public testing::TestWithParam<file_case> {};

TEST_P(huelist_arguments, reports) { tool_run::check_case(program, GetParam()); }

INSTANTIATE_TEST_SUITE_P(cases, huelist_arguments, testing::ValuesIn(argument_cases()),
                         tool_run::case_name);

// The final close is where buffered bytes meet a full disk: status 255 and
// no message. An earlier failure keeps its own report.
TEST(huelist_full_disk, final_close_fails_with_255)
{
    // If /dev/full were an ordinary file, writing to it would succeed and the statuses below would
    // mean nothing, so the test stops here.
    ASSERT_TRUE(tool_run::dev_full_is_device());
    struct attempt {
        bytes text;
        bytes out;
        int status;
    };
    // 768 numbers convert without complaint until the close fails, giving 255; with 767 the
    // premature end is reported first and its status 1 must survive the failing close.
    for (const attempt& a : {attempt{numbers(768), "", 255}, attempt{numbers(767), premature, 1}}) {
        // Made inside the loop, so each attempt starts in an empty folder and the listing shows
        // what that run alone left behind.
        tool_run::scratch folder;
        folder.put("in.txt", a.text);
        const auto result = tool_run::run(program, {"in.txt", "/dev/full"}, folder.path());
        EXPECT_EQ(result.out, a.out);
        EXPECT_EQ(result.status, a.status);
        EXPECT_EQ(folder.listing(), (std::map<std::string, bytes>{{"in.txt", a.text}}));
    }
    // Checked again because a program that deleted and recreated its output path would have
    // replaced the device with a file.
    EXPECT_TRUE(tool_run::dev_full_is_device());
}

}  // namespace
