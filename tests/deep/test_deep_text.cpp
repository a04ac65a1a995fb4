// A deep view in words: the view chunk read and written back to the same
// text, and the title with "deep", the width in exponent form and the
// centre's digits growing with the depth.
#include <gtest/gtest.h>

#include <string>

#include "readouts.h"
#include "view_text.h"

namespace {

std::string chunk(const std::string& cx, const std::string& cy, const std::string& w,
                  const std::string& h, int limit = 256)
{
    // The limit's line only away from the default, as for every view.
    const std::string iterations = limit == 256 ? "" : "iterations " + std::to_string(limit) + "\n";
    return "mode 3\nstyle 1\n" + iterations + "centre_x " + cx + "\ncentre_y " + cy + "\nwidth " +
           w + "\nheight " + h + "\n";
}

TEST(deep_text, a_deep_chunk_is_written_back_as_it_was_read)
{
    // Exact binary fractions in decimal (every digit), and sides with
    // exponents beyond a double's.
    const std::string cases[] = {
        chunk("-0.75", "0.125", "0x1p-100 7.8886090522101181e-31",
              "0x1.8p-101 5.9164567891575885e-31"),
        chunk("-0.75", "0.125", "0x1p-100 7.8886090522101181e-31",
              "0x1.8p-101 5.9164567891575885e-31", 100000),
        chunk("-1.7490234375", "0", "0x1.4p-1000 1.1665795231290236e-301",
              "0x1p-1003 1.1665795231290236e-302"),
        // 1/2 + 3 2^-300, all 300 of its digits.
        chunk("0."
              "500000000000000000000000000000000000000000000000000000000000000000000000000000000000"
              "0000"
              "014727280395893179659287315864958826928925646537498348695334647351561315764165147569"
              "380293"
              "652111995856831550714695395635539503755831274156708422544472326890356759316393379585"
              "785616"
              "82543295319192111492156982421875",
              "-1", "0x1.fffffffffffffp-600 4.8198397302057677e-181",
              "0x1p-600 2.4099198651028841e-181"),
    };
    for (const auto& text : cases) {
        SCOPED_TRACE(text);
        picture_view view{};
        ASSERT_TRUE(parse_view_text(text.c_str(), view));
        EXPECT_TRUE(view.deep);
        EXPECT_EQ(view.mode, 3);
        EXPECT_EQ(view.style, 1);
        char written[view_text_size];
        view_text(view, written, sizeof written);
        EXPECT_EQ(std::string(written), text);
    }
}

TEST(deep_text, the_title_says_deep_and_gives_the_digits_the_depth_needs)
{
    const struct {
        std::string text;
        const char* title;
    } cases[] = {
        {chunk("-0.75", "0.125", "0x1p-100 0", "0x1p-100 0"),
         "velmo 800x600 mode 3 - deep - centre -0.75 + 0.125i - width 7.9e-31 - logarithm"},
        // 6 digits and one more for every tenfold the centre exceeds the
        // width: at 2^-60 (8.7e-19), 24.
        {chunk("-0.7436438870371587047521915061", "-0.1318259042053119704931320563", "0x1p-60 0",
               "0x1p-60 0", 4096),
         "velmo 800x600 mode 3 - deep - centre -0.743643887037158704752192 - "
         "0.131825904205311970493132i - width 8.7e-19 - logarithm, escape count at 4096 "
         "iterations"},
    };
    for (const auto& c : cases) {
        picture_view view{};
        ASSERT_TRUE(parse_view_text(c.text.c_str(), view));
        char title[4096];
        title_text(view, 800, 600, title, sizeof title);
        EXPECT_STREQ(title, c.title);
    }
}

}  // namespace
