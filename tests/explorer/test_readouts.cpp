// The window's read-outs worked out without a window: the title's text at
// every depth, and the moves a click types, against the command loop's
// guards played out move by move.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>

#include "mouse.h"
#include "readouts.h"
#include "velmo.h"

namespace {

// The box as the model below moves it.
struct box_at {
    int x, y, scale, color;
};

// The mouse's moves for that box on a screen of last column x_max and last
// row y_max.
int moves(const box_at& b, int x_max, int y_max, int x, int y, std::uint8_t* keys, int capacity)
{
    XMAX = static_cast<std::int16_t>(x_max);
    YMAX = static_cast<std::int16_t>(y_max);
    explorer_state s{};
    s.b_x = static_cast<std::int16_t>(b.x);
    s.b_y = static_cast<std::int16_t>(b.y);
    s.scale = static_cast<std::int16_t>(b.scale);
    s.color = static_cast<std::int16_t>(b.color);
    return moves_toward(s, x, y, keys, capacity);
}

std::string title(const picture_view& v, int width = 640, int height = 400)
{
    char text[256];
    title_text(v, width, height, text, sizeof text);
    return text;
}

TEST(title, shows_mode_centre_width_and_style_with_digits_for_the_depth)
{
    struct title_case {
        picture_view view;
        const char* expected;
    };
    const title_case table[] = {
        {{1, 0, -2.2, -1.2, 0.6, 1.2},
         "velmo 640x400 mode 1 - centre -0.8 + 0i - width 2.8 - escape count"},
        {{1, 1, -5.0, -3.6, 3.4, 3.6},
         "velmo 640x400 mode 1 - centre -0.8 + 0i - width 8.4 - logarithm"},
        {{1, 2, -0.7436, 0.1318, -0.7435, 0.1319},
         "velmo 640x400 mode 1 - centre -0.74355 + 0.13185i - width 0.0001 - sine"},
        // A trillionth of the width: every digit a double has.
        {{1, 0, -0.743643887037151, 0.131825904205330, -0.743643887036151, 0.131825904206330},
         "velmo 640x400 mode 1 - centre -0.74364388703665107 + 0.13182590420583001i - width "
         "9.99978e-13 - escape count"},
        {{1, 0, -1.0, -2.0, 1.0, -1.0},
         "velmo 640x400 mode 1 - centre 0 - 1.5i - width 2 - escape count"},
        // Narrower than the doubles tell apart: no width at all.
        {{9, 0, 0.25, 0.0, 0.25 + 1e-300, 1e-300},
         "velmo 640x400 mode 9 - centre 0.25 + 5e-301i - width 0 - escape count"},
    };
    for (const title_case& c : table)
        EXPECT_EQ(title(c.view), c.expected);
    EXPECT_EQ(title({5, 0, -2.2, -1.2, 0.6, 1.2}, 1280, 1024).rfind("velmo 1280x1024 mode 5 ", 0),
              0u);
}

TEST(title, shows_the_iteration_limit_when_it_is_not_the_default)
{
    struct limit_case {
        std::int16_t style;
        std::int32_t limit;
        const char* ending;
    };
    const limit_case table[] = {
        {0, 256, "width 2.8 - escape count"},
        {0, 4096, "width 2.8 - escape count, 4096 iterations"},
        {0, 16, "width 2.8 - escape count, 16 iterations"},
        {0, 16777216, "width 2.8 - escape count, 16777216 iterations"},
        {1, 4096, "width 2.8 - logarithm, escape count at 4096 iterations"},
        {2, 1000, "width 2.8 - sine, escape count at 1000 iterations"},
        {2, 256, "width 2.8 - sine"},
    };
    for (const limit_case& c : table) {
        picture_view v{1, c.style, -2.2, -1.2, 0.6, 1.2};
        v.iterations = c.limit;
        const std::string got = title(v, 1280, 1024);
        EXPECT_EQ(got, std::string("velmo 1280x1024 mode 1 - centre -0.8 + 0i - ") + c.ending);
    }
    // The longest title there is fits the backends' 160 bytes.
    picture_view v{5, 1, -1.75, -1.2500000000000002, -1.7499999999999998, -1.25};
    v.iterations = 16777216;
    EXPECT_LT(title(v, 1280, 1024).size(), 160u) << title(v, 1280, 1024);
}

TEST(view_text, carries_a_limit_other_than_256_after_the_style)
{
    picture_view v{3, 1, -0.75, -0.01, -0.74, 0.01};
    char text[view_text_size];
    view_text(v, text, sizeof text);
    const std::string plain = text;
    EXPECT_EQ(plain.find("iterations"), std::string::npos);
    v.iterations = 65536;
    view_text(v, text, sizeof text);
    const std::string with_limit = text;
    EXPECT_EQ(with_limit, std::string("mode 3\nstyle 1\niterations 65536\n") +
                              plain.substr(std::string("mode 3\nstyle 1\n").size()));

    struct parse_case {
        std::string line;  // put after the style line
        bool ok;
        std::int32_t limit;
    };
    const parse_case table[] = {
        {"", true, 256},
        {"iterations 16\n", true, 16},
        {"iterations 256\n", true, 256},
        {"iterations 16777216\n", true, 16777216},
        {"iterations 15\n", false, 0},
        {"iterations 16777217\n", false, 0},
        {"iterations auto\n", false, 0},
        {"iterations -4096\n", false, 0},
        {"iterations 4096 \n", false, 0},
        {"iterations \n", false, 0},
        {"iterations 4096\niterations 4096\n", false, 0},
    };
    for (const parse_case& c : table) {
        SCOPED_TRACE(c.line);
        const std::string t = "mode 3\nstyle 1\n" + c.line + plain.substr(15);
        picture_view got{};
        got.iterations = 7;
        ASSERT_EQ(parse_view_text(t.c_str(), got), c.ok);
        if (c.ok) {
            EXPECT_EQ(got.iterations, c.limit);
            EXPECT_EQ(got.top_x, -0.75);
            EXPECT_EQ(got.style, 1);
        }
    }
    // The line may come anywhere, as every other may.
    const std::string last = plain + "iterations 300\n";
    picture_view got{};
    ASSERT_TRUE(parse_view_text(last.c_str(), got));
    EXPECT_EQ(got.iterations, 300);
}

// The loop's move commands with their guards, on a screen of last column
// x_max and last row y_max.
void play(box_at& b, char key, int x_max, int y_max)
{
    if (key == '6' && b.x + b.scale + 5 < x_max)
        b.x += 5;
    if (key == '4' && b.x >= 5)
        b.x -= 5;
    if (key == '2' && b.y + b.scale + 5 < y_max)
        b.y += 5;
    if (key == '8' && b.y >= 5)
        b.y -= 5;
}

// Every move a click types is taken, and after them no further move of the
// four brings the region's centre nearer the pointer.
TEST(click, types_the_moves_that_bring_the_box_nearest_and_none_refused)
{
    std::mt19937 random(14);
    const int sizes[][2] = {{639, 399}, {639, 479}, {799, 599}, {1023, 767}, {1279, 1023}};
    for (int n = 0; n < 4000; ++n) {
        const int x_max = sizes[n % 5][0], y_max = sizes[n % 5][1];
        box_at box{};
        box.scale = 10 + 2 * static_cast<int>(random() % 45);
        box.x = 5 * static_cast<int>(random() % static_cast<unsigned>((x_max - box.scale - 5) / 5));
        box.y = 5 * static_cast<int>(random() % static_cast<unsigned>((y_max - box.scale - 5) / 5));
        const int px = static_cast<int>(random() % static_cast<unsigned>(x_max + 1));
        const int py = static_cast<int>(random() % static_cast<unsigned>(y_max + 1));
        std::uint8_t keys[512];
        const int count = moves(box, x_max, y_max, px, py, keys, 512);
        box_at moved = box;
        for (int i = 0; i < count; ++i) {
            const box_at before = moved;
            play(moved, static_cast<char>(keys[i]), x_max, y_max);
            ASSERT_FALSE(before.x == moved.x && before.y == moved.y)
                << "move " << i << " '" << keys[i] << "' is refused";
        }
        auto distance = [&](const box_at& b, bool across) {
            return across ? std::abs(b.x + b.scale / 2 - px) : std::abs(b.y + b.scale / 2 - py);
        };
        for (char key : {'6', '4', '2', '8'}) {
            box_at further = moved;
            play(further, key, x_max, y_max);
            const bool across = key == '6' || key == '4';
            EXPECT_GE(distance(further, across), distance(moved, across))
                << "one more '" << key << "' would come nearer";
        }
        // Horizontal moves first, then vertical, each of one kind.
        for (int i = 1; i < count; ++i) {
            const bool was_across = keys[i - 1] == '6' || keys[i - 1] == '4';
            const bool across = keys[i] == '6' || keys[i] == '4';
            EXPECT_TRUE(keys[i] == keys[i - 1] || (was_across && !across));
        }
    }
    // The capacity is never exceeded.
    std::uint8_t few[3];
    EXPECT_EQ(moves({0, 0, 10, 128}, 639, 399, 600, 300, few, 3), 3);
}

}  // namespace
