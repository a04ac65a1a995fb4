// Starting on a place: --at RE IM WIDTH and --view LINK run as a user runs
// velmo, the title's read-out pasted back into --at, and the view's link
// (the web page's address) against the bits of random views.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "places_support.h"
#include "iterations.h"
#include "readouts.h"
#include "velmo.h"
#include "view_link.h"

namespace {

using namespace places_support;

using at_test = places_test;

// Each session passes no keys of its own, so after the closing q the snapshot still holds the
// start view. The corners are compared with EXPECT_EQ, bit-exact apart from the sign of zero, so
// the expected values must be computed with the same operations in the same order as velmo's.
TEST_F(at_test, starts_centred_on_the_place_with_the_screens_proportions)
{
    // The last word of args picks the screen, and x_max and y_max are that screen's last column
    // and row: "1" is 640x400, so 639 and 399.
    struct place_case {
        std::vector<std::string> args;
        double re, im, width;
        int x_max, y_max;
    };
    const place_case table[] = {
        {{"--at", "-0.75", "0.1", "0.5", "1"}, -0.75, 0.1, 0.5, 639, 399},
        {{"--at", "-0.75", "+", "0.1i", "0.5", "1"}, -0.75, 0.1, 0.5, 639, 399},
        {{"--at", "0.25", "-", "1e-3i", "2E-3", "3"}, 0.25, -1e-3, 2e-3, 799, 599},
        {{"--at", "-1.7687788", "-0.0017389", "4.1e-5", "5"},
         -1.7687788,
         -0.0017389,
         4.1e-5,
         1279,
         1023},
        // More digits than a double holds, at a width doubles resolve: the
        // nearest doubles.
        {{"--at", "-0.743643887037158704752191506114774", "0.131825904205311970493132056385139",
          "1e-9", "2"},
         -0.743643887037158704752191506114774,
         0.131825904205311970493132056385139,
         1e-9,
         639,
         479},
    };
    for (const place_case& c : table) {
        SCOPED_TRACE(c.args[1] + " " + c.args[2] + " " + c.args[3]);
        const chunk_view v = view_of(session(c.args, ""));
        // Multiplied before dividing, because the other order can round differently and fail the
        // exact comparisons. For width 0.5 on 640x400 this is 0.5 * 399 / 639, about 0.3122, so
        // the view runs about 0.1561 either side of IM.
        const double height = (c.width * c.y_max) / c.x_max;
        EXPECT_EQ(v.top_x, c.re - c.width / 2.0);
        EXPECT_EQ(v.bot_x, c.re + c.width / 2.0);
        EXPECT_EQ(v.top_y, c.im - height / 2.0);
        EXPECT_EQ(v.bot_y, c.im + height / 2.0);
        EXPECT_EQ(v.style, 0);
    }
    // With a picture, the place replaces its view and its style stays; the
    // options come in any order, and h comes home to the place.
    folder.put("picture.png", session({"1"}, "TT"));
    // The stored picture was left at style 2 by its two T keys, while the place has no style of
    // its own. The left edge is -0.75 - 0.25, which is exactly -1.0 in binary.
    const bytes placed = session({"--at", "-0.75", "0.1", "0.5", "1", "picture.png"}, "");
    EXPECT_EQ(view_of(placed).style, 2);
    EXPECT_EQ(view_of(placed).top_x, -1.0);
    // Before or after a palette file.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--palette", VELMO_PALETTE, "--at", "-0.75", "0.1", "0.5", "1"},
          std::vector<std::string>{"--at", "-0.75", "0.1", "0.5", "--palette", VELMO_PALETTE, "1"}})
        EXPECT_EQ(view_of(session(args, "")).top_x, -1.0);
    // The whole PNG is compared, so after the keys have wandered off and come home, pixels,
    // palette and view chunk must all match. --keep-proportions must make no difference here
    // either.
    EXPECT_TRUE(session({"--keep-proportions", "--at", "-0.75", "0.1", "0.5", "1", "picture.png"},
                        "66eEha") == placed);
}

// These runs go through run_velmo directly, since snapshot_after expects status 0 and an empty
// standard error.
TEST_F(at_test, a_bad_place_ends_before_the_menu_with_one_line)
{
    // A lone sign is joined to the word after it to make IM. "0 + 0" therefore has RE and IM but
    // no WIDTH, and gets this line although three words follow --at.
    const std::string three =
        "velmo: --at needs three values: RE IM WIDTH, the centre's real and imaginary parts and "
        "the view's width\n";
    auto re = [](const std::string& w) {
        return "velmo: --at: RE \"" + w + "\" is not a decimal number within the doubles' range\n";
    };
    // Only the number is quoted, not a sign given as a separate word: "-" followed by "-1i"
    // reports "-1i".
    auto im = [](const std::string& w) {
        return "velmo: --at: IM \"" + w + "\" is not a decimal number within the doubles' range\n";
    };
    // This line also covers widths too small for a normal double: 1e-400 underflows to zero, and
    // 1e-310, though nonzero, is subnormal.
    auto width = [](const std::string& w) {
        return "velmo: --at: WIDTH \"" + w +
               "\" is not a positive decimal number within the doubles' range\n";
    };
    struct bad_case {
        std::vector<std::string> args;
        std::string line;
    };
    // At 1e308 the real corners, 0.5e308 and 1.5e308, still fit a double, but width * 399 in the
    // height formula of the test above is 3.99e310 and does not. For centre 1 and width 1e-14 a
    // column is about 1.6e-17 wide, while doubles just above 1 are 2.2e-16 apart, so neighbouring
    // columns would share a coordinate.
    const bad_case table[] = {
        {{"--at"}, three},
        {{"--at", "0", "0"}, three},
        {{"--at", "0", "+", "0"}, three},
        {{"--at", "x", "0", "1"}, re("x")},
        {{"--at", "", "0", "1"}, re("")},
        {{"--at", "0x1p-2", "0", "1"}, re("0x1p-2")},
        {{"--at", "inf", "0", "1"}, re("inf")},
        {{"--at", "nan", "0", "1"}, re("nan")},
        {{"--at", "1e999", "0", "1"}, re("1e999")},
        {{"--at", "1.5.2", "0", "1"}, re("1.5.2")},
        {{"--at", "1e", "0", "1"}, re("1e")},
        {{"--at", "0.5i", "0", "1"}, re("0.5i")},
        {{"--at", "-.", "0", "1"}, re("-.")},
        {{"--at", "0", "1 ", "1"}, im("1 ")},
        {{"--at", "0", "0ii", "1"}, im("0ii")},
        {{"--at", "0", "-", "-1i", "1"}, im("-1i")},
        {{"--at", "0", "0", "0"}, width("0")},
        {{"--at", "0", "0", "-1"}, width("-1")},
        {{"--at", "0", "0", "1i"}, width("1i")},
        {{"--at", "0", "0", "1e-400"}, width("1e-400")},
        {{"--at", "0", "0", "1e-310"}, width("1e-310")},
        {{"--at", "1e308", "0", "1e308", "1"},
         "velmo: --at 1e308 0 1e308: the view reaches beyond the doubles' range\n"},
        // Finer than doubles resolve about the centre on that screen.
        {{"--at", "1", "0", "1e-14", "1"},
         "velmo: --at 1 0 1e-14: a view this narrow about this centre needs more digits than a "
         "double holds (--deep)\n"},
        {{"--at", "-0.743643887037158704752191506114774", "0.131825904205311970493132056385139",
          "1e-15", "5"},
         "velmo: --at -0.743643887037158704752191506114774 0.131825904205311970493132056385139 "
         "1e-15: a view this narrow about this centre needs more digits than a double holds "
         "(--deep)\n"},
        {{"--view"}, "velmo: --view needs a value: the view= part of a web page's address\n"},
        {{"--view", "0AAAA"},
         "velmo: --view: \"0AAAA\" is not the view= part of a web page's address\n"},
        // A deep view's link with a spare bit of its centre set.
        {{"--view", "d0AAAEACAhBAAAAAAAAAmHQAAAAAAAAmJ"},
         "velmo: --view: \"d0AAAEACAhBAAAAAAAAAmHQAAAAAAAAmJ\" is not the view= part of a web "
         "page's address\n"},
        {{"--at", "0", "0", "1", "--at", "0", "0", "1"},
         "velmo: --at and --view each name the start view: give one of them, once\n"},
    };
    for (const bad_case& c : table) {
        // Brackets keep an empty word, or one with a trailing space such as "1 ", visible in the
        // trace.
        std::string args;
        for (const auto& a : c.args)
            args += "[" + a + "]";
        SCOPED_TRACE(args);
        // A snapshot path is set so that the missing file afterwards shows that the run ended
        // without taking a picture.
        const outcome r = run_velmo(folder, c.args, {{"VELMO_SNAPSHOT", folder.file("s.png")}});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, c.line);
        EXPECT_EQ(r.out, "");  // no menu
        EXPECT_FALSE(folder.has("s.png"));
    }
    // A place too fine for the first mode's screen waits for the menu's
    // answer, then ends before the screen is set.
    const outcome r = run_velmo(folder, {"--at", "1", "0", "1e-14"}, {}, "1\n");
    // With no mode among the arguments, the screen, and so the width of a column, is known only
    // once "1" is read from standard input. The menu has been printed by then, so standard output
    // is not checked.
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("needs more digits than a double holds (--deep)"), std::string::npos);
}

// The words of a title's centre and width, as a user copies them:
// "centre RE + IMi - width W".
std::vector<std::string> title_words(const std::string& title)
{
    // The title must contain "centre ", whose 7 characters are skipped. "centre -0.75 + 0.1i -
    // width 0.5" then reads as six words, and anything after the width is ignored.
    std::istringstream in(title.substr(title.find("centre ") + 7));
    std::string re, sign, im, dash, word, width;
    in >> re >> sign >> im >> dash >> word >> width;
    // The sign stays a word of its own, which exercises the spaced form of --at. The dash and the
    // word "width" are dropped.
    return {re, sign, im, width};
}

// Titles are compared rather than corners, so the places agree to the digits the title prints. The
// corners may differ: a start view 2.8 wide and 2.4 high comes back from --at with the screen's
// proportions, about 1.75 high.
TEST_F(at_test, the_titles_centre_and_width_pasted_into_at_reach_the_same_place)
{
    for (const char* keys : {"", "E", "66+e", "6666622222eTT", "666222e666222e666222e666222e",
                             "66622266eeeee", "2222222222666666666666e4444e"}) {
        SCOPED_TRACE(keys);
        const chunk_view v = view_of(session({"1"}, keys));
        // Mode 1 and style 0 are fixed in both titles, so keys that change the style cannot make
        // them differ.
        const picture_view there{1, 0, v.top_x, v.top_y, v.bot_x, v.bot_y};
        char title[256];
        title_text(there, 640, 400, title, sizeof title);
        const std::vector<std::string> words = title_words(title);
        const chunk_view w =
            view_of(session({"--at", words[0], words[1], words[2], words[3], "1"}, ""));
        char again[256];
        title_text({1, 0, w.top_x, w.top_y, w.bot_x, w.bot_y}, 640, 400, again, sizeof again);
        EXPECT_STREQ(again, title);
    }
}

// The mode given here is arbitrary, since a link does not carry one; callers name the screen again
// on the command line. The link has 45 characters at a limit of 256 and five more at any other.
std::string link_of(const chunk_view& v)
{
    char text[view_link_size];
    view_link(
        {1, static_cast<std::int16_t>(v.style), v.top_x, v.top_y, v.bot_x, v.bot_y, v.iterations},
        text, sizeof text);
    return text;
}

// Equal bytes mean that the pixels and the stored view both survive the trip through the link,
// including the style set by the T keys.
TEST_F(at_test, a_views_link_opens_the_same_picture)
{
    for (const char* keys : {"", "66+eT", "2222++++666666eTTE", "666222e666222e666222eT"}) {
        SCOPED_TRACE(keys);
        const bytes direct = session({"2"}, keys);
        EXPECT_TRUE(session({"--view", link_of(view_of(direct)), "2"}, "") == direct);
    }
}

TEST_F(at_test, a_link_carries_its_limit_and_a_short_one_opens_at_256)
{
    for (const char* keys : {"I", "66+eII", "iii66+eT"}) {
        SCOPED_TRACE(keys);
        const bytes direct = session({"2"}, keys);
        const std::string link = link_of(view_of(direct));
        // Also shows that the keys moved the limit away from 256. It is an ASSERT because the cuts
        // below rely on the longer form.
        ASSERT_EQ(link.size(), view_link_limit_length);
        EXPECT_TRUE(session({"--view", link, "2"}, "") == direct);
        // The link's first 45 characters are the link of the same view at 256.
        chunk_view at_256 = view_of(direct);
        at_256.iterations = 256;
        EXPECT_EQ(link_of(at_256), link.substr(0, view_link_length));
        EXPECT_EQ(
            view_of(session({"--view", link.substr(0, view_link_length), "2"}, "")).iterations,
            256);
        // --iterations is the run's limit, in either order.
        const bytes chosen = session({"--iterations", "2048", "--view", link, "2"}, "");
        // The limit on the command line wins over the one inside the link.
        EXPECT_EQ(view_of(chosen).iterations, 2048);
        EXPECT_TRUE(session({"--view", link, "--iterations", "2048", "2"}, "") == chosen);
    }
    // An old link, written before links carried a limit, opens at 256.
    EXPECT_TRUE(session({"--view", "0wAGZmZmZmZov_MzMzMzMzMP-MzMzMzMzMP_MzMzMzMzM", "2"}, "") ==
                session({"2"}, ""));
}

TEST_F(at_test, at_honours_iterations_in_either_order)
{
    const std::vector<std::string> place = {"--at", "-0.74364", "0.13182", "2e-4"};
    // Builds before + place + after and then the mode "1", so the same option can be tried on
    // either side of --at.
    auto with = [&](std::vector<std::string> before, std::vector<std::string> after) {
        std::vector<std::string> args = before;
        args.insert(args.end(), place.begin(), place.end());
        args.insert(args.end(), after.begin(), after.end());
        args.push_back("1");
        return session(args, "");
    };
    const bytes first = with({"--iterations", "3000"}, {});
    EXPECT_EQ(view_of(first).iterations, 3000);
    EXPECT_TRUE(with({}, {"--iterations", "3000"}) == first);
    // Without this, an --iterations that was ignored in both positions would still pass the
    // comparison above.
    EXPECT_FALSE(with({}, {}) == first);
    // auto: the rule's limit for the place's width.
    EXPECT_EQ(view_of(with({}, {"--iterations", "auto"})).iterations, auto_iteration_limit(2e-4));
}

TEST(view_link, carries_every_double_bit_for_bit)
{
    // The style, then each corner's eight bytes, most significant first, in
    // URL-safe base64 without padding.
    char text[view_link_size];
    // One style digit and four corners of 11 characters make 45. The first corner, -2.2, has the
    // leading bytes C0 01 99, which encode as "wAGZ". Mode 3 leaves no trace in the text.
    view_link({3, 0, -2.2, -1.2, 0.6, 1.2}, text, sizeof text);
    EXPECT_STREQ(text, "0wAGZmZmZmZov_MzMzMzMzMP-MzMzMzMzMP_MzMzMzMzM");
    // The fixed seed gives the same views on every run, so a failure can be repeated.
    std::mt19937_64 random(28);
    const double specials[] = {0.0,
                               -0.0,
                               INFINITY,
                               -INFINITY,
                               NAN,
                               5e-324,
                               -2.2250738585072014e-308,
                               1.7976931348623157e308};
    for (int i = 0; i < 20000; ++i) {
        double corners[4];
        // The first 64 views draw only on the special values. Later ones take any 64-bit pattern,
        // which can include NaNs with arbitrary payloads.
        for (double& c : corners)
            c = i < 64 ? specials[random() % 8] : std::bit_cast<double>(random());
        const auto style = static_cast<std::int16_t>(random() % 3);
        // Every third view at a limit of its own, from the whole range.
        const std::int32_t limit =
            i % 3 != 0 ? 256
                       : static_cast<std::int32_t>(16 + random() % (iteration_limit_max - 15));
        view_link({1, style, corners[0], corners[1], corners[2], corners[3], limit}, text,
                  sizeof text);
        // Tests the limit itself rather than i % 3, because a randomly drawn limit can also happen
        // to be 256.
        ASSERT_EQ(std::strlen(text), limit == 256 ? view_link_length : view_link_limit_length);
        for (const char* p = text; *p != '\0'; ++p)
            ASSERT_TRUE(std::isalnum(static_cast<unsigned char>(*p)) || *p == '-' || *p == '_');
        // Starts with a mode and a style the link does not hold: 7 must survive the parse, and 9
        // must be overwritten.
        picture_view back{7, 9, 0, 0, 0, 0};
        ASSERT_TRUE(parse_view_link(text, back)) << text;
        EXPECT_EQ(back.mode, 7);
        EXPECT_EQ(back.style, style);
        EXPECT_EQ(back.iterations, limit);
        const double got[4] = {back.top_x, back.top_y, back.bot_x, back.bot_y};
        // Compared as bytes because a NaN never equals itself, and 0.0 equals -0.0 although their
        // bits differ.
        ASSERT_EQ(std::memcmp(got, corners, sizeof got), 0) << text;
    }
}

// Each bad text is a small change to a valid link. Of the limits below, read as base 64 digits,
// "AAAAP" is 15, one under the smallest allowed, and "AAAEA" is 4 * 64 = 256, which must use the
// short form.
TEST(view_link, refuses_what_it_never_writes)
{
    char good[view_link_size];
    view_link({1, 1, -2.2, -1.2, 0.6, 1.2}, good, sizeof good);
    // Empty, a style alone, one character too many (46 is neither 45 nor 50), and one too few
    // because the style is gone.
    std::vector<std::string> bad = {"", "1", std::string(good) + "A", std::string(good).substr(1)};
    // A limit's five characters: out of the range, or 256, which the short
    // link is.
    for (const char* limit : {"AAAAP", "AAAEA", "ABAAAB", "BAAAB", "AAAA", "AAAQ~"})
        bad.push_back(good + std::string(limit));
    // Replaces the style with digits above 2 and with characters that are legal elsewhere in a
    // link but are not digits.
    for (const char c : {'3', '9', '-', 'A'})
        bad.push_back(c + std::string(good).substr(1));
    // Ordinary base64's "+", "/" and "=" are refused too. Position 20 lies inside the second
    // corner and the length stays 45, so only the character can be the reason.
    for (const char c : {'+', '/', '=', '.', ' ', '~'}) {
        std::string s = good;
        s[20] = c;
        bad.push_back(s);
    }
    // The last character of a corner carries two spare bits, always 0.
    std::string spare = good;
    // Index 11 ends the first corner: 11 characters hold 66 bits for a 64-bit double. "B" is
    // 000001, which sets the lowest spare bit; accepting it would give one view two different
    // links.
    spare[11] = 'B';
    bad.push_back(spare);
    for (const std::string& text : bad) {
        SCOPED_TRACE(text);
        // A refused link must leave the caller's view as it was; the first and last corner values
        // stand in for the whole.
        picture_view v{1, 0, 1.0, 2.0, 3.0, 4.0};
        EXPECT_FALSE(parse_view_link(text.c_str(), v));
        EXPECT_EQ(v.top_x, 1.0);
        EXPECT_EQ(v.bot_y, 4.0);
    }
}

}  // namespace
