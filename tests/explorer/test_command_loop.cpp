// The command loop, driven by key scripts on the headless screen and
// compared with a plain model of the command table: the model keeps the
// picture without the box and draws the one box on it at the end, so a
// stray or stale box anywhere on the screen shows as a difference.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>

#include "explorer_support.h"

namespace {

using namespace explorer_support;

struct loop_state {
    view v;
    int b_x = 0, b_y = 0, scale = 10, color = 128;
    int style = 0;
};

struct loop_run {
    int status = -1;
    loop_state state;
    screen shown;
};

explorer_state start_state(std::int16_t small)
{
    explorer_state s{};
    s.top_x = default_view.top_x;
    s.top_y = default_view.top_y;
    s.bot_x = default_view.bot_x;
    s.bot_y = default_view.bot_y;
    s.b_x = 0;
    s.b_y = 0;
    s.scale = 10;
    s.color = 128;
    s.small = small;
    return s;
}

// The start-up preview of the default view, as the loop takes it over.
screen start_picture(std::int16_t small)
{
    screen s(std::size_t{XResolution} * YResolution, 0);
    reference_rows(s, XResolution, default_view, 0, XMAX, 0, YMAX, small);
    return s;
}

// The plain model. Renderers that a waiting key stops at their first poll
// draw nothing; the box renderer and the relief, which have their own
// reference tests, are run for real on a copy of the model's picture.
class model {
public:
    model(const screen& start, std::int16_t small, bool typeahead)
        : pic_(start), small_(small), typeahead_(typeahead)
    {
    }

    loop_run run(const bytes& keys, std::int16_t preview_done)
    {
        kbd_use_bytes(nullptr, 0, false);  // the model's renderers are never stopped
        style_type = 0;
        if (preview_done == 1)
            box_pass(0, XMAX, 0, YMAX, typeahead_ && !keys.empty());
        for (std::size_t i = 0; i < keys.size(); ++i) {
            const auto key = static_cast<unsigned char>(keys[i]);
            if (key == 'q')
                break;
            command(key, typeahead_ && i + 1 < keys.size());
        }
        loop_run out;
        out.status = 0;
        out.state = s_;
        out.state.style = style_type;
        out.shown = pic_;
        reference_outline(out.shown, XResolution, s_.b_x, s_.b_y, s_.scale, s_.color);
        style_type = 0;
        return out;
    }

private:
    screen pic_;
    loop_state s_{default_view};
    int small_;
    bool typeahead_;

    int row_pass(int min_col, int max_col, int min_row, int max_row, int k, bool stopped)
    {
        if (stopped)
            return 0;
        reference_rows(pic_, XResolution, s_.v, min_col, max_col, min_row, max_row, k);
        return 1;
    }
    void box_pass(int min_col, int max_col, int min_row, int max_row, bool stopped)
    {
        if (stopped)
            return;
        screen_load(pic_);
        box_gen_mand(s_.v.top_x, s_.v.top_y, s_.v.bot_x, s_.v.bot_y,
                     static_cast<std::int16_t>(min_col), static_cast<std::int16_t>(max_col),
                     static_cast<std::int16_t>(min_row), static_cast<std::int16_t>(max_row));
        pic_ = screen_copy();
    }
    void new_picture(bool stopped)
    {
        if (row_pass(0, XMAX, 0, YMAX, small_, stopped) == 1)
            box_pass(0, XMAX, 0, YMAX, false);
        s_.b_x = 0;
        s_.b_y = 0;
        s_.scale = 10;
        s_.color = 128;
    }

    void command(unsigned char key, bool stopped)
    {
        loop_state& s = s_;
        view& v = s.v;
        const int right = s.b_x + s.scale;
        const int bottom = s.b_y + s.scale;
        switch (key) {
        case '+':
            if (s.scale < 98 && right + 2 <= XMAX && bottom + 2 <= YMAX)
                s.scale += 2;
            break;
        case '-':
            if (s.scale > 11 && right != XMAX && bottom != YMAX)
                s.scale -= 2;
            break;
        case '8':
            if (s.b_y >= 5)
                s.b_y -= 5;
            break;
        case '2':
            if (bottom + 5 < YMAX)
                s.b_y += 5;
            break;
        case '4':
            if (s.b_x >= 5)
                s.b_x -= 5;
            break;
        case '6':
            if (right + 5 < XMAX)
                s.b_x += 5;
            break;
        case 'R':
            row_pass(0, XMAX, 0, YMAX, small_, stopped);
            s.color = 128;
            break;
        case 'D':
            row_pass(0, XMAX, 0, YMAX, 2 * small_, stopped);
            s.color = 128;
            break;
        case 'P':
            row_pass(0, XMAX, 0, YMAX, 1, stopped);
            s.color = 128;
            break;
        case 'r':
            row_pass(s.b_x, right, s.b_y, bottom, small_, stopped);
            s.color = 128;
            break;
        case 'd':
            row_pass(s.b_x, right, s.b_y, bottom, 2 * small_, stopped);
            s.color = 128;
            break;
        case 'p':
            row_pass(s.b_x, right, s.b_y, bottom, 1, stopped);
            s.color = 128;
            break;
        case 'F':
            box_pass(0, XMAX, 0, YMAX, stopped);
            s.color = 128;
            break;
        case 'f':
            box_pass(s.b_x, right, s.b_y, bottom, stopped);
            s.color = 128;
            break;
        case 'e': {
            const double w = v.bot_x - v.top_x;
            const double h = v.bot_y - v.top_y;
            const view old = v;
            v.top_x = old.top_x + (double(s.b_x) * w) / double(XMAX);
            v.bot_y = old.bot_y - (double(s.b_y) * h) / double(YMAX);
            v.bot_x = old.top_x + (double(right) * w) / double(XMAX);
            v.top_y = old.bot_y - (double(bottom) * h) / double(YMAX);
            new_picture(stopped);
            break;
        }
        case 'E': {
            const double w = v.bot_x - v.top_x;
            const double h = v.bot_y - v.top_y;
            v = {v.top_x - w, v.top_y - h, v.bot_x + w, v.bot_y + h};
            new_picture(stopped);
            break;
        }
        case 'T':
        case 't':
            style_type = static_cast<std::int16_t>(style_type == 2 ? 0 : style_type + 1);
            new_picture(stopped);
            break;
        case '3':
            pic_.assign(pic_.size(), 128);
            if (!stopped) {
                screen_load(pic_);
                d3_gen_mand(v.top_x, v.top_y, v.bot_x, v.bot_y);
                pic_ = screen_copy();
            }
            s.b_x = 0;
            s.b_y = 0;
            s.scale = 10;
            s.color = 0;
            break;
        default:
            break;
        }
    }
};

class command_loop_test : public ::testing::Test {
protected:
    std::int16_t small = 4;

    void SetUp() override { open_headless(0x100); }
    void TearDown() override { style_type = 0; }

    // The loop from the start-up state, the screen holding the preview.
    // `arrival` makes a key arrive at that poll of the loop (0: none).
    loop_run run_loop(const bytes& keys, bool typeahead, std::int16_t preview_done,
                      unsigned long arrival = 0, std::uint8_t arriving_key = 'q')
    {
        open_headless(0x100);
        screen_load(start_picture(small));
        kbd_use_bytes(reinterpret_cast<const std::uint8_t*>(keys.data()), keys.size(), typeahead);
        if (arrival != 0)
            kbd_key_arrives_at_poll(arrival, arriving_key);
        grv_reset_counts();
        explorer_state s = start_state(small);
        loop_run out;
        out.status = command_loop(s, preview_done);
        out.state.v = {s.top_x, s.top_y, s.bot_x, s.bot_y};
        out.state.b_x = s.b_x;
        out.state.b_y = s.b_y;
        out.state.scale = s.scale;
        out.state.color = s.color;
        out.state.style = style_type;
        out.shown = screen_copy();
        EXPECT_EQ(s.small, small);
        return out;
    }

    loop_run run_model(const bytes& keys, bool typeahead, std::int16_t preview_done)
    {
        return model(start_picture(small), small, typeahead).run(keys, preview_done);
    }

    // The loop and the model agree on the state and on every pixel.
    void expect_as_model(const bytes& keys, bool typeahead, std::int16_t preview_done)
    {
        const loop_run got = run_loop(keys, typeahead, preview_done);
        const loop_run want = run_model(keys, typeahead, preview_done);
        EXPECT_EQ(got.status, 0);
        expect_same_state(got.state, want.state);
        EXPECT_TRUE(same_screen(got.shown, want.shown, XResolution));
    }

    static void expect_same_state(const loop_state& got, const loop_state& want)
    {
        EXPECT_EQ(got.b_x, want.b_x);
        EXPECT_EQ(got.b_y, want.b_y);
        EXPECT_EQ(got.scale, want.scale);
        EXPECT_EQ(got.color, want.color);
        EXPECT_EQ(got.style, want.style);
        // Bit for bit, NaN included.
        EXPECT_EQ(std::memcmp(&got.v, &want.v, sizeof(view)), 0)
            << got.v.top_x << " " << got.v.top_y << " " << got.v.bot_x << " " << got.v.bot_y;
    }
};

std::string times(int n, const std::string& keys)
{
    std::string s;
    for (int i = 0; i < n; ++i)
        s += keys;
    return s;
}

TEST_F(command_loop_test, the_opening_completes_the_first_picture_and_draws_the_box)
{
    expect_as_model("", false, 1);
    // A preview cut short gets no box pass: only the box is added.
    const loop_run got = run_loop("", false, 0);
    screen want = start_picture(small);
    reference_outline(want, 640, 0, 0, 10, 128);
    EXPECT_TRUE(same_screen(got.shown, want, 640));
}

TEST_F(command_loop_test, guards_of_the_moves_and_resizes)
{
    struct guard_case {
        std::string keys;
        int b_x, b_y, scale;
    };
    const guard_case table[] = {
        {"4", 0, 0, 10},
        {"8", 0, 0, 10},
        {"6", 5, 0, 10},
        {"2", 0, 5, 10},
        {"62", 5, 5, 10},
        {times(43, "+"), 0, 0, 96},
        {times(44, "+"), 0, 0, 98},
        {times(45, "+"), 0, 0, 98},
        {"+-", 0, 0, 10},
        {"-", 0, 0, 10},
        {"+--", 0, 0, 10},
        // 640x400: "6" stops at 625, as 625 + 10 + 5 is not below 639.
        {times(200, "6"), 625, 0, 10},
        {times(200, "6") + "+", 625, 0, 12},   // 637
        {times(200, "6") + "++", 625, 0, 14},  // 639 = XMAX
        {times(200, "6") + "+++", 625, 0, 14},
        {times(200, "6") + "++-", 625, 0, 14},  // "-" refused at the edge
        {times(200, "6") + "++4-", 620, 0, 12},
        {times(124, "6") + "++++", 620, 0, 18},  // 638
        {times(124, "6") + "+++++", 620, 0, 18},
        {times(124, "6") + "+++++-", 620, 0, 16},
        // 400 rows: "2" stops at 385; 385 + 14 = 399 = YMAX.
        {times(200, "2"), 0, 385, 10},
        {times(200, "2") + "++", 0, 385, 14},
        {times(200, "2") + "+++-", 0, 385, 14},
        {times(200, "2") + "++8-", 0, 380, 12},
        {times(200, "8"), 0, 0, 10},
        // The moves right and down are strict: 620 + 14 + 5 = 639 is refused.
        {times(124, "6") + "++6", 620, 0, 14},
        {times(124, "6") + "+6", 625, 0, 12},
        {times(76, "2") + "++2", 0, 380, 14},
        {times(76, "2") + "+2", 0, 385, 12},
        // Up and left need 5 pixels: from 5 they reach 0.
        {"2864", 0, 0, 10},
        {"6464", 0, 0, 10},
        {times(300, "6") + times(300, "2") + times(60, "+") + times(300, "4") + times(300, "8"), 0,
         0, 14},  // grown only until it met the corner
    };
    for (const guard_case& c : table) {
        SCOPED_TRACE(c.keys.size() > 12 ? c.keys.substr(c.keys.size() - 12) : c.keys);
        const loop_run got = run_loop(c.keys, false, 0);
        EXPECT_EQ(got.state.b_x, c.b_x);
        EXPECT_EQ(got.state.b_y, c.b_y);
        EXPECT_EQ(got.state.scale, c.scale);
        expect_as_model(c.keys, false, 0);
    }
}

TEST_F(command_loop_test, zoom_out_and_zoom_in_numbers)
{
    const loop_run out = run_loop("E", false, 0);
    EXPECT_NEAR(out.state.v.top_x, -5.0, 1e-12);
    EXPECT_NEAR(out.state.v.bot_x, 3.4, 1e-12);
    EXPECT_NEAR(out.state.v.top_y, -3.6, 1e-12);
    EXPECT_NEAR(out.state.v.bot_y, 3.6, 1e-12);
    const loop_run in = run_loop("e", false, 0);
    EXPECT_EQ(in.state.v.top_x, -2.2);
    EXPECT_EQ(in.state.v.bot_y, 1.2);
    EXPECT_NEAR(in.state.v.bot_x, -2.15618, 1e-5);
    EXPECT_NEAR(in.state.v.top_y, 1.13985, 1e-5);
    // Both draw a new picture (row pass, then the box pass) and reset the box.
    expect_as_model("E", false, 0);
    expect_as_model("62+e", false, 0);
    expect_as_model("62+e", true, 0);  // the box pass skipped, the row pass stopped
}

TEST_F(command_loop_test, the_style_cycles_with_a_new_picture_each_time)
{
    const loop_run one = run_loop("T", false, 0);
    EXPECT_EQ(one.state.style, 1);
    expect_as_model("t", false, 0);
    expect_as_model("Tt", false, 0);
    const loop_run three = run_loop("TtT", false, 0);
    EXPECT_EQ(three.state.style, 0);
    // Drawn three times: three previews of 400 rows, no other row writes
    // but the box pass's detailed blocks and the selection boxes.
    EXPECT_GE(grv_counts().raster_line, 3u * 400u);
    expect_as_model("TtT", false, 0);
}

TEST_F(command_loop_test, redraws_keep_the_box_and_set_its_colour)
{
    for (const std::string& keys :
         std::vector<std::string>{"6622+++R", "6622+++r", "6622+++D", "6622+++d", "6622+++P",
                                  "6622+++p", "6622+++F", "6622+++f", "6622+++fR"}) {
        SCOPED_TRACE(keys);
        const loop_run got = run_loop(keys, false, 1);
        EXPECT_EQ(got.state.b_x, 10);
        EXPECT_EQ(got.state.b_y, 10);
        EXPECT_EQ(got.state.scale, 16);
        EXPECT_EQ(got.state.color, 128);
        expect_as_model(keys, false, 1);
    }
}

TEST_F(command_loop_test, the_relief_and_the_box_in_colour_0)
{
    // "3" leaves the old box to the cleared screen and draws a new one in
    // colour 0; "+" keeps that colour, "R" brings back 128 and the set.
    for (const std::string& keys :
         std::vector<std::string>{"6+3", "3+", "3+R", "3r", "3+6f", "3D"}) {
        SCOPED_TRACE(keys);
        expect_as_model(keys, false, 0);
    }
    const loop_run got = run_loop("3+", false, 0);
    EXPECT_EQ(got.state.color, 0);
    EXPECT_EQ(got.state.scale, 12);
}

TEST_F(command_loop_test, a_key_typed_while_drawing_stops_the_picture_and_is_the_next_command)
{
    // "q" typed ahead of "E": the new picture's row pass stops at its first
    // poll, no box pass follows, the box is drawn, and "q" ends the loop.
    const loop_run got = run_loop("Eq", true, 0);
    EXPECT_EQ(got.status, 0);
    EXPECT_EQ(grv_counts().key_reads, 2u);
    EXPECT_EQ(grv_counts().key_polls, 1u);
    screen want = start_picture(small);
    reference_outline(want, 640, 0, 0, 10, 128);
    EXPECT_TRUE(same_screen(got.shown, want, 640));

    // A command typed so runs next, and its picture completes once no key
    // waits any more.
    const loop_run redraw = run_loop("ER", true, 0);
    screen whole(640 * 400, 0);
    reference_rows(whole, 640, redraw.state.v, 0, 639, 0, 399, small);
    reference_outline(whole, 640, 0, 0, 10, 128);
    EXPECT_TRUE(same_screen(redraw.shown, whole, 640));
}

TEST_F(command_loop_test, a_key_arriving_during_the_opening_box_pass)
{
    // The box pass stops where the key arrives, the box is drawn, and the
    // key is the first command. Where it stopped is the box renderer's own
    // business: the same renderer with the same arrival shows it.
    for (const unsigned long poll : {1ul, 40ul, 300ul}) {
        SCOPED_TRACE(poll);
        const loop_run got = run_loop("", false, 1, poll, 'q');
        EXPECT_EQ(got.status, 0);
        EXPECT_EQ(grv_counts().key_reads, 1u);
        EXPECT_GE(grv_counts().key_polls, poll);  // a band's blocks poll too

        screen_load(start_picture(small));
        kbd_key_arrives_at_poll(poll, 'q');
        EXPECT_EQ(box_gen_mand(-2.2, -1.2, 0.6, 1.2, 0, 639, 0, 399), 0);
        screen want = screen_copy();
        reference_outline(want, 640, 0, 0, 10, 128);
        EXPECT_TRUE(same_screen(got.shown, want, 640));
    }
}

TEST_F(command_loop_test, keys_without_a_command_are_ignored)
{
    std::string ignored;
    for (int b = 0; b < 256; ++b)
        if (std::string("+-2468RrDdPpFfeETt3quUhaIi").find(static_cast<char>(b)) ==
            std::string::npos)
            ignored.push_back(static_cast<char>(b));
    // u, U, h and a go through the views and keep proportions (test_history.cpp);
    // I and i change the iteration limit (test_iteration_keys.cpp).
    ASSERT_EQ(ignored.size(), 256u - 26u);  // byte 0 and 128..255 among them
    const loop_run got = run_loop(ignored + "Qs15790 ", false, 0);
    EXPECT_EQ(got.status, 0);
    EXPECT_EQ(grv_counts().key_reads, ignored.size() + 9u);
    screen want = start_picture(small);
    reference_outline(want, 640, 0, 0, 10, 128);
    EXPECT_TRUE(same_screen(got.shown, want, 640));
    expect_same_state(got.state, loop_state{default_view});
}

TEST_F(command_loop_test, zooming_without_end_still_draws_and_returns)
{
    // Narrower than the doubles can tell apart, and out to infinity (and
    // NaN once an infinite view is zoomed into).
    for (const std::string& keys : std::vector<std::string>{
             times(80, "e") + "F", times(80, "62++e") + "P3", times(700, "E") + "R",
             times(700, "E") + "6+eT3f", times(700, "E") + "TP"}) {
        SCOPED_TRACE(keys.substr(keys.size() - 6));
        expect_as_model(keys, true, 0);
    }
}

// Random scripts, mostly moves and resizes among the drawing commands; the
// invariants hold after every one, checked at the end against the model:
// the box inside the screen, its side even and 10..98, exactly one box.
TEST_F(command_loop_test, long_random_scripts_in_both_keyboard_modes)
{
    const std::string moves = "++--2468246824682468";
    const std::string region = "rdpf";
    const std::string screens = "RDPFeETt3";
    for (const bool typeahead : {false, true}) {
        for (unsigned seed = 1; seed <= 3; ++seed) {
            std::mt19937 random(seed + (typeahead ? 100u : 0u));
            std::string keys;
            const int length = typeahead ? 1500 : 400;
            for (int i = 0; i < length; ++i) {
                const unsigned pick = random() % 200;
                if (pick < 170)
                    keys += moves[random() % moves.size()];
                else if (pick < 185)
                    keys += region[random() % region.size()];
                else if (pick < 190 || typeahead)
                    keys += pick < 195 ? screens[random() % screens.size()]
                                       : static_cast<char>(random() % 256);
                else
                    keys += static_cast<char>("Qs17 \x00\x80\xff"[random() % 8]);
            }
            // "q" ends a script early; it is tested on its own, and so are
            // the history's keys and the proportions' (test_history.cpp)
            // and the iteration limit's (test_iteration_keys.cpp).
            for (char& k : keys)
                if (k == 'q' || k == 'u' || k == 'U' || k == 'h' || k == 'a' || k == 'I' ||
                    k == 'i')
                    k = 'Q';
            SCOPED_TRACE(::testing::Message()
                         << (typeahead ? "typeahead" : "default") << " seed " << seed);
            const loop_run got = run_loop(keys, typeahead, 1);
            EXPECT_EQ(got.state.scale % 2, 0);
            EXPECT_GE(got.state.scale, 10);
            EXPECT_LE(got.state.scale, 98);
            EXPECT_GE(got.state.b_x, 0);
            EXPECT_GE(got.state.b_y, 0);
            EXPECT_LE(got.state.b_x + got.state.scale, 639);
            EXPECT_LE(got.state.b_y + got.state.scale, 399);
            expect_as_model(keys, typeahead, 1);
        }
    }
}

}  // namespace
