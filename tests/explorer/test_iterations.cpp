// The iteration limit as the user chooses it: the value of --iterations,
// the keys' steps and the automatic limit, each against cases worked out by
// hand.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>

#include "iterations.h"
#include "velmo.h"

namespace {

TEST(iterations_option, takes_whole_numbers_in_range_and_auto)
{
    struct option_case {
        const char* value;
        bool ok, automatic;
        std::int32_t limit;
    };
    const option_case table[] = {
        {"16", true, false, 16},
        {"256", true, false, 256},
        {"4096", true, false, 4096},
        {"16777216", true, false, 16777216},
        {"0000000000000100", true, false, 100},
        {"auto", true, true, 256},
        {"15", false, false, 256},
        {"0", false, false, 256},
        {"16777217", false, false, 256},
        {"99999999999999999999999", false, false, 256},
        {"", false, false, 256},
        {"-256", false, false, 256},
        {"+256", false, false, 256},
        {" 256", false, false, 256},
        {"256 ", false, false, 256},
        {"256k", false, false, 256},
        {"1e3", false, false, 256},
        {"0x100", false, false, 256},
        {"AUTO", false, false, 256},
        {"autox", false, false, 256},
    };
    for (const option_case& c : table) {
        const iterations_choice got = parse_iterations(c.value);
        EXPECT_EQ(got.ok, c.ok) << '"' << c.value << '"';
        EXPECT_EQ(got.automatic, c.automatic) << '"' << c.value << '"';
        EXPECT_EQ(got.limit, c.limit) << '"' << c.value << '"';
    }
    EXPECT_FALSE(parse_iterations(nullptr).ok);
}

TEST(iterations_option, a_refused_value_gets_one_line_naming_it)
{
    char line[200];
    EXPECT_STREQ(iterations_message("12x", line, sizeof line),
                 "velmo: --iterations takes a whole number from 16 to 16777216 or \"auto\", not "
                 "\"12x\"\n");
    // A value longer than the line: cut short, still one line.
    const std::string long_value(500, '9');
    char short_line[64];
    const std::string got = iterations_message(long_value.c_str(), short_line, sizeof short_line);
    EXPECT_EQ(got.size(), sizeof short_line - 1);
    EXPECT_EQ(got.back(), '\n');
    EXPECT_EQ(got.find('\n'), got.size() - 1);
}

TEST(iterations_keys, double_and_halve_within_the_range_and_refuse_at_its_ends)
{
    struct step_case {
        std::int32_t limit, doubled, halved;
    };
    const step_case table[] = {
        {16, 32, 16},                   // i refused at the bottom
        {17, 34, 16},                   // 9 would be below the range
        {31, 62, 16},                   //
        {33, 66, 17},                   // odd: rounds up
        {255, 510, 128},                //
        {256, 512, 128},                //
        {257, 514, 129},                //
        {1000, 2000, 500},              //
        {8388608, 16777216, 4194304},   //
        {8388609, 16777216, 4194305},   // doubling stops at the top
        {16777215, 16777216, 8388608},  //
        {16777216, 16777216, 8388608},  // I refused at the top
    };
    for (const step_case& c : table) {
        EXPECT_EQ(iterations_doubled(c.limit), c.doubled) << c.limit;
        EXPECT_EQ(iterations_halved(c.limit), c.halved) << c.limit;
    }
    // From the default, 20 doublings reach the top and 4 halvings the
    // bottom, and back.
    std::int32_t n = pmax;
    for (int i = 0; i < 16; ++i)
        n = iterations_doubled(n);
    EXPECT_EQ(n, iteration_limit_max);
    for (int i = 0; i < 20; ++i)
        n = iterations_halved(n);
    EXPECT_EQ(n, iteration_limit_min);
}

TEST(iterations_auto, the_limit_follows_the_views_width)
{
    // 256 * sqrt(2.8 / width), rounded up to a power of two, 256 .. 2^24.
    struct width_case {
        double width;
        std::int32_t limit;
    };
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const width_case table[] = {
        {2.8, 256},
        {-2.8, 256},
        {100.0, 256},
        {inf, 256},
        {nan, 256},
        {2.8 / 3, 512},  // 443.4
        {2.8 / 4, 512},  // 512 exactly
        {2.8 / 4.01, 1024},
        {1e-3, 16384},                  // 13546
        {1e-6, 524288},                 // 428378
        {1e-7, 2097152},                // 1354624
        {2.8 / 1073741824.0, 8388608},  // 2^23 exactly
        {2e-9, 16777216},
        {1e-300, 16777216},
        {0.0, 16777216},
    };
    for (const width_case& c : table)
        EXPECT_EQ(auto_iteration_limit(c.width), c.limit) << c.width;
    // Zooming in never lowers it, zooming out never raises it.
    double width = 2.8;
    std::int32_t last = auto_iteration_limit(width);
    for (int zoom = 0; zoom < 40; ++zoom) {
        width /= 3;
        const std::int32_t now = auto_iteration_limit(width);
        EXPECT_GE(now, last) << width;
        last = now;
    }
}

}  // namespace
