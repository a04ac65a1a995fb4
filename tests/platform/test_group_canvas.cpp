// Groups of fills and row writes filed from several threads and handed over
// in order draw the screen, count the calls and leave the colour and
// position that the same calls leave made one after another on one thread;
// and a group that breaks the groups' rules ends the program.
#include <array>
#include <cstdint>
#include <random>
#include <thread>
#include <vector>

#include "kit_test.h"

namespace {

enum class kind { color, move, rect, h_line, v_line, raster };

struct call {
    kind what;
    int a, b, c;
    std::vector<std::uint8_t> pixels;
};
using group_calls = std::vector<call>;

void make(const call& k)
{
    const auto s = [](int v) { return static_cast<std::int16_t>(v); };
    switch (k.what) {
    case kind::color:
        grv_set_color(s(k.a));
        break;
    case kind::move:
        grv_move_to(s(k.a), s(k.b));
        break;
    case kind::rect:
        grv_rect_fill(s(k.a), s(k.b));
        break;
    case kind::h_line:
        grv_h_line(s(k.a), s(k.b), s(k.c));
        break;
    case kind::v_line:
        grv_v_line(s(k.a), s(k.b), s(k.c));
        break;
    case kind::raster:
        grv_raster_line(s(k.a), s(k.b), s(k.c), k.pixels.data());
        break;
    }
}

// A group's calls within rows top .. top + grv_group_rows - 1, the first of
// them written first; columns and rows partly off the 640x400 screen, in
// runs side by side and with gaps, overlapping one another.
group_calls random_group(std::mt19937& random)
{
    auto value = [&](int low, int high) {
        return low + static_cast<int>(random() % static_cast<unsigned>(high - low + 1));
    };
    const int top = value(-12, 405);
    const int last = top + grv_group_rows - 1;
    group_calls g;
    g.push_back({kind::color, value(0, 511), 0, 0, {}});
    const int x = value(0, 639);  // so that row `top` is written first
    g.push_back({kind::move, x, top, 0, {}});
    g.push_back({kind::rect, x + value(-8, 8), value(top, last), 0, {}});
    const int count = value(0, 40);
    int run = value(-10, 600);  // blocks side by side, as a band's
    for (int i = 0; i < count; ++i) {
        const int y = value(top, last);
        switch (value(0, 5)) {
        case 0:
            g.push_back({kind::color, value(0, 255), 0, 0, {}});
            break;
        case 1:
            g.push_back({kind::move, value(-20, 660), value(top, last), 0, {}});
            g.push_back({kind::rect, value(-20, 660), value(top, last), 0, {}});
            break;
        case 2:
            g.push_back({kind::h_line, y, value(-30, 670), value(-30, 670), {}});
            break;
        case 3:
            g.push_back({kind::v_line, value(-5, 645), value(top, last), value(top, last), {}});
            break;
        default: {
            // Rows of 1 to 24 pixels, most of them next to the one before.
            const int width = value(1, 24);
            const int from = value(0, 3) == 0 ? value(-30, 650) : run;
            run = from + width - 1;
            call k{kind::raster, value(0, 1) ? from : from + width - 1, 0, y, {}};
            k.b = k.a == from ? from + width - 1 : from;
            for (int p = 0; p < width; ++p)
                k.pixels.push_back(static_cast<std::uint8_t>(value(0, 255)));
            g.push_back(k);
            break;
        }
        }
    }
    return g;
}

struct outcome {
    std::vector<std::uint8_t> pixels;
    grv_call_counts counts;
};

// Rounds of 48 groups, filed from `threads` threads at once (none: each
// group's calls made directly, in turn), then handed over in order, every
// fifth group passed instead, a direct fill now and then between them.
outcome draw_groups(int threads, std::uint32_t seed)
{
    start_headless(0x100);
    grv_reset_counts();
    std::mt19937 random(seed);
    constexpr int per_round = grv_group_canvases;
    for (int round = 0; round < 4; ++round) {
        std::vector<group_calls> groups;
        for (int i = 0; i < per_round; ++i)
            groups.push_back(random_group(random));
        if (threads > 0) {
            grv_groups_start();
            std::vector<std::thread> filers;
            for (int t = 0; t < threads; ++t) {
                filers.emplace_back([&, t] {
                    for (int i = t; i < per_round; i += threads) {
                        grv_group_open(i);
                        for (const call& k : groups[static_cast<std::size_t>(i)])
                            make(k);
                        grv_group_close();
                    }
                });
            }
            for (auto& f : filers)
                f.join();
        }
        for (int i = 0; i < per_round; ++i) {
            const bool passed = i % 5 == 4;
            if (threads > 0) {
                if (passed)
                    grv_group_pass(i);
                else
                    grv_group_draw(i);
            } else if (!passed) {
                for (const call& k : groups[static_cast<std::size_t>(i)])
                    make(k);
            }
            if (i % 7 == 0) {
                grv_move_to(static_cast<std::int16_t>(i * 6), static_cast<std::int16_t>(i * 4));
                grv_rect_fill(static_cast<std::int16_t>(i * 6 + 9),
                              static_cast<std::int16_t>(i * 4 + 2));
            }
        }
    }
    // The colour and position the last group left: a line and a rectangle
    // that set neither.
    grv_h_line(399, 0, 639);
    grv_rect_fill(3, 3);
    outcome o;
    o.counts = grv_counts();
    const std::uint8_t* screen = grv_screen();
    o.pixels.assign(screen, screen + 640 * 400);
    return o;
}

TEST(GroupCanvas, FillsAndRowsFromSeveralThreadsAsMadeInTurn)
{
    for (const std::uint32_t seed : {1u, 2u, 3u}) {
        const outcome alone = draw_groups(0, seed);
        for (const int threads : {1, 3, 8}) {
            const outcome got = draw_groups(threads, seed);
            const std::string how =
                "seed " + std::to_string(seed) + ", " + std::to_string(threads) + " threads";
            EXPECT_TRUE(got.pixels == alone.pixels) << how;
            EXPECT_EQ(got.counts.set_color, alone.counts.set_color) << how;
            EXPECT_EQ(got.counts.move_to, alone.counts.move_to) << how;
            EXPECT_EQ(got.counts.rect_fill, alone.counts.rect_fill) << how;
            EXPECT_EQ(got.counts.h_line, alone.counts.h_line) << how;
            EXPECT_EQ(got.counts.v_line, alone.counts.v_line) << how;
            EXPECT_EQ(got.counts.raster_line, alone.counts.raster_line) << how;
        }
    }
}

// A group opened on a fresh screen; `calls` made in it, then handed over.
void one_group(void (*calls)())
{
    start_headless(0x100);
    grv_groups_start();
    grv_group_open(0);
    calls();
    grv_group_close();
    grv_group_draw(0);
}

TEST(GroupCanvasDeathTest, ABrokenRuleEndsTheProgramWithOneLine)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(one_group(+[] {
                     grv_move_to(0, 0);
                     grv_rect_fill(5, 5);
                 }),
                 "velmo: a group of the kit's drawing filled a rectangle before its own "
                 "grv_set_color");
    EXPECT_DEATH(one_group(+[] {
                     grv_set_color(3);
                     grv_rect_fill(5, 5);
                 }),
                 "before its own grv_move_to");
    EXPECT_DEATH(one_group(+[] {
                     grv_set_color(3);
                     grv_h_line(10, 0, 5);
                     grv_h_line(10 + grv_group_rows, 0, 5);
                 }),
                 "writes rows further apart than grv_group_rows");
    EXPECT_DEATH(one_group(+[] {
                     grv_set_color(3);
                     grv_h_line(10, 0, 5);
                     grv_h_line(9, 0, 5);
                 }),
                 "above its first");
    EXPECT_DEATH(one_group(+[] {
                     grv_set_color(3);
                     grv_h_line(10, 0, 5);
                     grv_shaded_triangle(0, 0, 1, 5, 0, 2, 0, 5, 3);
                 }),
                 "holds fills or row writes, and triangles besides");
}

}  // namespace
