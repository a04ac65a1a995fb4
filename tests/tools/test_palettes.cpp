// The palettes that ship: each text holds 768 numbers 0..255, the build's
// palette file is exactly those bytes, and the colours do their jobs on the
// display, where only the top six bits of each component count.
#include "tool_run.h"

#include <array>
#include <cstdlib>

namespace {

using tool_run::bytes;

bytes read_all(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    EXPECT_TRUE(file.good()) << path;
    return bytes(std::istreambuf_iterator<char>(file), {});
}

// The largest difference of one component between two entries, in
// register steps 0..63.
int apart(const bytes& palette, int a, int b)
{
    int most = 0;
    for (int c = 0; c < 3; ++c) {
        const int x = static_cast<unsigned char>(palette[static_cast<std::size_t>(3 * a + c)]) >> 2;
        const int y = static_cast<unsigned char>(palette[static_cast<std::size_t>(3 * b + c)]) >> 2;
        most = std::max(most, std::abs(x - y));
    }
    return most;
}

class shipped_palette : public testing::TestWithParam<std::string> {};

TEST_P(shipped_palette, is_its_text_and_does_its_job)
{
    const std::string name = GetParam();
    std::istringstream text(read_all(std::string(PALETTE_SOURCE_DIR) + "/" + name + ".txt"));
    bytes expected;
    for (int value; text >> value;) {
        ASSERT_GE(value, 0);
        ASSERT_LE(value, 255);
        expected += static_cast<char>(value);
    }
    ASSERT_TRUE(text.eof()) << "only numbers in " << name;
    ASSERT_EQ(expected.size(), 768u);

    const bytes built = read_all(std::string(PALETTE_BUILD_DIR) + "/palettes/" + name + ".rgb");
    ASSERT_EQ(built, expected);

    EXPECT_EQ(built.substr(0, 3), bytes(3, '\0')) << "index 0 is black";
    for (int i = 1; i < 255; ++i) {
        EXPECT_GE(apart(built, i, i + 1), 2)
            << "entries " << i << " and " << i + 1 << " look alike";
    }
    for (int i = 0; i < 256; ++i) {
        if (i != 128) {
            EXPECT_GE(apart(built, 128, i), 24) << "the outline colour is near entry " << i;
        }
        if (i != 255) {
            EXPECT_GE(apart(built, 255, i), 8) << "entry 255 is near entry " << i;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(all, shipped_palette,
                         testing::Values("default", "greys", "fire", "blues", "sepia", "ice",
                                         "ocean", "rainbow", "sunset", "forest", "copper", "neon",
                                         "pastel", "twilight"));

TEST(shipped_palette_default, is_velmo_rgb)
{
    EXPECT_EQ(read_all(std::string(PALETTE_BUILD_DIR) + "/velmo.rgb"),
              read_all(std::string(PALETTE_BUILD_DIR) + "/palettes/default.rgb"));
}

}  // namespace
