// The palette formats as functions: random palettes written out in every
// format by a plain writer here read back to the same 768 bytes, and
// fewer colours fill the 256 entries by repeating in order.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "palette_formats.h"

namespace {

using colours = std::vector<std::array<int, 3>>;

// The generator comes in by reference, so each call carries its sequence on and the rounds get
// different colours.
colours random_colours(std::mt19937& random, int n)
{
    std::uniform_int_distribution<int> value(0, 255);
    colours c(static_cast<std::size_t>(n));
    for (auto& rgb : c)
        rgb = {value(random), value(random), value(random)};
    return c;
}

// The 256 entries a file of these colours must give.
std::array<std::uint8_t, 768> filled(const colours& c)
{
    std::array<std::uint8_t, 768> rgb{};
    for (std::size_t i = 0; i < 256; ++i) {
        // Entry i takes colour i modulo the count: of 100 colours, entry 100 is colour 0 again and
        // entry 255 is colour 55. An empty list would divide by zero, so c must hold at least one
        // colour.
        for (std::size_t k = 0; k < 3; ++k)
            rgb[3 * i + k] = static_cast<std::uint8_t>(c[i % c.size()][k]);
    }
    return rgb;
}

// Each line mixes a space, a tab and a trailing word, so a reader has to take both separators and
// stop after three numbers.
std::string lines(const colours& c, const std::string& end)
{
    std::string t;
    for (const auto& rgb : c) {
        t += std::to_string(rgb[0]) + " " + std::to_string(rgb[1]) + "\t" + std::to_string(rgb[2]) +
             " name" + end;
    }
    return t;
}

std::string binary(const colours& c)
{
    std::string b;
    for (const auto& rgb : c) {
        for (const int v : rgb)
            b += static_cast<char>(v);
    }
    return b;
}

TEST(read_palette, gives_every_format_written_here_back_exactly)
{
    std::mt19937 random(2027);
    for (int round = 0; round < 200; ++round) {
        // Every fourth round has the full 256 colours, which the raw format below needs; the
        // others draw 1 to 256, never 0, which filled could not repeat.
        const int n = round % 4 == 0 ? 256 : 1 + static_cast<int>(random() % 256);
        const colours c = random_colours(random, n);
        const std::string end = round % 2 == 0 ? "\n" : "\r\n";
        struct written {
            const char* what;
            std::string file;
            palette_format format;
        };
        std::vector<written> files = {
            {"map", lines(c, end), palette_format::map},
            {"gimp", "GIMP Palette" + end + "Name: r" + end + "#" + end + lines(c, end),
             palette_format::gimp},
            {"jasc", "JASC-PAL" + end + "0100" + end + std::to_string(n) + end + lines(c, end),
             palette_format::jasc},
        };
        // Pads to 768 bytes, then adds the count, high byte first, and two 0xff bytes, 772 in all:
        // 256 colours give 1, 0 and 100 give 0, 100. The braced list appends its zero bytes too.
        std::string act = binary(c);
        act.resize(768, '\0');
        act += {static_cast<char>(n >> 8), static_cast<char>(n & 255), '\xff', '\xff'};
        files.push_back({"act772", act, palette_format::act_counted});
        // A raw file has no count field, so fewer colours could not come back as n.
        if (n == 256)
            files.push_back({"raw", binary(c), palette_format::raw});
        for (const written& w : files) {
            SCOPED_TRACE(std::string(w.what) + " of " + std::to_string(n) + " colours, round " +
                         std::to_string(round));
            const palette_read read = read_palette(w.file);
            ASSERT_TRUE(read.ok) << read.line << ": " << read.reason.data();
            EXPECT_EQ(read.format, w.format);
            EXPECT_EQ(read.colours, n);
            EXPECT_EQ(read.rgb, filled(c));
        }
    }
}

TEST(read_palette, names_the_line_and_the_word_of_a_refusal)
{
    const palette_read read = read_palette("1 2 3\n\n4 5 6 x\n7 256 8\n");
    EXPECT_FALSE(read.ok);
    EXPECT_EQ(read.line, 4);
    EXPECT_STREQ(read.reason.data(), "256 is not a colour value (0 to 255)");
    const palette_read long_word = read_palette("1 2 " + std::string(40, '9') + "\n");
    EXPECT_EQ(long_word.line, 1);
    EXPECT_STREQ(long_word.reason.data(),
                 "999999999999999999999999... is not a colour value (0 to 255)");
}

}  // namespace
