// The history of views and the zooms that keep proportions, run as a user
// runs velmo: every picture gone back or forward to is the snapshot of the
// same view reached directly, byte for byte (pixels, box and view chunk).
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "places_support.h"

namespace {

using namespace places_support;

using history_test = places_test;

TEST_F(history_test, back_and_forward_show_the_views_reached_directly)
{
    struct walk {
        const char* keys;    // zooms, styles, then u, U and h in some order
        const char* direct;  // the same view reached without them
    };
    const walk walks[] = {
        {"66+eTeu", "66+eT"},
        {"66+eTeuu", "66+e"},
        {"66+eTeuuu", ""},
        // At the oldest view u is ignored; so is U at the newest.
        {"66+eTeuuuuu", ""},
        {"66+eTeUU", "66+eTe"},
        {"66+eTeuuUU", "66+eTe"},
        {"66+eTeuuuUUUUU", "66+eTe"},
        {"66+eTeuUuUu", "66+eT"},
        {"EEuEu", "E"},
        // Three style changes back to the first style are three steps.
        {"TTTu", "TT"},
        {"TTTuuuU", "T"},
        // A zoom after going back drops the views forward of it.
        {"66+eTeuu2e", "66+e2e"},
        {"66+eTeuu2eUU", "66+e2e"},
        {"66+eTeuu2eu", "66+e"},
        {"66+eTeuu2euU", "66+e2e"},
        // h is a step as a zoom is: u after it goes back, U then is ignored.
        {"66+eEh", ""},
        {"66+eEhu", "66+eE"},
        {"66+eEhuU", ""},
        {"66+eEuhU", ""},
        {"66+eEuhuU", ""},
        {"66+eEuhuu", ""},
        // At home already, h is no new step: the views forward stay.
        {"66+eEuuhU", "66+e"},
        // The relief is no view of its own: u leaves it for the view before.
        {"66+e3u", ""},
        {"66+e3U", "66+e3"},
    };
    for (const walk& w : walks) {
        SCOPED_TRACE(w.keys);
        EXPECT_TRUE(session({"1"}, w.keys) == session({"1"}, w.direct)) << "not the same picture";
    }
}

TEST_F(history_test, a_view_comes_back_with_the_limit_it_was_drawn_at)
{
    struct walk {
        std::vector<std::string> args;
        const char* keys;
        const char* direct;
    };
    const std::vector<std::string> one = {"1"};
    const std::vector<std::string> automatic = {"--iterations", "auto", "1"};
    const walk walks[] = {
        // A new limit is a step; u gives the picture at the earlier one.
        {one, "Ieu", "I"},
        {one, "Ieuu", ""},
        {one, "IIiu", "II"},
        {one, "66+eIIeuuu", "66+e"},
        {one, "66+eIIeuuuUU", "66+eII"},
        {one, "Ieuu66+eTu", "66+e"},
        {one, "iiIEhu", "iiIE"},
        {one, "IIeeh", ""},
        {{"--iterations", "1024", "1"}, "66+eiuuu", ""},
        // Under auto, the keys' doublings above the rule come back with the
        // view: zooming on from it goes on as it did.
        {automatic, "eeeIeu", "eeeI"},
        {automatic, "eeeIeue", "eeeIe"},
        {automatic, "eeeIeuu", "eee"},
        {automatic, "eeeiiEuUe", "eeeiiEe"},
    };
    for (const walk& w : walks) {
        SCOPED_TRACE(w.keys);
        EXPECT_TRUE(session(w.args, w.keys) == session(w.args, w.direct)) << "not the same picture";
    }
    EXPECT_EQ(view_of(session(one, "IIeu")).iterations, 1024);
    EXPECT_EQ(view_of(session(one, "IIeuuu")).iterations, 256);
}

TEST_F(history_test, keeps_the_last_200_views)
{
    // 250 zooms out make 251 views; the oldest 51 are gone.
    const std::string out = repeat("E", 250);
    EXPECT_TRUE(session({"1"}, out + repeat("u", 300)) == session({"1"}, repeat("E", 51)));
    EXPECT_TRUE(session({"1"}, out + repeat("u", 198)) == session({"1"}, repeat("E", 52)));
    EXPECT_TRUE(session({"1"}, out + repeat("u", 300) + repeat("U", 300)) == session({"1"}, out));
}

TEST_F(history_test, home_is_one_key_from_deep_in_and_far_out)
{
    const bytes start = session({"1"}, "");
    // Zoomed in until the doubles run out, and out until infinities.
    const std::string deep = repeat("e", 200);
    const std::string far = repeat("E", 700);
    const chunk_view lost = view_of(session({"1"}, far));
    EXPECT_FALSE(std::isfinite(lost.top_x + (lost.bot_x - lost.top_x) / 2));
    EXPECT_TRUE(session({"1"}, deep + "h") == start);
    EXPECT_TRUE(session({"1"}, far + "h") == start);
    EXPECT_TRUE(session({"1"}, far + "hu") == session({"1"}, far));

    // Home is where the run began: a picture's view and style.
    folder.put("picture.png", session({"1"}, "666222+eT"));
    const bytes picture_start = session({"1", "picture.png"}, "");
    EXPECT_TRUE(session({"1", "picture.png"}, "EETh") == picture_start);
}

TEST_F(history_test, zooms_keep_the_ratio_of_height_to_width_while_proportions_are_kept)
{
    const double ratio = (1.2 - -1.2) / (0.6 - -2.2);
    for (const char* keys : {"66+e", "666222+++e2e66e", "6666622222eee44e", "eeee"}) {
        SCOPED_TRACE(keys);
        const chunk_view kept = view_of(session({"3"}, std::string("a") + keys));
        const chunk_view plain = view_of(session({"3"}, keys));
        const double height = kept.bot_y - kept.top_y;
        const double width = kept.bot_x - kept.top_x;
        // The corners are rounded to the doubles near the centre: the
        // height is known to a few of their steps.
        const double step =
            std::ldexp(std::fmax(std::fabs(kept.top_y), std::fabs(kept.bot_y)), -52);
        EXPECT_NEAR(height / width, ratio, 4.0 * step / width);
        // The width and the columns are the box's, as without keeping.
        EXPECT_EQ(kept.top_x, plain.top_x);
        EXPECT_EQ(kept.bot_x, plain.bot_x);
        // Without keeping, every zoom stretches by the screen's shape.
        EXPECT_GT(std::fabs((plain.bot_y - plain.top_y) / (plain.bot_x - plain.top_x) - ratio),
                  0.1 * ratio);
        // The option is the key; a second a turns keeping off again.
        EXPECT_TRUE(session({"--keep-proportions", "3"}, keys) ==
                    session({"3"}, std::string("a") + keys));
        EXPECT_TRUE(session({"3"}, std::string("aa") + keys) == session({"3"}, keys));
    }
    // About the box's centre: the middle row of the box's region stays.
    const chunk_view kept = view_of(session({"3"}, "a66622+e"));
    const double box_centre = 1.2 - ((10.0 + 12.0 / 2.0) * 2.4) / 599.0;
    EXPECT_NEAR(kept.top_y + (kept.bot_y - kept.top_y) / 2, box_centre, 1e-14);
    // Going back from a kept zoom is exact, too.
    EXPECT_TRUE(session({"3"}, "a66+ee66eu") == session({"3"}, "a66+ee"));
}

}  // namespace
