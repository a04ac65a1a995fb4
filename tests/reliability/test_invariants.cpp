// The command loop's invariant check catches each way of breaking it: the
// box's side, its place, the colouring style, a box missing from the
// screen, and a second box left behind by a move. Only in builds where the
// checks are on (debug builds).
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>

#include "gravik_inspect.h"
#include "invariants.h"
#include "velmo.h"

namespace {

#if defined(VELMO_CHECKS_ON)

const std::uint8_t no_keys[1] = {'q'};

// A 640x400 headless screen with a picture on it and the box drawn at the
// start position, as the loop's opening leaves it; the first check records.
explorer_state opened()
{
    setenv("VELMO_VIDEO", "headless", 1);
    for (const char* v : {"VELMO_KEYS", "VELMO_TYPEAHEAD", "VELMO_RECORD", "VELMO_SNAPSHOT"})
        unsetenv(v);
    if (grv_init(0x100) != 0)
        std::abort();
    XMAX = 639;
    YMAX = 399;
    style_type = 0;
    std::uint8_t row[640];
    for (std::int16_t y = 0; y <= YMAX; ++y) {
        for (int x = 0; x < 640; ++x)
            row[x] = static_cast<std::uint8_t>(x * 3 + y);
        grv_raster_line(0, XMAX, y, row);
    }
    explorer_state s{-2.2, -1.2, 0.6, 1.2, 0, 0, 10, 128, 4};
    frame(s.b_x, s.b_y, s.scale, s.color);
    check_loop_invariants(s);
    return s;
}

// One key read, as the loop makes before each command.
void read_a_key()
{
    kbd_use_bytes(no_keys, 1, false);
    static_cast<void>(kbd_read_key());
}

TEST(invariants, hold_after_a_proper_move)
{
    explorer_state s = opened();
    read_a_key();
    kill_frame(s.b_x, s.b_y, s.scale);
    s.b_x = 5;
    frame(s.b_x, s.b_y, s.scale, s.color);
    check_loop_invariants(s);  // returns: nothing broken
    SUCCEED();
}

TEST(invariants, catch_a_bad_side_place_or_style)
{
    struct breakage {
        const char* name;
        void (*apply)(explorer_state&);
    };
    const breakage cases[] = {
        {"odd side", [](explorer_state& s) { s.scale = 11; }},
        {"side below 10", [](explorer_state& s) { s.scale = 8; }},
        {"side above 98", [](explorer_state& s) { s.scale = 100; }},
        {"left of the screen", [](explorer_state& s) { s.b_x = -5; }},
        {"below the screen", [](explorer_state& s) { s.b_y = 395; }},
        {"style 3", [](explorer_state&) { style_type = 3; }},
    };
    for (const breakage& b : cases) {
        SCOPED_TRACE(b.name);
        EXPECT_DEATH(
            {
                explorer_state s = opened();
                b.apply(s);
                check_loop_invariants(s);
            },
            "loop invariant broken");
    }
}

TEST(invariants, catch_a_box_that_is_not_on_the_screen)
{
    EXPECT_DEATH(
        {
            explorer_state s = opened();
            read_a_key();
            kill_frame(s.b_x, s.b_y, s.scale);
            check_loop_invariants(s);
        },
        "box outline not on the screen");
}

TEST(invariants, catch_a_second_box_left_by_a_move)
{
    EXPECT_DEATH(
        {
            explorer_state s = opened();
            read_a_key();
            s.b_x = 20;  // moved without erasing the old box first
            frame(s.b_x, s.b_y, s.scale, s.color);
            check_loop_invariants(s);
        },
        "more or less than one box");
}

TEST(invariants, catch_two_commands_on_one_key)
{
    EXPECT_DEATH(
        {
            explorer_state s = opened();
            read_a_key();
            read_a_key();
            check_loop_invariants(s);
        },
        "one key read per command");
}

#else

TEST(invariants, are_checked_in_debug_builds_only)
{
    GTEST_SKIP() << "invariant checks are off in this build (NDEBUG)";
}

#endif

}  // namespace
