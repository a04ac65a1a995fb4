// What both converters do with the palette file they name: a run that
// converts nothing leaves it exactly as it was (or absent), the file being
// read is never the one written, links are written through and
// permissions kept. Folders are built entry by entry, links included, and
// compared whole before and after.
#include "tool_run.h"

#include <sys/stat.h>

#include <fcntl.h>
#include <unistd.h>

#include <thread>

namespace {

using tool_run::bytes;

const std::string huelist = HUELIST_BIN;
const std::string huegrab = HUEGRAB_BIN;

// 768 numbers and the palette they make.
bytes text()
{
    bytes t;
    for (int i = 0; i < 768; ++i)
        t += std::to_string((i * 5) % 256) + "\n";
    return t;
}

bytes text_palette()
{
    bytes p;
    for (int i = 0; i < 768; ++i)
        p += static_cast<char>((i * 5) % 256);
    return p;
}

// A classic 8-bit bitmap, table entry k stored as blue k, green 255 - k,
// red 7k, and its palette.
bytes bitmap()
{
    bytes b(54, '\0');
    b[0] = 'B';
    b[1] = 'M';
    b[14] = 40;
    b[28] = 8;
    for (int k = 0; k < 256; ++k)
        b += {static_cast<char>(k), static_cast<char>(255 - k), static_cast<char>(7 * k), 0};
    return b;
}

bytes bitmap_palette()
{
    bytes p;
    for (int k = 0; k < 256; ++k)
        p += {static_cast<char>(7 * k), static_cast<char>(255 - k), static_cast<char>(k)};
    return p;
}

const bytes old_palette(768, 'o');

// One entry of a folder: a file (with its mode), a symbolic link to
// `content`, a hard link to the entry named `content`, or a folder.
struct entry {
    std::string name;
    char kind;  // 'f', 's', 'h' or 'd'
    bytes content;
    mode_t mode = 0644;
};

void build(const tool_run::scratch& folder, const std::vector<entry>& entries)
{
    for (const entry& e : entries) {
        const auto path = folder.path() / e.name;
        switch (e.kind) {
        case 'f':
            folder.put(e.name, e.content);
            ASSERT_EQ(chmod(path.c_str(), e.mode), 0);
            break;
        case 's':
            std::filesystem::create_symlink(e.content, path);
            break;
        case 'h':
            std::filesystem::create_hard_link(folder.path() / e.content, path);
            break;
        case 'd':
            std::filesystem::create_directory(path);
            break;
        }
    }
}

// Every entry as it is seen: links by their target, files by their mode,
// link count and bytes, folders by what they hold.
std::map<std::string, std::string> snapshot(const tool_run::scratch& folder)
{
    std::map<std::string, std::string> seen;
    for (const auto& item : std::filesystem::directory_iterator(folder.path())) {
        const std::string name = item.path().filename().string();
        struct stat info {};
        lstat(item.path().c_str(), &info);
        if (S_ISLNK(info.st_mode)) {
            seen[name] = "link to " + std::filesystem::read_symlink(item.path()).string();
        } else if (S_ISDIR(info.st_mode)) {
            seen[name] = "folder of " + std::to_string(std::distance(
                                            std::filesystem::directory_iterator(item.path()),
                                            std::filesystem::directory_iterator()));
        } else {
            std::ifstream file(item.path(), std::ios::binary);
            const bytes content(std::istreambuf_iterator<char>(file), {});
            char mode[8];
            std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(info.st_mode & 07777));
            seen[name] = std::string("file ") + mode + " links " + std::to_string(info.st_nlink) +
                         " bytes " + content;
        }
    }
    return seen;
}

std::string file_seen(const bytes& content, mode_t mode = 0644, int links = 1)
{
    char text[8];
    std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode));
    return std::string("file ") + text + " links " + std::to_string(links) + " bytes " + content;
}

struct kept_case {
    std::string name;
    std::string program;
    std::vector<entry> before;
    std::vector<std::string> args;
    bytes out;
};

void PrintTo(const kept_case& c, std::ostream* os) { *os << c.name; }

// Runs the case in a folder built from it: its one line, status 1, and the
// folder exactly as before.
void check_untouched(const kept_case& c)
{
    tool_run::scratch folder;
    build(folder, c.before);
    const auto before = snapshot(folder);
    const auto result = tool_run::run(c.program, c.args, folder.path());
    EXPECT_EQ(result.out, c.out);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(snapshot(folder), before);
}

// The states a palette name can be in before the run, each with the name
// the run is given.
struct target_state {
    std::string name;
    std::vector<entry> entries;
};

std::vector<target_state> target_states(const std::string& palette)
{
    return {
        {"absent", {}},
        {"existing", {{palette, 'f', old_palette, 0640}}},
        {"link_to_existing", {{"real.pal", 'f', old_palette, 0600}, {palette, 's', "real.pal"}}},
        {"link_to_nothing", {{palette, 's', "real.pal"}}},
        {"hard_linked", {{"other.pal", 'f', old_palette, 0604}, {palette, 'h', "other.pal"}}},
    };
}

// Every way a run converts nothing, against every state of the palette.
std::vector<kept_case> nothing_converted_cases()
{
    struct reason {
        std::string name;
        std::string program;
        std::vector<entry> input;
        std::vector<std::string>
            args;  // the palette name is "out.pal" or, for huegrab, maybe temp.pal
        bytes out;
    };
    bytes depth4 = bitmap();
    depth4[28] = 4;
    const std::vector<reason> reasons = {
        {"huelist_text_missing", huelist, {}, {"in.txt", "out.pal"}, "Can't find files!\n"},
        {"huelist_text_is_a_folder",
         huelist,
         {{"in.txt", 'd', ""}},
         {"in.txt", "out.pal"},
         "Can't find files!\n"},
        {"huegrab_not_a_bitmap",
         huegrab,
         {{"in.bmp", 'f', "GIF89a"}},
         {"in.bmp", "out.pal"},
         "Not a bitmap!\n"},
        {"huegrab_empty_bitmap",
         huegrab,
         {{"in.bmp", 'f', ""}},
         {"in.bmp", "out.pal"},
         "Not a bitmap!\n"},
        {"huegrab_4_bit",
         huegrab,
         {{"in.bmp", 'f', depth4}},
         {"in.bmp", "out.pal"},
         "8 and 24 bit files only please!\n"},
        {"huegrab_4_bit_temp_pal",
         huegrab,
         {{"in.bmp", 'f', depth4}},
         {"in.bmp"},
         "8 and 24 bit files only please!\n"},
        {"huegrab_not_a_bitmap_three_arguments",
         huegrab,
         {{"in.bmp", 'f', "BX"}},
         {"in.bmp", "x", "y"},
         "Not a bitmap!\n"},
        {"huegrab_bitmap_missing", huegrab, {}, {"in.bmp", "out.pal"}, "Can't find in.bmp!\n"},
        {"huegrab_bitmap_is_a_folder",
         huegrab,
         {{"in.bmp", 'd', ""}},
         {"in.bmp"},
         "Can't find in.bmp!\n"},
    };
    std::vector<kept_case> cases;
    for (const reason& r : reasons) {
        const std::string palette = r.args.size() == 2 ? r.args[1] : "temp.pal";
        for (const target_state& t : target_states(palette)) {
            kept_case c{r.name + "_palette_" + t.name, r.program, r.input, r.args, r.out};
            c.before.insert(c.before.end(), t.entries.begin(), t.entries.end());
            cases.push_back(c);
        }
    }
    return cases;
}

class nothing_converted : public testing::TestWithParam<kept_case> {};

TEST_P(nothing_converted, leaves_the_palette_as_it_was) { check_untouched(GetParam()); }

INSTANTIATE_TEST_SUITE_P(cases, nothing_converted, testing::ValuesIn(nothing_converted_cases()),
                         [](const auto& info) { return info.param.name; });

// The file being read named again as the palette, however it is named:
// one line, status 1, and neither file touched.
std::vector<kept_case> same_file_cases()
{
    const bytes text_same = "Can't write to %s: it is the text being read!\n";
    const bytes bitmap_same = "Can't write to %s: it is the bitmap being read!\n";
    auto says = [](bytes line, const std::string& name) {
        return line.replace(line.find("%s"), 2, name);
    };
    const entry text_file{"in.txt", 'f', text()};
    const entry bitmap_file{"in.bmp", 'f', bitmap()};
    return {
        {"huelist_same_name",
         huelist,
         {text_file},
         {"in.txt", "in.txt"},
         says(text_same, "in.txt")},
        {"huelist_other_spelling",
         huelist,
         {text_file, {"sub", 'd', ""}},
         {"in.txt", "sub/../in.txt"},
         says(text_same, "sub/../in.txt")},
        {"huelist_symbolic_link",
         huelist,
         {text_file, {"out.rgb", 's', "in.txt"}},
         {"in.txt", "out.rgb"},
         says(text_same, "out.rgb")},
        {"huelist_hard_link",
         huelist,
         {text_file, {"out.rgb", 'h', "in.txt"}},
         {"in.txt", "out.rgb"},
         says(text_same, "out.rgb")},
        {"huelist_short_text",
         huelist,
         {{"in.txt", 'f', "1 2 3"}},
         {"in.txt", "in.txt"},
         says(text_same, "in.txt")},
        {"huegrab_same_name",
         huegrab,
         {bitmap_file},
         {"in.bmp", "in.bmp"},
         says(bitmap_same, "in.bmp")},
        {"huegrab_symbolic_link",
         huegrab,
         {bitmap_file, {"out.pal", 's', "in.bmp"}},
         {"in.bmp", "out.pal"},
         says(bitmap_same, "out.pal")},
        {"huegrab_hard_link",
         huegrab,
         {bitmap_file, {"out.pal", 'h', "in.bmp"}},
         {"in.bmp", "out.pal"},
         says(bitmap_same, "out.pal")},
        {"huegrab_temp_pal",
         huegrab,
         {{"temp.pal", 'f', bitmap()}},
         {"temp.pal"},
         says(bitmap_same, "temp.pal")},
        {"huegrab_temp_pal_three_arguments",
         huegrab,
         {{"temp.pal", 'f', bitmap()}},
         {"temp.pal", "a", "b"},
         says(bitmap_same, "temp.pal")},
        {"huegrab_temp_pal_through_a_link",
         huegrab,
         {bitmap_file, {"temp.pal", 's', "in.bmp"}},
         {"in.bmp"},
         says(bitmap_same, "temp.pal")},
        {"huegrab_not_even_a_bitmap",
         huegrab,
         {{"in.bmp", 'f', "GIF89a"}},
         {"in.bmp", "in.bmp"},
         says(bitmap_same, "in.bmp")},
    };
}

class same_file : public testing::TestWithParam<kept_case> {};

TEST_P(same_file, is_refused_and_nothing_touched) { check_untouched(GetParam()); }

INSTANTIATE_TEST_SUITE_P(cases, same_file, testing::ValuesIn(same_file_cases()),
                         [](const auto& info) { return info.param.name; });

// A conversion into each state of the palette name: the bytes land in the
// file the name leads to, links stay links, and the mode of a file that
// was there stays.
struct written_case {
    std::string state;
    std::map<std::string, std::string> after;  // with PALETTE standing for the palette's bytes
};

std::string with_palette(std::string seen, const bytes& palette)
{
    const auto at = seen.find("PALETTE");
    return at == std::string::npos ? seen : seen.replace(at, 7, palette);
}

TEST(palette_written, through_links_with_its_mode)
{
    const std::vector<written_case> cases = {
        {"absent", {{"out.pal", file_seen("PALETTE")}}},
        {"existing", {{"out.pal", file_seen("PALETTE", 0640)}}},
        {"link_to_existing",
         {{"real.pal", file_seen("PALETTE", 0600)}, {"out.pal", "link to real.pal"}}},
        {"link_to_nothing", {{"real.pal", file_seen("PALETTE")}, {"out.pal", "link to real.pal"}}},
        {"hard_linked",
         {{"other.pal", file_seen("PALETTE", 0604, 2)},
          {"out.pal", file_seen("PALETTE", 0604, 2)}}},
    };
    struct tool {
        std::string program;
        entry input;
        bytes palette;
    };
    const tool tools[] = {{huelist, {"in", 'f', text()}, text_palette()},
                          {huegrab, {"in", 'f', bitmap()}, bitmap_palette()}};
    for (const tool& t : tools) {
        const auto states = target_states("out.pal");
        for (std::size_t i = 0; i < states.size(); ++i) {
            SCOPED_TRACE(t.program + " " + states[i].name);
            ASSERT_EQ(states[i].name, cases[i].state);
            tool_run::scratch folder;
            build(folder, states[i].entries);
            build(folder, {t.input});
            umask(022);
            const auto result = tool_run::run(t.program, {"in", "out.pal"}, folder.path());
            EXPECT_EQ(result.out, "");
            EXPECT_EQ(result.status, 0);
            auto expected = cases[i].after;
            for (auto& [name, seen] : expected)
                seen = with_palette(seen, t.palette);
            expected["in"] = file_seen(t.input.content);
            EXPECT_EQ(snapshot(folder), expected);
        }
    }
}

// A palette file that is there but may not be written is reported as one
// that cannot be opened, and kept. The programs run as an ordinary user,
// since root may write anything.
TEST(palette_written, existing_but_read_only_is_reported_and_kept)
{
    const uid_t nobody = 65534;
    struct attempt {
        std::string program;
        entry input;
        std::vector<std::string> args;
        bytes out;
    };
    const attempt attempts[] = {
        {huelist, {"in", 'f', text()}, {"in", "out.pal"}, "Can't find files!\n"},
        {huegrab, {"in", 'f', bitmap()}, {"in", "out.pal"}, "Can't write to out.pal!\n"},
        {huegrab, {"in", 'f', bitmap()}, {"in"}, "Can't write to temp.pal!\n"},
    };
    for (const attempt& a : attempts) {
        SCOPED_TRACE(a.out);
        tool_run::scratch folder;
        ASSERT_EQ(chmod(folder.path().c_str(), 0755), 0);
        const std::string palette = a.args.size() == 2 ? a.args[1] : "temp.pal";
        build(folder, {a.input, {palette, 'f', old_palette, 0444}});
        const auto before = snapshot(folder);
        const auto result =
            tool_run::run(a.program, a.args, folder.path(), {},
                          getuid() == 0 ? std::optional<uid_t>(nobody) : std::nullopt);
        EXPECT_EQ(result.out, a.out);
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(snapshot(folder), before);
    }
}

// Devices are written as they always were: the palette's bytes go to
// standard output through /dev/stdout, and a rejected input sends none.
TEST(palette_written, to_standard_output)
{
    struct attempt {
        std::string program;
        entry input;
        bytes out;
        int status;
    };
    const attempt attempts[] = {
        {huelist, {"in", 'f', text()}, text_palette(), 0},
        {huelist, {"in", 'f', "1 2 3"}, bytes("\x01\x02\x03") + "Premature end of file!\n", 1},
        {huegrab, {"in", 'f', bitmap()}, bitmap_palette(), 0},
        {huegrab, {"in", 'f', "GIF89a"}, "Not a bitmap!\n", 1},
    };
    for (const attempt& a : attempts) {
        tool_run::scratch folder;
        build(folder, {a.input});
        const auto result = tool_run::run(a.program, {"in", "/dev/stdout"}, folder.path());
        EXPECT_EQ(result.out, a.out);
        EXPECT_EQ(result.status, a.status);
        EXPECT_EQ(snapshot(folder),
                  (std::map<std::string, std::string>{{"in", file_seen(a.input.content)}}));
    }
}

// A FIFO as the palette is written as it always was: the reader gets the
// palette after a conversion, and nothing (only the end) after a run that
// converts nothing; the FIFO stays a FIFO.
TEST(palette_written, to_a_fifo)
{
    struct attempt {
        std::string program;
        entry input;
        bytes out;
        bytes read;
    };
    const attempt attempts[] = {
        {huelist, {"in", 'f', text()}, "", text_palette()},
        {huelist, {"in", 'd', ""}, "Can't find files!\n", ""},
        {huegrab, {"in", 'f', bitmap()}, "", bitmap_palette()},
        {huegrab, {"in", 'f', "GIF89a"}, "Not a bitmap!\n", ""},
    };
    for (const attempt& a : attempts) {
        SCOPED_TRACE(a.out);
        tool_run::scratch folder;
        build(folder, {a.input});
        const auto fifo = folder.path() / "out.pal";
        ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
        bytes read;
        std::thread reader([&] {
            const int fd = open(fifo.c_str(), O_RDONLY);
            char chunk[4096];
            for (ssize_t n; fd >= 0 && (n = ::read(fd, chunk, sizeof chunk)) > 0;) {
                read.append(chunk, static_cast<std::size_t>(n));
            }
            if (fd >= 0)
                close(fd);
        });
        const auto result = tool_run::run(a.program, {"in", "out.pal"}, folder.path());
        reader.join();
        EXPECT_EQ(result.out, a.out);
        EXPECT_EQ(result.status, a.out.empty() ? 0 : 1);
        EXPECT_TRUE(read == a.read) << read.size() << " bytes read";
        struct stat info {};
        EXPECT_TRUE(lstat(fifo.c_str(), &info) == 0 && S_ISFIFO(info.st_mode));
    }
}

}  // namespace
