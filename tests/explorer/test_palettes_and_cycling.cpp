// Palettes and colour cycling in the explorer, run as a user runs velmo on
// the headless screen: --palette FILE, [ and ] through the list of
// palettes, and c C < > cycling, each judged by the snapshot's PLTE (the
// registers shown) and its pixels (the colour indices, which neither may
// change). Palette files are built byte by byte here.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "explorer_support.h"

namespace {

using namespace explorer_support;

using rgb = std::array<std::uint8_t, 768>;

bytes raw(const rgb& palette) { return bytes(palette.begin(), palette.end()); }

// The start palette: every entry its own colour, apart from the default's.
rgb start_palette()
{
    rgb p{};
    for (int i = 0; i < 768; ++i)
        p[std::size_t(i)] = static_cast<std::uint8_t>(i * 7 + 3);
    return p;
}

// n colours given, repeated in order to fill 256.
rgb repeated(const std::vector<std::array<int, 3>>& colours)
{
    rgb p{};
    for (std::size_t i = 0; i < 256; ++i)
        for (std::size_t c = 0; c < 3; ++c)
            p[3 * i + c] = static_cast<std::uint8_t>(colours[i % colours.size()][c]);
    return p;
}

// What the snapshot's PLTE holds for a palette shown: 6-bit intensities.
std::vector<std::uint8_t> plte(const rgb& p)
{
    std::vector<std::uint8_t> out;
    for (const std::uint8_t byte : p)
        out.push_back(plte_of(byte >> 2));
    return out;
}

// Cycling's registers said plainly: after `offset` steps forward, register
// i of 1..255 shows colour 1 + ((i - 1 - offset) mod 255); 0 stays.
rgb turned(const rgb& p, int offset)
{
    rgb out = p;
    for (int i = 1; i < 256; ++i) {
        const int from = 1 + (((i - 1 - offset) % 255) + 255) % 255;
        for (int c = 0; c < 3; ++c)
            out[std::size_t(3 * i + c)] = p[std::size_t(3 * from + c)];
    }
    return out;
}

bytes slurp(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return bytes(std::istreambuf_iterator<char>(in), {});
}

// The palettes installed beside the velmo under test, in name order.
std::vector<std::string> installed_names()
{
    std::vector<std::string> names;
    const auto folder = std::filesystem::path(VELMO_BIN).parent_path() / "palettes";
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        if (entry.path().extension() == ".rgb")
            names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

rgb installed_palette(const std::string& name)
{
    const bytes b = slurp(std::filesystem::path(VELMO_BIN).parent_path() / "palettes" / name);
    rgb p{};
    EXPECT_EQ(b.size(), 768u) << name;
    std::copy_n(b.begin(), std::min<std::size_t>(b.size(), 768), p.begin());
    return p;
}

class palettes_test : public ::testing::Test {
protected:
    scratch folder;
    void SetUp() override { folder.put("velmo.rgb", raw(start_palette())); }

    // velmo ARGS with the keys; the snapshot it leaves, read back.
    picture session(const std::vector<std::string>& args, const std::string& keys,
                    outcome* result = nullptr)
    {
        folder.put("keys", keys);
        std::filesystem::remove(folder.path() / "snap.png");
        const outcome r = run_velmo(
            folder, args,
            {{"VELMO_KEYS", folder.file("keys")}, {"VELMO_SNAPSHOT", folder.file("snap.png")}});
        EXPECT_EQ(r.status, 0) << r.out << r.err;
        if (result != nullptr)
            *result = r;
        else
            EXPECT_EQ(r.err, "");
        return read_png(folder.file("snap.png"));
    }
};

// The current folder's palette files of every format, one of them broken,
// and a file whose name offers no palette.
struct folder_file {
    const char* name;
    bytes content;
    bool good;
    rgb palette;
};

std::vector<folder_file> folder_files()
{
    std::string map_text;
    std::vector<std::array<int, 3>> map_colours;
    for (int i = 0; i < 256; ++i) {
        map_colours.push_back({255 - i, i, (i * 5) % 256});
        map_text += std::to_string(255 - i) + " " + std::to_string(i) + "\t" +
                    std::to_string((i * 5) % 256) + " colour\r\n";
    }
    bytes act(768, '\0');
    for (int i = 0; i < 768; ++i)
        act[std::size_t(i)] = static_cast<char>(i % 5 == 0 ? 200 : i % 251);
    act += bytes{'\0', '\x05', '\0', '\0'};  // five colours, transparency ignored
    std::vector<std::array<int, 3>> act_colours;
    for (int i = 0; i < 5; ++i)
        act_colours.push_back({static_cast<std::uint8_t>(act[std::size_t(3 * i)]),
                               static_cast<std::uint8_t>(act[std::size_t(3 * i + 1)]),
                               static_cast<std::uint8_t>(act[std::size_t(3 * i + 2)])});
    return {
        {"a.map", map_text, true, repeated(map_colours)},
        {"b.gpl",
         "GIMP Palette\nName: three\nColumns: 3\n# a comment\n\n10 20 30 dark\n"
         "200 100 50\n  0 255 0 green\n",
         true, repeated({{10, 20, 30}, {200, 100, 50}, {0, 255, 0}})},
        {"c.act", act, true, repeated(act_colours)},
        {"d.map", "0 0 0\n300 0 0\n", false, {}},
        {"e.txt", "1 2 3\n", false, {}},  // not a palette's name: never offered
        {"f.pal", "JASC-PAL\r\n0100\r\n2\r\n255 255 255\r\n1 2 3\r\n", true,
         repeated({{255, 255, 255}, {1, 2, 3}})},
    };
}

TEST_F(palettes_test, brackets_step_through_every_palette_and_leave_the_pixels)
{
    const auto files = folder_files();
    for (const folder_file& f : files)
        folder.put(f.name, f.content);
    // The list: the start palette, the installed ones, the folder's; the
    // broken d.map is passed over, e.txt was never in it.
    struct entry {
        std::string name;
        bool good;
        rgb palette;
    };
    std::vector<entry> list{{"velmo.rgb", true, start_palette()}};
    for (const std::string& name : installed_names())
        list.push_back({name, true, installed_palette(name)});
    ASSERT_GE(list.size(), 13u);
    for (const folder_file& f : files)
        if (std::string(f.name) != "e.txt")
            list.push_back({f.name, f.good, f.palette});
    const int count = static_cast<int>(list.size());

    const picture start = session({"1"}, "q");
    EXPECT_EQ(start.plte, plte(start_palette()));
    for (const char key : {']', '['}) {
        const int direction = key == ']' ? 1 : -1;
        int at = 0;
        bool passed_broken = false;
        for (int steps = 1; steps <= count; ++steps) {
            do {
                at = (at + direction + count) % count;
                passed_broken = passed_broken || !list[std::size_t(at)].good;
            } while (!list[std::size_t(at)].good);
            SCOPED_TRACE(std::string(std::size_t(steps), key) + " to " +
                         list[std::size_t(at)].name);
            outcome r;
            const picture shown = session({"1"}, std::string(std::size_t(steps), key) + "q", &r);
            EXPECT_EQ(shown.plte, plte(list[std::size_t(at)].palette));
            EXPECT_TRUE(shown.pixels == start.pixels) << "a palette changed pixel indices";
            EXPECT_EQ(r.err, passed_broken ? "velmo: d.map line 2: 300 is not a colour value "
                                             "(0 to 255); passed over\n"
                                           : "");
            if (at == 0)
                break;
        }
        EXPECT_EQ(at, 0) << "the list does not come round to the start palette";
    }
}

// The headless rule: one step for every key read while cycling (the key
// that starts it is read before it starts, q is read before it ends).
int offset_after(const std::string& keys)
{
    bool running = false;
    int direction = 1, offset = 0;
    for (const char key : keys) {
        if (running)
            offset += direction;
        if (key == 'c')
            running = !running;
        if (key == 'C')
            direction = -direction;
    }
    return ((offset % 255) + 255) % 255;
}

TEST_F(palettes_test, cycling_turns_registers_1_to_255_a_step_a_key_both_ways)
{
    const picture still = session({"1"}, "q");
    for (const std::string& keys :
         std::vector<std::string>{"cq", "cxxxq", "c" + std::string(300, 'x') + "q", "cCxxq",
                                  "Cc" + std::string(40, 'x') + "q", "cxxcxxxq", "cxxcxxcxq",
                                  "c>>>>xx<<<<<<<<<<xxq", "cxCxCxCxCq"}) {
        SCOPED_TRACE(keys);
        const picture shown = session({"1"}, keys);
        EXPECT_EQ(shown.plte, plte(turned(start_palette(), offset_after(keys))));
        EXPECT_TRUE(shown.pixels == still.pixels) << "cycling changed pixel indices";
    }
    // A new palette while cycling is shown turned as far.
    folder.put("b.gpl", "GIMP Palette\n1 2 3\n40 50 60\n255 0 255\n");
    const picture next = session({"1"}, "cxxx[xq");
    EXPECT_EQ(next.plte, plte(turned(repeated({{1, 2, 3}, {40, 50, 60}, {255, 0, 255}}), 6)));
}

TEST_F(palettes_test, drawing_while_cycling_gives_the_same_indices)
{
    for (const std::string& keys :
         std::vector<std::string>{"66+eq", "6T2222+++eq", "3+6q", "E4Pq", "ff8rRq"}) {
        SCOPED_TRACE(keys);
        const picture plain = session({"1"}, keys);
        const picture cycled = session({"1"}, "c>" + keys);
        EXPECT_TRUE(cycled.pixels == plain.pixels) << "cycling changed what was drawn";
        EXPECT_EQ(cycled.plte, plte(turned(start_palette(), offset_after("c>" + keys))));
    }
}

TEST_F(palettes_test, palette_option_takes_any_format_and_the_picture_its_own_colours)
{
    const auto files = folder_files();
    std::filesystem::remove(folder.path() / "velmo.rgb");  // not needed with --palette
    for (const folder_file& f : files) {
        if (!f.good)
            continue;
        SCOPED_TRACE(f.name);
        folder.put(f.name, f.content);
        EXPECT_EQ(session({"--palette", f.name, "1"}, "q").plte, plte(f.palette));
    }
    // A picture taken while cycling brings its colours (PLTE) back with it;
    // --palette names others.
    folder.put("velmo.rgb", raw(start_palette()));
    const picture taken = session({"2"}, "6+ecxxxq");
    std::filesystem::rename(folder.path() / "snap.png", folder.path() / "taken.png");
    const picture reopened = session({"2", "taken.png"}, "q");
    EXPECT_EQ(reopened.plte, taken.plte);
    EXPECT_TRUE(reopened.pixels == taken.pixels);
    const picture other = session({"--palette", "f.pal", "2", "taken.png"}, "q");
    EXPECT_EQ(other.plte, plte(files.back().palette));
    EXPECT_TRUE(other.pixels == taken.pixels);
}

// Refused before the menu (no MODE is given, so the menu would show) and
// before the screen (no snapshot): one line, status 1.
TEST_F(palettes_test, a_palette_that_cannot_be_read_ends_velmo_before_the_menu)
{
    folder.put("bad.map", "0 0 0\n10 20\n");
    folder.put("high.gpl", "GIMP Palette\n1 2 3\n4 5 256\n");
    folder.put("empty.map", "");
    folder.put("photo.png", "\x89PNG\r\n\x1a\n....");
    std::filesystem::create_directory(folder.path() / "maps");
    struct refusal {
        std::vector<std::string> args;
        bytes out;
    };
    for (const refusal& r : std::vector<refusal>{
             {{"--palette", "bad.map"},
              "bad.map line 2: only 2 of the 3 numbers red, green and blue\n"},
             {{"--palette", "high.gpl", "1"},
              "high.gpl line 3: 256 is not a colour value (0 to 255)\n"},
             {{"--palette", "empty.map"}, "empty.map: is empty\n"},
             {{"--palette", "maps"}, "maps: is a folder, not a palette\n"},
             {{"--palette", "none.map"}, "none.map: cannot be read (No such file or directory)\n"},
             {{"--palette"}, "Usage: velmo --palette FILE [MODE [PICTURE.png]]\n"}}) {
        SCOPED_TRACE(r.args.back());
        const outcome o =
            run_velmo(folder, r.args, {{"VELMO_SNAPSHOT", folder.file("snap.png")}}, "1\nq");
        EXPECT_EQ(o.out, r.out);
        EXPECT_EQ(o.err, "");
        EXPECT_EQ(o.status, 1);
        EXPECT_FALSE(folder.has("snap.png"));
    }
    const outcome o = run_velmo(folder, {"--palette", "photo.png"}, {}, "1\nq");
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.out.rfind("photo.png: is not a palette", 0), 0u) << o.out;
}

}  // namespace
