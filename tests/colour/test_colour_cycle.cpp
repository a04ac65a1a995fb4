// Colour cycling as functions: the registers after a known number of steps
// either way against a plain rotation, the speeds, the clock rule and the
// headless rule of one step per key.
#include <gtest/gtest.h>

#include <random>

#include "colour_cycle.h"

namespace {

std::array<std::uint8_t, 768> some_palette()
{
    std::array<std::uint8_t, 768> p{};
    std::mt19937 random(7);
    for (auto& b : p)
        b = static_cast<std::uint8_t>(random());
    return p;
}

// A plain rotation: each forward step moves every colour of registers
// 1..255 one register up, the colour of 255 to 1.
std::array<std::uint8_t, 768> rotated(std::array<std::uint8_t, 768> p, int forward, int back)
{
    for (int s = 0; s < forward; ++s) {
        const std::array<std::uint8_t, 768> before = p;
        for (int i = 1; i < 256; ++i) {
            const int from = i == 1 ? 255 : i - 1;
            for (int c = 0; c < 3; ++c)
                p[static_cast<std::size_t>(3 * i + c)] =
                    before[static_cast<std::size_t>(3 * from + c)];
        }
    }
    for (int s = 0; s < back; ++s) {
        const std::array<std::uint8_t, 768> before = p;
        for (int i = 1; i < 256; ++i) {
            const int from = i == 255 ? 1 : i + 1;
            for (int c = 0; c < 3; ++c)
                p[static_cast<std::size_t>(3 * i + c)] =
                    before[static_cast<std::size_t>(3 * from + c)];
        }
    }
    return p;
}

TEST(colour_cycle, registers_after_steps_either_way_are_a_plain_rotation)
{
    const auto palette = some_palette();
    const int counts[] = {0, 1, 2, 100, 254, 255, 256, 600};
    for (const int forward : counts) {
        for (const int back : {0, 1, 37, 300}) {
            colour_cycle cycle;
            cycle_toggle(cycle, 0.0);
            for (int k = 0; k < forward; ++k)
                cycle_step_for_key(cycle);
            cycle_reverse(cycle, 0.0);
            for (int k = 0; k < back; ++k)
                cycle_step_for_key(cycle);
            std::array<std::uint8_t, 768> shown{};
            cycle_shown(palette, cycle.offset, shown);
            EXPECT_EQ(shown, rotated(palette, forward, back))
                << forward << " forward, " << back << " back";
            EXPECT_EQ(shown[0], palette[0]);
        }
    }
}

TEST(colour_cycle, speeds_halve_and_double_between_1_and_240)
{
    colour_cycle cycle;
    EXPECT_EQ(cycle.speed, 30);
    const int slower[] = {15, 7, 3, 1, 1};
    for (const int expected : slower) {
        cycle_slower(cycle, 0.0);
        EXPECT_EQ(cycle.speed, expected);
    }
    const int faster[] = {2, 4, 8, 16, 32, 64, 128, 240, 240};
    for (const int expected : faster) {
        cycle_faster(cycle, 0.0);
        EXPECT_EQ(cycle.speed, expected);
    }
}

TEST(colour_cycle, steps_follow_the_clock_only_while_running)
{
    colour_cycle cycle;
    EXPECT_EQ(cycle_steps_by_time(cycle, 5.0), 0) << "not running";
    cycle_toggle(cycle, 10.0);
    EXPECT_EQ(cycle_steps_by_time(cycle, 10.5), 15);
    // Fractions carry: sixteen looks 1/128 s apart at 30 a second make
    // three steps, as one look after 1/8 s would.
    int steps = 0;
    for (int k = 1; k <= 16; ++k)
        steps += cycle_steps_by_time(cycle, 10.5 + k / 128.0);
    EXPECT_EQ(steps, 3);
    EXPECT_EQ(cycle.offset, 18);
    EXPECT_EQ(cycle_steps_by_time(cycle, 9.0), 0) << "the clock went back";
    cycle_faster(cycle, 9.0);
    EXPECT_EQ(cycle_steps_by_time(cycle, 10.0), 60);
    // A speed change keeps the part of a step already run: 1/120 s at 60
    // is half a step, and 1/240 s more at 120 another half.
    cycle_faster(cycle, 10.0 + 1 / 120.0);
    EXPECT_EQ(cycle_steps_by_time(cycle, 10.0 + 1 / 120.0 + 1 / 240.0 + 1e-9), 1);
    cycle_slower(cycle, 10.0 + 1 / 120.0 + 1 / 240.0 + 1e-9);
    cycle_toggle(cycle, 10.0);
    EXPECT_EQ(cycle_steps_by_time(cycle, 20.0), 0) << "stopped";
    EXPECT_EQ(cycle.offset, 18 + 60 + 1) << "stopping keeps the registers";
    cycle_step_for_key(cycle);
    EXPECT_EQ(cycle.offset, 79) << "no step for a key while stopped";
    // A pause of a day at 60 a second: whole rounds of 255 do not show.
    cycle_toggle(cycle, 0.0);
    const int due = cycle_steps_by_time(cycle, 86400.0);
    EXPECT_EQ(due, (86400 * 60) % 255);
}

}  // namespace
