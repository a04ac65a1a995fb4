// The explorer's bad-input audit: arguments and menu input of every shape,
// a velmo.rgb that is no ordinary file, and VELMO_* variables that are
// empty, invalid or name paths that cannot be written. Each case has one
// outcome: the exit status, standard output byte for byte, and the screen
// size of the snapshot (the mode chosen), or no snapshot at all.
#include <sys/stat.h>
#include <sys/syscall.h>

#include "audit_run.h"

namespace {

using audit::bytes;

const bytes menu = "\n1: 640x400\n2: 640x480\n3: 800x600\n4: 1024x768\n5: 1280x1024\n\n";
const bytes refusal = "velmo: sampling step 0 is not possible; choose a resolution number 1..5\n";
const bytes no_palette_head = "Can't find velmo.rgb in the current folder";

bytes palette()
{
    bytes p;
    for (int i = 0; i < 768; ++i)
        p += static_cast<char>(i * 7);
    return p;
}

// Width and height from a PNG's header chunk; 0 by 0 when there is none.
std::pair<int, int> png_size(const std::optional<bytes>& png)
{
    if (!png || png->size() < 24 || png->compare(1, 3, "PNG") != 0)
        return {0, 0};
    auto be32 = [&](std::size_t at) {
        int v = 0;
        for (std::size_t i = 0; i < 4; ++i)
            v = v << 8 | static_cast<unsigned char>((*png)[at + i]);
        return v;
    };
    return {be32(16), be32(20)};
}

// The explorer started with `args` and menu input `input`, a velmo.rgb, the
// key "q" typed ahead, and a snapshot on the way out.
struct start_case {
    const char* name;
    std::vector<std::string> args;
    bytes input;
    bool menu_shown;
    int width, height;  // 0 by 0: refused before the display was touched
};

// Cases are named in test output by their name alone, not their bytes.
void PrintTo(const start_case& c, std::ostream* os) { *os << c.name; }

class start_audit : public testing::TestWithParam<start_case> {};

TEST_P(start_audit, gives_its_one_outcome)
{
    const start_case& c = GetParam();
    audit::folder f;
    f.put("velmo.rgb", palette());
    f.put("keys", "q");
    audit::options o;
    o.args = c.args;
    o.input = c.input;
    o.env = {{"VELMO_KEYS", f.at("keys")},
             {"VELMO_TYPEAHEAD", "1"},
             {"VELMO_SNAPSHOT", f.at("shot.png")}};
    const audit::outcome r = audit::run(VELMO_BIN, f.path, o);
    ASSERT_FALSE(r.hung);
    const bool refused = c.width == 0;
    EXPECT_EQ(r.out, (c.menu_shown ? menu : bytes()) + (refused ? refusal : bytes()));
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, refused ? 1 : 0);
    EXPECT_EQ(png_size(f.get("shot.png")), std::make_pair(c.width, c.height));
}

const bytes forty_nines(40, '9');  // beyond a long: the conversion's maximum, -1 in 16 bits

INSTANTIATE_TEST_SUITE_P(
    arguments_and_menu_input, start_audit,
    testing::Values(
        // Arguments: only 1..5 after the long conversion, kept in 16 bits.
        start_case{"argument_empty", {""}, "", true, 640, 400},
        start_case{"argument_blanks", {" \t "}, "2", true, 640, 480},
        start_case{"argument_leading_blanks", {"  3"}, "", false, 800, 600},
        start_case{"argument_plus", {"+"}, "", true, 640, 400},
        start_case{"argument_minus", {"-"}, "", true, 640, 400},
        start_case{"argument_two_signs", {"+-3"}, "", true, 640, 400},
        start_case{"argument_forty_digits", {forty_nines}, "", true, 640, 400},
        start_case{"argument_wraps_to_1", {"65537"}, "", false, 640, 400},
        start_case{"argument_wraps_to_5", {"-65531"}, "", false, 1280, 1024},
        start_case{"argument_minus_3", {"-3"}, "4", true, 1024, 768},
        start_case{"argument_minus_32768", {"-32768"}, "", true, 640, 400},
        start_case{"argument_32768", {"32768"}, "", true, 640, 400},
        start_case{"further_arguments_ignored", {"2", "9", "x"}, "", false, 640, 480},
        // Decimal only: "0x3" is 0 and "010" is 10, both outside 1..5.
        start_case{"argument_hex_is_0", {"0x3"}, "", true, 640, 400},
        start_case{"argument_leading_zero_is_10", {"010"}, "", true, 640, 400},
        // Menu input: "%d", any value used as it is, only a step of 0 refused.
        start_case{"menu_end_of_input", {}, "", true, 640, 400},
        start_case{"menu_blanks_only", {}, " \n\t\n ", true, 640, 400},
        start_case{"menu_letters", {}, "abc", true, 640, 400},
        start_case{"menu_plus", {}, "+", true, 640, 400},
        start_case{"menu_minus", {}, "-\n", true, 640, 400},
        start_case{"menu_two_signs", {}, "--3", true, 640, 400},
        start_case{"menu_forty_digits", {}, forty_nines, true, 640, 400},
        // 2^64 + 3 would be 3 modulo 65536; beyond a long it is LONG_MAX, -1.
        start_case{"menu_beyond_long", {}, "18446744073709551619", true, 640, 400},
        start_case{"menu_minus_3", {}, "-3\n", true, 0, 0},
        start_case{"menu_wraps_to_minus_3", {}, "65533", true, 0, 0},
        start_case{"menu_wraps_to_2", {}, "65538", true, 640, 480},
        start_case{"menu_minus_32768", {}, "-32768", true, 640, 400},
        start_case{"menu_small_wraps_to_minus_32768", {}, "32765", true, 0, 0},
        start_case{"menu_small_wraps_to_minus_32766", {}, "32767", true, 640, 400},
        start_case{"menu_small_32767", {}, "32764", true, 640, 400},
        start_case{"menu_number_then_junk", {}, "3xyz", true, 800, 600},
        start_case{"menu_hex_is_0", {}, "0x3", true, 640, 400}),
    [](const testing::TestParamInfo<start_case>& info) { return std::string(info.param.name); });

// Standard output to a pipe is buffered: the menu must be flushed before
// the number is read, or a user (or a program) answering it never sees it.
TEST(menu, is_shown_before_its_answer_is_read)
{
    audit::folder f;
    f.put("velmo.rgb", palette());
    f.put("keys", "q");
    audit::options o;
    o.input = "2\n";
    o.input_after = menu;
    o.env = {{"VELMO_KEYS", f.at("keys")}, {"VELMO_SNAPSHOT", f.at("shot.png")}};
    o.seconds = 10;
    const audit::outcome r = audit::run(VELMO_BIN, f.path, o);
    ASSERT_FALSE(r.hung) << "no menu before the read; shown: " << r.out;
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, menu);
    EXPECT_EQ(png_size(f.get("shot.png")), std::make_pair(640, 480));
}

// A velmo.rgb that is not a plain file counts as one that cannot be opened:
// nothing waits on it and nothing reads a device.
TEST(palette_file, that_is_a_folder_a_fifo_or_a_device_is_reported_as_missing)
{
    for (const char* kind : {"folder", "fifo", "device", "dangling link"}) {
        SCOPED_TRACE(kind);
        audit::folder f;
        const std::string path = f.at("velmo.rgb");
        if (bytes(kind) == "folder") {
            ASSERT_EQ(mkdir(path.c_str(), 0755), 0);
        }
        if (bytes(kind) == "fifo") {
            ASSERT_EQ(mkfifo(path.c_str(), 0644), 0);
        }
        if (bytes(kind) == "device") {
            ASSERT_EQ(symlink("/dev/zero", path.c_str()), 0);
        }
        if (bytes(kind) == "dangling link") {
            ASSERT_EQ(symlink("nowhere.rgb", path.c_str()), 0);
        }
        audit::options o;
        o.args = {"1"};
        o.seconds = 20;
        const audit::outcome r = audit::run(VELMO_BIN, f.path, o);
        ASSERT_FALSE(r.hung);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out.rfind(no_palette_head, 0), 0u) << r.out;
        EXPECT_EQ(r.out.find('\n'), r.out.size() - 1) << "one line";
    }
}

TEST(palette_file, that_cannot_be_read_by_the_user_is_reported_as_missing)
{
    audit::folder f;
    f.put("velmo.rgb", palette());
    std::filesystem::permissions(f.path / "velmo.rgb", std::filesystem::perms::none);
    audit::options o;
    o.args = {"1"};
    o.as_nobody = true;  // root reads any file
    const audit::outcome r = audit::run(VELMO_BIN, f.path, o);
    ASSERT_FALSE(r.hung);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out.rfind(no_palette_head, 0), 0u) << r.out;
}

TEST(palette_file, that_is_huge_gives_its_first_768_bytes)
{
    audit::folder f;
    f.put("velmo.rgb", palette());
    f.put("small.rgb", palette());
    // 4 GiB more, sparse: never read.
    std::filesystem::resize_file(f.path / "velmo.rgb", 4ull << 30);
    f.put("keys", "q");
    auto shot = [&](const char* name) {
        audit::options o;
        o.args = {"1"};
        o.env = {{"VELMO_KEYS", f.at("keys")}, {"VELMO_SNAPSHOT", f.at(name)}};
        const audit::outcome r = audit::run(VELMO_BIN, f.path, o);
        EXPECT_FALSE(r.hung);
        EXPECT_EQ(r.status, 0);
        return f.get(name);
    };
    const auto huge = shot("huge.png");
    std::filesystem::rename(f.path / "small.rgb", f.path / "velmo.rgb");
    EXPECT_EQ(huge, shot("small.png"));
    EXPECT_TRUE(huge.has_value());
}

// The environment interface with values that are empty, invalid, or name
// what cannot be written.
struct env_case {
    const char* name;
    std::map<std::string, std::optional<std::string>> env;  // "@" stands for the folder
    int status;
    bool err_line;       // one line on standard error, or nothing
    bool snapshot_file;  // shot.png is written
};

void PrintTo(const env_case& c, std::ostream* os) { *os << c.name; }

class env_audit : public testing::TestWithParam<env_case> {};

TEST_P(env_audit, gives_its_one_outcome)
{
    const env_case& c = GetParam();
    audit::folder f;
    f.put("velmo.rgb", palette());
    f.put("keys", "6+q");
    ASSERT_EQ(mkdir(f.at("dir").c_str(), 0755), 0);
    audit::options o;
    o.args = {"1"};
    o.env = {{"VELMO_KEYS", f.at("keys")}, {"VELMO_TYPEAHEAD", "1"}};
    for (const auto& [name, value] : c.env) {
        std::optional<std::string> v = value;
        if (v && v->rfind("@", 0) == 0)
            v = f.path.string() + v->substr(1);
        o.env[name] = v;
    }
    const audit::outcome r = audit::run(VELMO_BIN, f.path, o);
    ASSERT_FALSE(r.hung);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.out, "");
    if (c.err_line) {
        EXPECT_EQ(r.err.rfind("velmo: ", 0), 0u) << r.err;
        EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
    } else {
        EXPECT_EQ(r.err, "");
    }
    EXPECT_EQ(f.get("shot.png").has_value(), c.snapshot_file);
    // Nothing the user did not name is touched: the key file and the folder.
    EXPECT_EQ(f.get("keys"), bytes("6+q"));
    EXPECT_TRUE(std::filesystem::is_directory(f.path / "dir"));
    EXPECT_TRUE(std::filesystem::is_empty(f.path / "dir"));
}

INSTANTIATE_TEST_SUITE_P(
    variables, env_audit,
    testing::Values(
        env_case{"video_invalid", {{"VELMO_VIDEO", "HEADLESS"}}, 1, true, false},
        env_case{"video_blank", {{"VELMO_VIDEO", " "}}, 1, true, false},
        env_case{"keys_empty_means_standard_input", {{"VELMO_KEYS", ""}}, 0, false, false},
        env_case{"keys_missing_file", {{"VELMO_KEYS", "@/none/keys"}}, 1, true, false},
        env_case{"typeahead_not_1_means_default", {{"VELMO_TYPEAHEAD", "yes"}}, 0, false, false},
        env_case{"typeahead_empty", {{"VELMO_TYPEAHEAD", ""}}, 0, false, false},
        env_case{"record_to_full_disk", {{"VELMO_RECORD", "/dev/full"}}, 0, true, false},
        env_case{"record_to_folder", {{"VELMO_RECORD", "@/dir"}}, 1, true, false},
        env_case{"record_in_missing_folder", {{"VELMO_RECORD", "@/none/rec"}}, 1, true, false},
        env_case{"record_empty", {{"VELMO_RECORD", ""}}, 0, false, false},
        env_case{"snapshot_to_full_disk", {{"VELMO_SNAPSHOT", "/dev/full"}}, 1, true, false},
        env_case{"snapshot_to_folder", {{"VELMO_SNAPSHOT", "@/dir"}}, 1, true, false},
        env_case{
            "snapshot_in_missing_folder", {{"VELMO_SNAPSHOT", "@/none/x.png"}}, 1, true, false},
        env_case{"snapshot_empty", {{"VELMO_SNAPSHOT", ""}}, 0, false, false},
        env_case{"snapshot_written", {{"VELMO_SNAPSHOT", "@/shot.png"}}, 0, false, true}),
    [](const testing::TestParamInfo<env_case>& info) { return std::string(info.param.name); });

// Without typeahead a value other than 1 draws every picture in full, as
// no variable at all does; 1 cuts them short.
TEST(environment, typeahead_other_than_1_is_the_default_mode)
{
    audit::folder f;
    f.put("velmo.rgb", palette());
    f.put("keys", "q");
    auto shot = [&](std::optional<std::string> typeahead, const char* name) {
        audit::options o;
        o.args = {"1"};
        o.env = {{"VELMO_KEYS", f.at("keys")},
                 {"VELMO_TYPEAHEAD", typeahead},
                 {"VELMO_SNAPSHOT", f.at(name)}};
        EXPECT_EQ(audit::run(VELMO_BIN, f.path, o).status, 0);
        return f.get(name);
    };
    const auto unset = shot(std::nullopt, "unset.png");
    EXPECT_EQ(shot("yes", "yes.png"), unset);
    EXPECT_EQ(shot("0", "zero.png"), unset);
    EXPECT_NE(shot("1", "one.png"), unset);
}

// Keys from a FIFO arrive as another program writes them.
TEST(environment, keys_from_a_fifo_are_read_as_they_come)
{
    audit::folder f;
    f.put("velmo.rgb", palette());
    ASSERT_EQ(mkfifo(f.at("keys").c_str(), 0644), 0);
    const pid_t writer = audit::feed_fifo(f.at("keys"), "6q");
    audit::options o;
    o.args = {"1"};
    o.env = {{"VELMO_KEYS", f.at("keys")}, {"VELMO_RECORD", f.at("rec")}};
    const audit::outcome r = audit::run(VELMO_BIN, f.path, o);
    EXPECT_FALSE(r.hung);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(audit::reap(writer), 0);
    EXPECT_EQ(f.get("rec"), bytes("6q"));
}

// A snapshot over an existing picture, directly or through a link, on a
// disk that fills up half way (a file size limit, which needs no root) or
// with room enough. A failed write leaves the old picture byte for byte and
// no new file behind; a good one replaces the picture, keeping its mode, and
// a link stays a link to it.
struct replace_case {
    const char* name;
    bool through_link;
    long file_size_limit;  // 0: room enough
};

void PrintTo(const replace_case& c, std::ostream* os) { *os << c.name; }

class snapshot_replacing : public testing::TestWithParam<replace_case> {};

TEST_P(snapshot_replacing, never_loses_the_old_picture)
{
    const replace_case& c = GetParam();
    audit::folder f;
    f.put("velmo.rgb", palette());
    f.put("keys", "q");
    const bytes old = "\x89PNG\r\n\x1a\n an earlier picture";
    f.put("shot.png", old);
    std::filesystem::permissions(f.path / "shot.png", std::filesystem::perms(0640));
    if (c.through_link) {
        ASSERT_EQ(symlink("shot.png", f.at("link.png").c_str()), 0);
    }
    const std::set<std::string> before = f.names();
    audit::options o;
    o.args = {"1"};
    o.env = {{"VELMO_KEYS", f.at("keys")},
             {"VELMO_SNAPSHOT", f.at(c.through_link ? "link.png" : "shot.png")}};
    o.file_size_limit = c.file_size_limit;
    const audit::outcome r = audit::run(VELMO_BIN, f.path, o);
    ASSERT_FALSE(r.hung);
    EXPECT_EQ(r.out, "");
    if (c.file_size_limit > 0) {
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err.rfind("velmo: cannot write the picture ", 0), 0u) << r.err;
        EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
        const auto now = f.get("shot.png");
        EXPECT_TRUE(now == old) << "the old picture changed: now " << (now ? now->size() : 0)
                                << " bytes";
    } else {
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(png_size(f.get("shot.png")), std::make_pair(640, 400));
    }
    EXPECT_EQ(std::filesystem::status(f.path / "shot.png").permissions(),
              std::filesystem::perms(0640));
    if (c.through_link) {
        EXPECT_TRUE(std::filesystem::is_symlink(f.path / "link.png"));
    }
    EXPECT_EQ(f.names(), before) << "a file was left behind or lost";
}

INSTANTIATE_TEST_SUITE_P(over_a_picture, snapshot_replacing,
                         testing::Values(replace_case{"full_disk", false, 4096},
                                         replace_case{"full_disk_through_a_link", true, 4096},
                                         replace_case{"room_enough", false, 0},
                                         replace_case{"room_enough_through_a_link", true, 0}),
                         [](const testing::TestParamInfo<replace_case>& info) {
                             return std::string(info.param.name);
                         });

// A link to a file that is not there yet, as the snapshot or as a poster:
// the picture is written through it (the file it names is made, in another
// folder too, through a chain of links as well) and the link stays a link.
TEST(picture_through_a_link, to_a_missing_file_makes_the_file_and_keeps_the_link)
{
    audit::folder f;
    f.put("velmo.rgb", palette());
    f.put("keys", "q");
    ASSERT_EQ(mkdir(f.at("shots").c_str(), 0755), 0);
    ASSERT_EQ(symlink("shots/snap.png", f.at("snap-link.png").c_str()), 0);
    ASSERT_EQ(symlink(f.at("shots/poster.png").c_str(), f.at("poster-link.png").c_str()), 0);
    ASSERT_EQ(symlink("chained.png", f.at("shots/next.png").c_str()), 0);
    ASSERT_EQ(symlink("shots/next.png", f.at("chain.png").c_str()), 0);
    audit::options o;
    o.args = {"1"};
    o.env = {{"VELMO_KEYS", f.at("keys")}, {"VELMO_SNAPSHOT", f.at("snap-link.png")}};
    const audit::outcome shot = audit::run(VELMO_BIN, f.path, o);
    ASSERT_FALSE(shot.hung);
    EXPECT_EQ(shot.status, 0) << shot.err;
    EXPECT_EQ(png_size(f.get("shots/snap.png")), std::make_pair(640, 400));
    for (const char* out : {"poster-link.png", "chain.png"}) {
        SCOPED_TRACE(out);
        audit::options p;
        p.args = {"--render", "shots/snap.png", "32x20", out};
        const audit::outcome r = audit::run(VELMO_BIN, f.path, p);
        ASSERT_FALSE(r.hung);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");
    }
    EXPECT_EQ(png_size(f.get("shots/poster.png")), std::make_pair(32, 20));
    EXPECT_EQ(png_size(f.get("shots/chained.png")), std::make_pair(32, 20));
    for (const char* link : {"snap-link.png", "poster-link.png", "chain.png", "shots/next.png"})
        EXPECT_TRUE(std::filesystem::is_symlink(f.path / link)) << link;
    EXPECT_EQ(f.names(), (std::set<std::string>{"chain.png", "keys", "poster-link.png", "shots",
                                                "snap-link.png", "velmo.rgb"}));
}

// A snapshot that cannot be written is refused at start, before a key is
// read: the key script never runs (the record file is never made) and the
// session is not lost at its end. Root writes into any folder, so the
// read-only folder is tried as user nobody, with a copy of velmo that
// nobody may run.
struct unwritable_case {
    const char* name;
    const char* snapshot;  // in the run's folder, which holds the folder "dir",
                           // the read-only folder "ro" and the file "file.png"
    bool read_only;        // as a user who may not write into "ro"
};

void PrintTo(const unwritable_case& c, std::ostream* os) { *os << c.name; }

class unwritable_snapshot : public testing::TestWithParam<unwritable_case> {};

TEST_P(unwritable_snapshot, is_refused_before_the_first_key)
{
    const unwritable_case& c = GetParam();
    audit::folder f;
    f.put("velmo.rgb", palette());
    f.put("keys", "6+q");
    f.put("file.png", "a file");
    ASSERT_EQ(mkdir(f.at("dir").c_str(), 0777), 0);
    ASSERT_EQ(mkdir(f.at("ro").c_str(), 0555), 0);
    const std::string program = VELMO_BIN;
    audit::options o;
    o.args = {"1"};
    o.env = {{"VELMO_KEYS", f.at("keys")},
             {"VELMO_RECORD", f.at("rec")},
             {"VELMO_SNAPSHOT", c.snapshot}};
    if (c.read_only && geteuid() == 0)
        o.as_nobody = true;
    const std::set<std::string> before = f.names();
    const audit::outcome r = audit::run(program, f.path, o);
    ASSERT_FALSE(r.hung);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err.rfind(std::string("velmo: cannot write the picture ") + c.snapshot +
                              " (VELMO_SNAPSHOT): ",
                          0),
              0u)
        << r.err;
    EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
    EXPECT_EQ(f.names(), before) << "the keys were read, or a file was made";
    EXPECT_TRUE(std::filesystem::is_empty(f.path / "dir"));
    EXPECT_TRUE(std::filesystem::is_empty(f.path / "ro"));
    EXPECT_EQ(f.get("file.png"), bytes("a file"));
}

INSTANTIATE_TEST_SUITE_P(paths, unwritable_snapshot,
                         testing::Values(unwritable_case{"missing_folder", "none/x.png", false},
                                         unwritable_case{"a_folder", "dir", false},
                                         unwritable_case{"under_a_file", "file.png/x.png", false},
                                         unwritable_case{"read_only_folder", "ro/x.png", true}),
                         [](const testing::TestParamInfo<unwritable_case>& info) {
                             return std::string(info.param.name);
                         });

// A record file that is the file the keys come from would get every key
// read appended to it, so the keys would never end: the pair is refused in
// one line before anything is drawn, under any of the file's names.
struct same_file_case {
    const char* name;
    const char* keys;    // VELMO_KEYS in the run's folder; nullptr: standard input
    const char* record;  // VELMO_RECORD; "keys" is the key file, "hard" a hard
                         // link to it, "soft" a symbolic one
};

void PrintTo(const same_file_case& c, std::ostream* os) { *os << c.name; }

class record_into_keys : public testing::TestWithParam<same_file_case> {};

TEST_P(record_into_keys, is_refused_before_anything_is_drawn)
{
    const same_file_case& c = GetParam();
    audit::folder f;
    f.put("velmo.rgb", palette());
    f.put("keys", "6+");  // ended by the end of the file, as a user's script is
    ASSERT_EQ(link(f.at("keys").c_str(), f.at("hard").c_str()), 0);
    ASSERT_EQ(symlink("keys", f.at("soft").c_str()), 0);
    audit::options o;
    o.args = {"1"};
    o.env = {{"VELMO_RECORD", c.record}, {"VELMO_SNAPSHOT", "shot.png"}};
    if (c.keys != nullptr)
        o.env["VELMO_KEYS"] = c.keys;
    else
        o.input_file = f.at("keys");
    o.seconds = 10;
    const audit::outcome r = audit::run(VELMO_BIN, f.path, o);
    ASSERT_FALSE(r.hung) << "the keys never end";
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(
        r.err.rfind(std::string("velmo: the record file ") + c.record + " (VELMO_RECORD) is ", 0),
        0u)
        << r.err;
    EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
    EXPECT_EQ(f.get("keys"), bytes("6+"));
    EXPECT_FALSE(f.get("shot.png").has_value()) << "the session ran";
}

INSTANTIATE_TEST_SUITE_P(names_of_one_file, record_into_keys,
                         testing::Values(same_file_case{"same_name", "keys", "keys"},
                                         same_file_case{"other_spelling", "keys", "./keys"},
                                         same_file_case{"hard_link", "keys", "hard"},
                                         same_file_case{"symbolic_link", "soft", "keys"},
                                         same_file_case{"standard_input", nullptr, "soft"}),
                         [](const testing::TestParamInfo<same_file_case>& info) {
                             return std::string(info.param.name);
                         });

// Headless, SIGINT, SIGTERM and SIGHUP end the session as "q" does: the
// key source ends, "q" is recorded, the snapshot is written and the status
// is 0. The signal comes once the key "6" is recorded, while velmo waits for
// the next key on standard input or on a FIFO whose writer stays.
struct signal_case {
    const char* name;
    int signal;
    bool keys_from_fifo;
    // Sent to a thread other than the one that reads the keys (a worker of
    // the pool), where the kernel may deliver any signal to the process.
    bool to_another_thread = false;
};

// A thread of process `pid` other than its first, or `pid` itself if it
// has no other.
pid_t another_thread(pid_t pid)
{
    const std::filesystem::path tasks = "/proc/" + std::to_string(pid) + "/task";
    std::error_code error;
    for (const auto& task : std::filesystem::directory_iterator(tasks, error)) {
        const pid_t tid = static_cast<pid_t>(std::stol(task.path().filename().string()));
        if (tid != pid)
            return tid;
    }
    return pid;
}

void PrintTo(const signal_case& c, std::ostream* os) { *os << c.name; }

class ending_signal : public testing::TestWithParam<signal_case> {};

// A writer of `content` into the FIFO `path` that then keeps it open.
pid_t hold_fifo(const std::string& path, const bytes& content)
{
    const pid_t child = fork();
    if (child == 0) {
        alarm(60);
        const int fd = open(path.c_str(), O_WRONLY);
        if (fd < 0 ||
            write(fd, content.data(), content.size()) != static_cast<ssize_t>(content.size()))
            _exit(1);
        pause();
        _exit(0);
    }
    return child;
}

TEST_P(ending_signal, ends_the_session_as_q_does)
{
    const signal_case& c = GetParam();
    audit::folder f;
    f.put("velmo.rgb", palette());
    audit::options o;
    o.args = {"1"};
    o.env = {{"VELMO_RECORD", f.at("rec")}, {"VELMO_SNAPSHOT", f.at("shot.png")}};
    pid_t writer = -1;
    if (c.keys_from_fifo) {
        ASSERT_EQ(mkfifo(f.at("keys").c_str(), 0644), 0);
        writer = hold_fifo(f.at("keys"), "6");
        o.env["VELMO_KEYS"] = f.at("keys");
    } else {
        o.input = "6";
        o.keep_input_open = true;
    }
    o.seconds = 20;
    o.while_running = [&](pid_t velmo) {
        if (f.get("rec") != bytes("6"))
            return false;
        if (c.to_another_thread) {
            syscall(SYS_tgkill, velmo, another_thread(velmo), c.signal);
        } else {
            kill(velmo, c.signal);
        }
        return true;
    };
    const audit::outcome r = audit::run(VELMO_BIN, f.path, o);
    if (writer > 0) {
        kill(writer, SIGKILL);
        audit::reap(writer);
    }
    ASSERT_FALSE(r.hung);
    EXPECT_EQ(r.signal, 0);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(f.get("rec"), bytes("6q"));
    EXPECT_EQ(png_size(f.get("shot.png")), std::make_pair(640, 400));
}

INSTANTIATE_TEST_SUITE_P(
    headless, ending_signal,
    testing::Values(signal_case{"sigint_standard_input", SIGINT, false},
                    signal_case{"sigterm_standard_input", SIGTERM, false},
                    signal_case{"sighup_standard_input", SIGHUP, false},
                    signal_case{"sigint_key_fifo", SIGINT, true},
                    signal_case{"sigterm_key_fifo", SIGTERM, true},
                    signal_case{"sighup_key_fifo", SIGHUP, true},
                    signal_case{"sigterm_to_another_thread", SIGTERM, false, true},
                    signal_case{"sigint_to_another_thread_key_fifo", SIGINT, true, true}),
    [](const testing::TestParamInfo<signal_case>& info) { return std::string(info.param.name); });

// A FIFO given as the picture, as itself or through a link, is refused at
// once in one line, as a folder is: opening it must not wait for a writer.
TEST(picture_argument, that_is_a_fifo_is_refused_at_once)
{
    audit::folder f;
    f.put("velmo.rgb", palette());
    ASSERT_EQ(mkfifo(f.at("ff").c_str(), 0644), 0);
    ASSERT_EQ(symlink("ff", f.at("link.png").c_str()), 0);
    ASSERT_EQ(mkdir(f.at("dir.png").c_str(), 0755), 0);
    const std::vector<std::vector<std::string>> runs = {
        {"--render", "ff", "100x100", "o.png"},       {"1", "ff"},
        {"--render", "link.png", "100x100", "o.png"}, {"1", "link.png"},
        {"--render", "dir.png", "100x100", "o.png"},  {"1", "dir.png"},
    };
    const std::set<std::string> before = f.names();
    for (const auto& args : runs) {
        SCOPED_TRACE(args[0] + " " + args[1]);
        audit::options o;
        o.args = args;
        o.input = "q";
        o.seconds = 10;
        const audit::outcome r = audit::run(VELMO_BIN, f.path, o);
        ASSERT_FALSE(r.hung) << "waits for a writer";
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err,
                  "velmo: cannot read the picture " + args[1] + ": it is not a plain file\n");
        EXPECT_EQ(f.names(), before);
    }
}

// A second signal ends velmo at once, even where the way out waits: here
// the snapshot is a FIFO that nobody reads.
TEST(ending_signal_again, ends_velmo_at_once)
{
    audit::folder f;
    f.put("velmo.rgb", palette());
    ASSERT_EQ(mkfifo(f.at("shot.png").c_str(), 0644), 0);
    audit::options o;
    o.args = {"1"};
    o.env = {{"VELMO_RECORD", f.at("rec")}, {"VELMO_SNAPSHOT", f.at("shot.png")}};
    o.input = "6";
    o.keep_input_open = true;
    o.seconds = 20;
    int sent = 0;
    o.while_running = [&](pid_t velmo) {
        if (sent == 0 && f.get("rec") == bytes("6")) {
            kill(velmo, SIGTERM);
            sent = 1;
        } else if (sent == 1 && f.get("rec") == bytes("6q")) {
            usleep(100000);  // on its way into the FIFO's open, or there
            kill(velmo, SIGTERM);
            sent = 2;
        }
        return sent == 2;
    };
    const audit::outcome r = audit::run(VELMO_BIN, f.path, o);
    ASSERT_FALSE(r.hung);
    EXPECT_EQ(r.signal, SIGTERM);
    EXPECT_EQ(f.get("rec"), bytes("6q"));
}

}  // namespace
