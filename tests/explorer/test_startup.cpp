// Start-up, run as a user runs velmo: the resolution number from the
// argument or the menu, the palette file into the registers, the preview,
// and the failures, seen through standard output, the exit status and the
// headless screen's PNG snapshot.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "explorer_support.h"

namespace {

using namespace explorer_support;

const bytes menu = "\n1: 640x400\n2: 640x480\n3: 800x600\n4: 1024x768\n5: 1280x1024\n\n";
const bytes step_0_refused =
    "velmo: sampling step 0 is not possible; choose a resolution number 1..5\n";

// A full palette whose entries all differ.
bytes palette_bytes(std::size_t count)
{
    bytes b;
    for (std::size_t i = 0; i < count; ++i)
        b.push_back(static_cast<char>((i * 37 + 11) & 255));
    return b;
}

// The registers a palette file gives, as the snapshot's PLTE shows them:
// each byte's top six bits, 63 for every byte the file lacks.
std::vector<std::uint8_t> plte_for(const bytes& file)
{
    std::vector<std::uint8_t> plte;
    for (std::size_t i = 0; i < 768; ++i) {
        const int byte = i < file.size() ? static_cast<std::uint8_t>(file[i]) : 255;
        plte.push_back(plte_of(byte >> 2));
    }
    return plte;
}

class startup_test : public ::testing::Test {
protected:
    scratch folder;
    std::map<std::string, std::string> env{{"VELMO_KEYS", folder.file("keys")},
                                           {"VELMO_SNAPSHOT", folder.file("snap.png")}};

    void SetUp() override { folder.put("velmo.rgb", palette_bytes(768)); }

    outcome run(const std::vector<std::string>& args, const bytes& keys, bool typeahead,
                const bytes& input = {})
    {
        folder.put("keys", keys);
        std::filesystem::remove(folder.path() / "snap.png");  // made by this test
        auto e = env;
        if (typeahead)
            e["VELMO_TYPEAHEAD"] = "1";
        return run_velmo(folder, args, e, input);
    }
};

// The start-up preview, with the selection box drawn over it.
screen preview_with_box(int width, int height, int step)
{
    screen s(std::size_t(width) * height);
    XMAX = static_cast<std::int16_t>(width - 1);
    YMAX = static_cast<std::int16_t>(height - 1);
    style_type = 0;
    reference_rows(s, width, default_view, 0, width - 1, 0, height - 1, step);
    reference_outline(s, width, 0, 0, 10, 128);
    return s;
}

TEST_F(startup_test, argument_3_runs_800x600_without_the_menu)
{
    // "R" redraws the whole screen with the start-up step, 6 here.
    const outcome o = run({"3"}, "Rq", false);
    EXPECT_EQ(o.out, "");
    EXPECT_EQ(o.status, 0);
    const picture p = read_png(folder.file("snap.png"));
    ASSERT_EQ(p.width, 800);
    ASSERT_EQ(p.height, 600);
    EXPECT_EQ(p.plte, plte_for(palette_bytes(768)));
    EXPECT_TRUE(same_screen(p.pixels, preview_with_box(800, 600, 6), 800));
}

TEST_F(startup_test, the_argument_decides_the_menu)
{
    struct arg_case {
        std::vector<std::string> args;
        bool menu_shown;
        int width, height;
    };
    const arg_case table[] = {
        {{}, true, 640, 400},
        {{"0"}, true, 640, 400},
        {{"6"}, true, 640, 400},
        {{"x"}, true, 640, 400},
        {{"-1"}, true, 640, 400},
        {{"3abc"}, false, 800, 600},
        {{" +2"}, false, 640, 480},
        {{"5", "1"}, false, 1280, 1024},
        {{"4"}, false, 1024, 768},
        {{"65537"}, false, 640, 400},  // kept in 16 bits: 1
        {{"99999999999999999999"}, true, 640, 400},
    };
    for (const arg_case& c : table) {
        SCOPED_TRACE(c.args.empty() ? std::string("no argument") : c.args[0]);
        const outcome o = run(c.args, "q", true, "1\n");
        EXPECT_EQ(o.out, c.menu_shown ? menu : "");
        EXPECT_EQ(o.status, 0);
        const picture p = read_png(folder.file("snap.png"));
        EXPECT_EQ(p.width, c.width);
        EXPECT_EQ(p.height, c.height);
    }
}

TEST_F(startup_test, the_menu_number_sets_the_mode_and_the_step)
{
    // The box pass of the opening leaves the rows below its last band as
    // the preview drew them: 396..399 on 400 rows, 476..479 on 480.
    struct menu_case {
        bytes input;
        int width, height, step;
    };
    const menu_case table[] = {
        {"9\n", 640, 400, 12},
        {"1\n", 640, 400, 4},
        {"-2\n", 640, 400, 1},
        {"", 640, 400, 3},
        {"abc\n", 640, 400, 3},
        {" \t\n +2 ", 640, 480, 5},
        {"65537", 640, 400, 4},
        // Beyond the range of a long the conversion gives its largest or
        // smallest value, whose low 16 bits are -1 and 0.
        {"9223372036854775807\n", 640, 400, 2},
        {"9223372036854775808\n", 640, 400, 2},
        {"18446744073709551617\n", 640, 400, 2},
        {"-9223372036854775809\n", 640, 400, 3},
    };
    for (const menu_case& c : table) {
        SCOPED_TRACE("menu input \"" + c.input + "\"");
        const outcome o = run({}, "", false, c.input);
        EXPECT_EQ(o.out, menu);
        EXPECT_EQ(o.status, 0);
        const picture p = read_png(folder.file("snap.png"));
        ASSERT_EQ(p.width, c.width);
        ASSERT_EQ(p.height, c.height);
        const screen want = preview_with_box(c.width, c.height, c.step);
        const std::size_t from = std::size_t(c.height - 4) * c.width;
        EXPECT_TRUE(same_screen(screen(p.pixels.begin() + from, p.pixels.end()),
                                screen(want.begin() + from, want.end()), c.width));
    }
}

TEST_F(startup_test, a_step_of_0_is_refused_before_the_display_is_touched)
{
    // -3 makes the step 0; 32765 makes it -32768, whose double is 0 in 16
    // bits. The 16-bit mode keeps the low 16 bits of the number read.
    for (const bytes input : {"-3\n", "32765\n", "65533\n", "98301\n"}) {
        SCOPED_TRACE(input);
        const outcome o = run({}, "q", false, input);
        EXPECT_EQ(o.out, menu + step_0_refused);
        EXPECT_EQ(o.status, 1);
        EXPECT_FALSE(folder.has("snap.png"));
    }
}

TEST_F(startup_test, palette_files_of_any_length)
{
    bytes ramp;
    for (int i = 0; i < 768; ++i)
        ramp.push_back(static_cast<char>(i & 255));
    const bytes table[] = {"", bytes{10, 20, 30}, palette_bytes(1000), ramp, palette_bytes(767)};
    for (const bytes& file : table) {
        SCOPED_TRACE(::testing::Message() << file.size() << " palette bytes");
        folder.put("velmo.rgb", file);
        const outcome o = run({"1"}, "q", true);
        EXPECT_EQ(o.status, 0);
        const picture p = read_png(folder.file("snap.png"));
        EXPECT_EQ(p.plte, plte_for(file));
    }
    // The facts by hand: 10, 20, 30 give intensities 2, 5, 7; bytes 0..3
    // give 0, 4..7 give 1 and 252..255 give 63.
    EXPECT_EQ(plte_for(bytes{10, 20, 30})[0], plte_of(2));
    EXPECT_EQ(plte_for(bytes{10, 20, 30})[2], plte_of(7));
    EXPECT_EQ(plte_for(ramp)[3], plte_of(0));
    EXPECT_EQ(plte_for(ramp)[7], plte_of(1));
    EXPECT_EQ(plte_for(ramp)[252], plte_of(63));
}

TEST_F(startup_test, without_velmo_rgb_it_returns_to_text_mode_and_reports)
{
    std::filesystem::remove(folder.path() / "velmo.rgb");
    const outcome o = run({"2"}, "q", false);
    EXPECT_EQ(o.status, 1);
    const bytes head = "Can't find velmo.rgb in the current folder: copy one from /";
    const bytes tail = "/velmo/palettes or make one with huelist.\n";
    ASSERT_GE(o.out.size(), head.size() + tail.size());
    EXPECT_EQ(o.out.substr(0, head.size()), head) << o.out;
    EXPECT_EQ(o.out.substr(o.out.size() - tail.size()), tail) << o.out;
    EXPECT_EQ(o.out.find('\n'), o.out.size() - 1);
    // Text mode was reached (the snapshot is written there) with nothing drawn.
    const picture p = read_png(folder.file("snap.png"));
    EXPECT_EQ(p.width, 640);
    EXPECT_TRUE(same_screen(p.pixels, screen(640 * 480, 0), 640));
}

TEST_F(startup_test, a_refused_display_ends_with_status_1_and_no_message_of_its_own)
{
    env["VELMO_VIDEO"] = "nonsense";
    const outcome o = run({"1"}, "q", false);
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.out, "");
}

TEST_F(startup_test, a_key_typed_ahead_stops_the_preview_at_its_first_row)
{
    // Nothing of the picture is drawn and the opening makes no box pass;
    // only the selection box is on the screen.
    const outcome o = run({"1"}, "q", true);
    EXPECT_EQ(o.status, 0);
    const picture p = read_png(folder.file("snap.png"));
    screen want(640 * 400, 0);
    reference_outline(want, 640, 0, 0, 10, 128);
    EXPECT_TRUE(same_screen(p.pixels, want, 640));
}

TEST_F(startup_test, keys_follow_the_menu_number_on_standard_input)
{
    // Headless without a key file: the byte after the number is the first key.
    env.erase("VELMO_KEYS");
    const outcome o = run({}, "", false, "1Rq");
    EXPECT_EQ(o.out, menu);
    EXPECT_EQ(o.status, 0);
    const picture p = read_png(folder.file("snap.png"));
    EXPECT_TRUE(same_screen(p.pixels, preview_with_box(640, 400, 4), 640));
}

}  // namespace

namespace {

using namespace explorer_support;

// `make run` without a display: the demonstration, rendered headless into
// the given build folder (here a copy of velmo and its palette).
TEST(run_script, without_a_display_renders_the_demonstration)
{
    const scratch build;
    std::filesystem::copy_file(VELMO_BIN, build.file("velmo"));
    std::filesystem::copy_file(VELMO_PALETTE, build.file("velmo.rgb"));
    const std::string script =
        (std::filesystem::path(__FILE__).parent_path() / "../../scripts/run.sh").string();
    const std::string command = "env -u DISPLAY -u WAYLAND_DISPLAY sh '" + script + "' '" +
                                build.path().string() + "' > '" + build.file("out") + "' 2>&1";
    EXPECT_EQ(std::system(command.c_str()), 0);
    std::ifstream file(build.file("out"));
    const bytes out(std::istreambuf_iterator<char>(file), {});
    EXPECT_EQ(out.rfind("velmo: no display can be opened", 0), 0u) << out;
    for (const char* stage : {"1-style", "2-zoom", "3-relief"}) {
        const std::string png = build.file(std::string("demo/") + stage + ".png");
        EXPECT_NE(out.find(png), bytes::npos) << out;
        const picture p = read_png(png);
        EXPECT_EQ(p.width, 640);
        EXPECT_EQ(p.height, 400);
    }
    EXPECT_NE(out.find("ends with " + build.file("demo/3-relief.png") + "\n"), bytes::npos);
}

}  // namespace
