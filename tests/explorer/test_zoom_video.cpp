// Zoom videos, run as a user runs velmo: the path of views against a plain
// statement of it in long double; every PNG frame the poster of its own
// view; MP4 and WebM as ffprobe sees them; bad arguments, a missing or
// failing ffmpeg, a full disk and signals each ending with one line,
// status 1, and no half-made video.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "explorer_support.h"
#include "gravik_picture.h"
#include "iterations.h"
#include "view_text.h"
#include "zoom_path.h"

namespace {

using namespace explorer_support;
namespace fs = std::filesystem;

bytes slurp(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return bytes(std::istreambuf_iterator<char>(in), {});
}

// A palette whose entries all differ, so that a turn of it shows.
std::uint8_t test_palette[768];
void make_test_palette()
{
    for (int i = 0; i < 256; ++i) {
        test_palette[3 * i] = static_cast<std::uint8_t>(i);
        test_palette[3 * i + 1] = static_cast<std::uint8_t>(255 - i);
        test_palette[3 * i + 2] = static_cast<std::uint8_t>(i * 7);
    }
}

// A picture velmo would read: a small indexed PNG carrying `view`.
void put_picture(const std::string& path, const picture_view& view)
{
    char text[view_text_size];
    view_text(view, text, sizeof text);
    ASSERT_TRUE(grv_rows_open(path.c_str(), 4, 4, test_palette, view_keyword, text));
    const std::uint8_t row[4] = {1, 2, 3, 4};
    for (int y = 0; y < 4; ++y)
        ASSERT_TRUE(grv_rows_put(row));
    ASSERT_TRUE(grv_rows_finish());
}

// The seahorse valley, about 300 times narrower than the default view.
constexpr picture_view valley{1, 1, -0.7485, 0.0985, -0.7395, 0.1045};
constexpr picture_view default_start{1, 0, -2.2, -1.2, 0.6, 1.2};

// The names in a folder, sorted.
std::set<std::string> names_in(const scratch& folder, const std::string& under = "")
{
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder.path() / under))
        names.insert(entry.path().filename().string());
    return names;
}

bool same_view(const picture_view& a, const picture_view& b)
{
    return a.mode == b.mode && a.style == b.style && a.top_x == b.top_x && a.top_y == b.top_y &&
           a.bot_x == b.bot_x && a.bot_y == b.bot_y;
}

std::string one_line_of(const bytes& err)
{
    return std::count(err.begin(), err.end(), '\n') == 1 && err.rfind("velmo: ", 0) == 0
               ? err
               : "not one line: [" + err + "]";
}

class zoom_video_test : public ::testing::Test {
protected:
    scratch folder;
    void SetUp() override
    {
        make_test_palette();
        put_picture(folder.file("to.png"), valley);
        picture_view from = default_start;
        from.top_x = -1.0;  // another proportion than the valley's
        from.bot_x = 0.2;
        from.bot_y = 0.6;
        put_picture(folder.file("from.png"), from);
    }
    outcome run(const std::vector<std::string>& args,
                const std::map<std::string, std::string>& env = {}, long file_limit = 0)
    {
        return run_velmo(folder, args, env, {}, file_limit);
    }
};

// --- The path ----------------------------------------------------------------

// The plain statement: each side geometric, the zoom's fixed point
// p = (edge1 - r edge0) / (1 - r) where it was, edge(t) = p + r^t (edge0 - p);
// a ratio of 1 is a plain pan.
long double plain_edge(long double edge0, long double edge1, long double ratio, long double t)
{
    // Near a ratio of 1 p runs off far away; there it is a pan, to far
    // less than a unit in the last place.
    if (std::abs(ratio - 1.0L) < 1e-9L)
        return edge0 + (edge1 - edge0) * t;
    const long double fixed = (edge1 - ratio * edge0) / (1.0L - ratio);
    return fixed + std::pow(ratio, t) * (edge0 - fixed);
}

TEST(zoom_path, is_geometric_about_the_fixed_point_and_ends_on_both_views)
{
    std::mt19937 random(29);
    std::uniform_real_distribution<double> near(-2.0, 1.0);
    std::uniform_real_distribution<double> depth(-30.0, 3.0);
    for (int n = 0; n < 2000; ++n) {
        picture_view from{1, 0, near(random), near(random), 0, 0};
        picture_view to{3, 2, near(random), near(random), 0, 0};
        const double w0 = std::exp2(depth(random) / 10.0), w1 = std::exp2(depth(random));
        from.bot_x = from.top_x + w0;
        from.bot_y = from.top_y + w0 * (n % 3 == 0 ? 0.5 : 0.625);
        to.bot_x = to.top_x + w1;
        to.bot_y = to.top_y + w1 * (n % 5 == 0 ? 1.0 : 0.625);
        if (n % 7 == 0)  // the same width: a plain pan
            to.bot_x = to.top_x + (from.bot_x - from.top_x);
        ASSERT_TRUE(zoom_possible(from, to));
        const long frames = 2 + static_cast<long>(random() % 600);
        SCOPED_TRACE(::testing::Message() << "case " << n << " frames " << frames);
        const picture_view first = zoom_frame_view(from, to, 0, frames);
        const picture_view last = zoom_frame_view(from, to, frames - 1, frames);
        EXPECT_EQ(first.top_x, from.top_x);
        EXPECT_EQ(first.top_y, from.top_y);
        EXPECT_EQ(first.bot_x, from.bot_x);
        EXPECT_EQ(first.bot_y, from.bot_y);
        EXPECT_EQ(first.style, to.style);
        EXPECT_EQ(first.mode, to.mode);
        EXPECT_TRUE(same_view(last, to));
        // The ratios of the sides as doubles hold them (a pan's is 1).
        const long double rx = static_cast<long double>(to.bot_x - to.top_x) /
                               static_cast<long double>(from.bot_x - from.top_x);
        const long double ry = static_cast<long double>(to.bot_y - to.top_y) /
                               static_cast<long double>(from.bot_y - from.top_y);
        for (long k = 1; k + 1 < frames; k += 1 + frames / 9) {
            const picture_view v = zoom_frame_view(from, to, k, frames);
            const long double t = static_cast<long double>(k) / (frames - 1);
            // Within a few units in the last place of the edges' travel,
            // which is what doubles can hold; and the width geometric.
            const double eps = 0x1p-52;
            const double travel_x = 8 * eps * (std::abs(from.top_x) + std::abs(to.top_x) + 1);
            const double travel_y = 8 * eps * (std::abs(from.top_y) + std::abs(to.top_y) + 1);
            EXPECT_NEAR(v.top_x, plain_edge(from.top_x, to.top_x, rx, t), travel_x) << k;
            EXPECT_NEAR(v.bot_x, plain_edge(from.bot_x, to.bot_x, rx, t), travel_x) << k;
            EXPECT_NEAR(v.top_y, plain_edge(from.top_y, to.top_y, ry, t), travel_y) << k;
            EXPECT_NEAR(v.bot_y, plain_edge(from.bot_y, to.bot_y, ry, t), travel_y) << k;
            const long double width = static_cast<long double>(v.bot_x) - v.top_x;
            const long double want = (from.bot_x - from.top_x) * std::pow(rx, t);
            EXPECT_NEAR(static_cast<double>(width / want), 1.0, 1e-12 + 2 * travel_x / want) << k;
        }
    }
}

TEST(zoom_path, refuses_views_that_no_zoom_joins)
{
    const picture_view good = valley;
    auto with = [](picture_view v, double picture_view::*field, double value) {
        v.*field = value;
        return v;
    };
    for (const picture_view& bad :
         {with(good, &picture_view::bot_x, good.top_x),
          with(good, &picture_view::bot_y, good.top_y),
          with(good, &picture_view::bot_x, good.top_x - 0.01),
          with(good, &picture_view::top_y, NAN), with(good, &picture_view::bot_x, INFINITY)}) {
        EXPECT_FALSE(zoom_possible(default_start, bad));
        EXPECT_FALSE(zoom_possible(bad, default_start));
    }
    EXPECT_TRUE(zoom_possible(default_start, good));
    EXPECT_TRUE(zoom_possible(good, good));
}

// --- Frames --------------------------------------------------------------------

// Every PNG frame is byte for byte the poster `velmo --render` draws of the
// view the frame carries, that view is the path's, and its palette TO's
// turned by the cycle; on one thread or on all, the same frames.
TEST_F(zoom_video_test, png_frames_are_the_posters_of_their_views)
{
    const int frames = 9;
    const outcome r = run({"--zoom-video", "to.png", "1.5", "frames/", "--from", "from.png",
                           "--size", "97x61", "--fps", "6", "--cycle", "-40"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");  // no progress bar when standard error is a file
    EXPECT_EQ(r.out, "");
    std::set<std::string> want_names;
    for (int k = 0; k < frames; ++k) {
        char name[32];
        std::snprintf(name, sizeof name, "frame-%05d.png", k);
        want_names.insert(name);
    }
    ASSERT_EQ(names_in(folder, "frames"), want_names);
    EXPECT_EQ(names_in(folder), (std::set<std::string>{"frames", "from.png", "to.png"}));
    picture_view from{};
    std::uint8_t unused[768];
    ASSERT_TRUE(read_picture_view(folder.file("from.png").c_str(), from, unused, false));
    std::vector<bytes> all_threads;
    std::set<bytes> distinct;
    for (int k = 0; k < frames; ++k) {
        SCOPED_TRACE(k);
        const std::string frame = "frames/" + *std::next(want_names.begin(), k);
        const outcome poster = run({"--render", frame, "97x61", "poster.png"});
        ASSERT_EQ(poster.status, 0) << poster.err;
        const bytes got = slurp(folder.file(frame));
        EXPECT_TRUE(got == slurp(folder.file("poster.png")));
        all_threads.push_back(got);
        distinct.insert(got);
        picture_view view{};
        std::uint8_t plte[768];
        ASSERT_TRUE(read_picture_view(folder.file(frame).c_str(), view, plte, true));
        const picture_view path = zoom_frame_view(from, valley, k, frames);
        EXPECT_TRUE(same_view(view, path));
        // Register i shows TO's colour 1 + ((i - 1 + 40 k) mod 255); 0 stays.
        for (int i = 0; i < 256; ++i) {
            const int source = i == 0 ? 0 : 1 + ((i - 1 + 40 * k) % 255 + 255) % 255;
            ASSERT_EQ(plte[3 * i], test_palette[3 * source]) << i;
            ASSERT_EQ(plte[3 * i + 2], test_palette[3 * source + 2]) << i;
        }
    }
    EXPECT_EQ(distinct.size(), std::size_t(frames));
    // One thread, and a few: the same bytes.
    for (const char* threads : {"1", "3"}) {
        fs::remove_all(folder.path() / "frames");
        ASSERT_EQ(run({"--zoom-video", "to.png", "1.5", "frames/", "--from", "from.png", "--size",
                       "97x61", "--fps", "6", "--cycle", "-40"},
                      {{"VELMO_THREADS", threads}})
                      .status,
                  0);
        for (int k = 0; k < frames; ++k)
            EXPECT_TRUE(slurp(folder.file("frames/" + *std::next(want_names.begin(), k))) ==
                        all_threads[std::size_t(k)])
                << threads << " threads, frame " << k;
    }
}

TEST_F(zoom_video_test, frames_are_drawn_at_tos_limit_or_each_at_the_rule_of_auto)
{
    // Near the valley's spiral, 1e-5 wide, where 256 iterations and more
    // give other pictures. Each frame is the poster --render draws of it,
    // at the limit its chunk carries; under auto the rule's limit rises
    // frame by frame from the default view's 256.
    picture_view spiral{1, 0, -0.743648, 0.131822, -0.743638, 0.131828};
    put_picture(folder.file("spiral.png"), spiral);
    spiral.iterations = 1500;
    put_picture(folder.file("spiral_1500.png"), spiral);
    struct {
        std::vector<std::string> args;
        std::int32_t fixed;  // every frame's limit, or 0 for the rule's
    } cases[] = {
        {{"--zoom-video", "spiral_1500.png", "1", "frames/", "--from", "from.png"}, 1500},
        {{"--iterations", "700", "--zoom-video", "spiral_1500.png", "1", "frames/"}, 700},
        {{"--iterations", "auto", "--zoom-video", "spiral.png", "2", "frames/"}, 0},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.args[1]);
        fs::remove_all(folder.path() / "frames");
        for (const char* more : {"--size", "80x50", "--fps", "6"})
            c.args.push_back(more);
        const outcome r = run(c.args);
        ASSERT_EQ(r.status, 0) << r.err;
        const std::set<std::string> names = names_in(folder, "frames");
        ASSERT_GE(names.size(), 6u);
        std::set<std::int32_t> limits;
        for (const std::string& name : names) {
            SCOPED_TRACE(name);
            const std::string frame = "frames/" + name;
            picture_view view{};
            std::uint8_t plte[768];
            ASSERT_TRUE(read_picture_view(folder.file(frame).c_str(), view, plte, true));
            if (c.fixed != 0) {
                EXPECT_EQ(view.iterations, c.fixed);
            } else {
                EXPECT_EQ(view.iterations, auto_iteration_limit(view.bot_x - view.top_x));
            }
            limits.insert(view.iterations);
            const outcome poster = run({"--render", frame, "80x50", "poster.png"});
            ASSERT_EQ(poster.status, 0) << poster.err;
            EXPECT_TRUE(slurp(folder.file(frame)) == slurp(folder.file("poster.png")));
        }
        if (c.fixed == 0) {
            EXPECT_GE(limits.size(), 4u);
        }
        // The last frame at 256 would be another picture.
        const outcome plain = run({"--iterations", "256", "--render", "frames/" + *names.rbegin(),
                                   "80x50", "poster.png"});
        ASSERT_EQ(plain.status, 0) << plain.err;
        EXPECT_FALSE(read_png(folder.file("frames/" + *names.rbegin())).pixels ==
                     read_png(folder.file("poster.png")).pixels);
    }
}

// --- Videos ---------------------------------------------------------------------

// What ffprobe says of the video's stream, as "name=value" lines.
std::map<std::string, std::string> probe(const std::string& path)
{
    const std::string command =
        "ffprobe -v error -count_frames -select_streams v:0 -show_entries "
        "stream=codec_name,width,height,pix_fmt,r_frame_rate,nb_read_frames:format=duration "
        "-of default=noprint_wrappers=1 '" +
        path + "'";
    std::map<std::string, std::string> found;
    std::FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr)
        return found;
    char line[256];
    while (std::fgets(line, sizeof line, pipe) != nullptr) {
        std::string text(line);
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
            text.pop_back();
        const auto equals = text.find('=');
        if (equals != std::string::npos)
            found[text.substr(0, equals)] = text.substr(equals + 1);
    }
    ::pclose(pipe);
    return found;
}

// Frame k of a video decoded to 8-bit red, green, blue.
std::vector<std::uint8_t> decoded_frame(const std::string& path, int k, int width, int height)
{
    const std::string command = "ffmpeg -v error -i '" + path + "' -vf 'select=eq(n\\," +
                                std::to_string(k) + ")' -frames:v 1 -f rawvideo -pix_fmt rgb24 -";
    std::vector<std::uint8_t> rgb(std::size_t(width) * height * 3);
    std::FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr)
        return {};
    const std::size_t got = std::fread(rgb.data(), 1, rgb.size(), pipe);
    ::pclose(pipe);
    if (got != rgb.size())
        return {};
    return rgb;
}

// The mean difference of a decoded frame from the poster of a picture, in
// the poster's own colours.
double mean_difference(const std::vector<std::uint8_t>& rgb, const picture& poster)
{
    double sum = 0.0;
    for (std::size_t i = 0; i < poster.pixels.size(); ++i)
        for (std::size_t c = 0; c < 3; ++c)
            sum += std::abs(int(rgb[3 * i + c]) - int(poster.plte[3 * poster.pixels[i] + c]));
    return sum / double(rgb.size());
}

TEST_F(zoom_video_test, mp4_and_webm_have_the_frames_size_rate_and_length_asked)
{
    struct video_case {
        const char* out;
        const char* codec;
        const char* seconds;
        const char* fps;
        const char* size;
        int frames, width, height;
        const char* rate;
        double duration;
    };
    for (const video_case& c :
         {video_case{"zoom.mp4", "h264", "2", "12", "160x100", 24, 160, 100, "12/1", 2.0},
          video_case{"ZOOM.MP4", "h264", "0.5", "30", "96x64", 15, 96, 64, "30/1", 0.5},
          video_case{"zoom.webm", "vp9", "1.5", "10", "128x72", 15, 128, 72, "10/1", 1.5}}) {
        SCOPED_TRACE(c.out);
        const outcome r =
            run({"--zoom-video", "to.png", c.seconds, c.out, "--size", c.size, "--fps", c.fps});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");
        auto found = probe(folder.file(c.out));
        EXPECT_EQ(found["codec_name"], c.codec);
        EXPECT_EQ(found["width"], std::to_string(c.width));
        EXPECT_EQ(found["height"], std::to_string(c.height));
        EXPECT_EQ(found["pix_fmt"], "yuv420p");
        EXPECT_EQ(found["r_frame_rate"], c.rate);
        EXPECT_EQ(found["nb_read_frames"], std::to_string(c.frames));
        EXPECT_NEAR(std::strtod(found["duration"].c_str(), nullptr), c.duration, 0.002);
        // The first and last frames are the posters of the two views, up to
        // the encoder's loss; the frames are not mixed up or mirrored.
        picture_view start = default_start;
        start.style = valley.style;
        put_picture(folder.file("start.png"), start);
        const std::string size = c.size;
        ASSERT_EQ(run({"--render", "start.png", size, "first.png"}).status, 0);
        ASSERT_EQ(run({"--render", "to.png", size, "last.png"}).status, 0);
        const picture first = read_png(folder.file("first.png"));
        const picture last = read_png(folder.file("last.png"));
        const auto got_first = decoded_frame(folder.file(c.out), 0, c.width, c.height);
        const auto got_last = decoded_frame(folder.file(c.out), c.frames - 1, c.width, c.height);
        ASSERT_FALSE(got_first.empty());
        ASSERT_FALSE(got_last.empty());
        // (The test palette jumps from entry to entry, which yuv420p's
        // halved colour blurs at every edge of the default view.)
        const double first_off = mean_difference(got_first, first);
        const double last_off = mean_difference(got_last, last);
        EXPECT_LT(first_off, 20.0);
        EXPECT_LT(last_off, 20.0);
        EXPECT_GT(mean_difference(got_first, last), 3 * first_off);
        EXPECT_GT(mean_difference(got_last, first), 3 * last_off);
        // Nothing else is left beside it.
        EXPECT_EQ(names_in(folder), (std::set<std::string>{"first.png", "from.png", "last.png",
                                                           c.out, "start.png", "to.png"}));
        for (const char* name : {"first.png", "last.png", "start.png", c.out})
            fs::remove(folder.path() / name);
    }
}

// --- Refusals ---------------------------------------------------------------------

// Each bad argument: one line naming it, status 1, before anything is
// rendered, and nothing left in the folder.
TEST_F(zoom_video_test, every_bad_argument_is_one_line_and_nothing_is_made)
{
    fs::create_directory(folder.path() / "full");
    folder.put("full/old.png", "x");
    fs::create_directory(folder.path() / "empty");
    picture_view flat = valley;
    flat.bot_y = flat.top_y;
    put_picture(folder.file("flat.png"), flat);
    folder.put("text.png", "not a picture");
    struct bad_case {
        std::vector<std::string> args;
        const char* says;
        std::map<std::string, std::string> env;
    };
    const std::vector<bad_case> cases = {
        {{"to.png", "1"}, "usage: velmo --zoom-video TO.png SECONDS OUT", {}},
        {{"to.png", "0", "a.mp4"}, "\"0\"", {}},
        {{"to.png", "-1", "a.mp4"}, "\"-1\"", {}},
        {{"to.png", "1e3", "a.mp4"}, "\"1e3\"", {}},
        {{"to.png", "inf", "a.mp4"}, "\"inf\"", {}},
        {{"to.png", "1.2.3", "a.mp4"}, "\"1.2.3\"", {}},
        {{"to.png", "36001", "a.mp4"}, "\"36001\"", {}},
        {{"to.png", "0.01", "a.mp4"}, "0 frames; it needs 2", {}},
        {{"to.png", "1", "a.avi"}, "a.avi must end in .mp4 or .webm, or name a folder", {}},
        {{"to.png", "1", "frames"}, "frames must end in .mp4 or .webm, or name a folder", {}},
        {{"to.png", "1", ""}, "name is empty", {}},
        {{"to.png", "1", "full"}, "full: the folder is not empty", {}},
        {{"to.png", "1", "to.png/"}, "to.png/", {}},
        {{"to.png", "1", "nowhere/a.mp4"}, "nowhere/a.mp4: No such file or directory", {}},
        {{"to.png", "1", "nowhere/frames/"}, "nowhere/frames/: No such file or directory", {}},
        {{"to.png", "1", "a.mp4", "--size", "12x"}, "\"12x\"", {}},
        {{"to.png", "1", "a.mp4", "--size", "1x100"}, "1x100", {}},
        {{"to.png", "1", "a.mp4", "--size", "8194x100"}, "8194x100", {}},
        {{"to.png", "1", "empty", "--size", "99999x10"}, "99999x10", {}},
        {{"to.png", "1", "a.webm", "--size", "161x100"}, "161x100 is not possible in a video", {}},
        {{"to.png", "1", "a.mp4", "--fps", "0"}, "\"0\"", {}},
        {{"to.png", "1", "a.mp4", "--fps", "241"}, "\"241\"", {}},
        {{"to.png", "1", "a.mp4", "--fps", "2.5"}, "\"2.5\"", {}},
        {{"to.png", "1", "a.mp4", "--cycle", "256"}, "\"256\"", {}},
        {{"to.png", "1", "a.mp4", "--cycle", "x"}, "\"x\"", {}},
        {{"to.png", "1", "a.mp4", "--fps"}, "--fps needs a value", {}},
        {{"to.png", "1", "a.mp4", "--fps", "10", "--fps", "12"}, "--fps is given twice", {}},
        {{"to.png", "1", "a.mp4", "--speed", "3"}, "unknown option --speed", {}},
        {{"missing.png", "1", "a.mp4"}, "missing.png", {}},
        {{"text.png", "1", "a.mp4"}, "text.png: it is not a PNG file", {}},
        {{"to.png", "1", "a.mp4", "--from", "missing.png"}, "missing.png", {}},
        {{"flat.png", "1", "a.mp4"}, "cannot zoom from the default view to flat.png", {}},
        {{"to.png", "1", "a.mp4", "--from", "flat.png"}, "cannot zoom from flat.png to to.png", {}},
        {{"to.png", "1", "empty/"}, "VELMO_THREADS", {{"VELMO_THREADS", "0"}}},
    };
    const std::set<std::string> before = names_in(folder);
    for (const bad_case& c : cases) {
        std::vector<std::string> args{"--zoom-video"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        std::string shown;
        for (const auto& a : args)
            shown += " " + a;
        SCOPED_TRACE(shown);
        const outcome r = run(args, c.env);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(one_line_of(r.err), r.err);
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        EXPECT_EQ(names_in(folder), before);
        EXPECT_TRUE(fs::is_empty(folder.path() / "empty"));
    }
}

// A folder of one's own on PATH holding only what the test puts there.
std::string path_with(const scratch& folder, const std::string& tools)
{
    return folder.file(tools) + ":/usr/bin:/bin";
}

// The bin folders without ffmpeg: only the tools a test may call.
TEST_F(zoom_video_test, without_ffmpeg_one_line_names_the_package_and_png_frames_still_work)
{
    fs::create_directory(folder.path() / "tools");
    const std::map<std::string, std::string> no_ffmpeg{{"PATH", folder.file("tools")}};
    for (const char* out : {"zoom.mp4", "zoom.webm"}) {
        const outcome r = run({"--zoom-video", "to.png", "1", out, "--size", "64x40"}, no_ffmpeg);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(one_line_of(r.err), r.err);
        EXPECT_NE(r.err.find("ffmpeg is not installed (the Debian package ffmpeg)"),
                  std::string::npos)
            << r.err;
        EXPECT_FALSE(folder.has(out));
    }
    // An empty folder that is there already, named without the slash.
    fs::create_directory(folder.path() / "frames");
    const outcome r =
        run({"--zoom-video", "to.png", "1", "frames", "--size", "64x40", "--fps", "3"}, no_ffmpeg);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(names_in(folder, "frames").size(), 3u);
}

// ffmpeg failing in each way it can: ending with an error, ending
// "successfully" before it took every frame, killed, or a disk that fills
// up under it. One line, status 1, the older OUT as it was, no temporary.
TEST_F(zoom_video_test, a_failing_ffmpeg_or_a_full_disk_leaves_the_older_video_as_it_was)
{
    fs::create_directory(folder.path() / "tools");
    const auto fake = [&](const std::string& script) {
        folder.put("tools/ffmpeg", "#!/bin/sh\n" + script + "\n");
        fs::permissions(folder.path() / "tools/ffmpeg", fs::perms::owner_all);
    };
    struct failure_case {
        const char* script;  // empty: the real ffmpeg on a disk that fills
        const char* says;
    };
    for (const failure_case& c :
         {failure_case{"head -c 5000 >/dev/null; echo 'first line' >&2; echo 'encoder broke' >&2; "
                       "exit 3",
                       "ffmpeg failed to make the video old.mp4: encoder broke"},
          failure_case{"head -c 5000 >/dev/null; exit 0",
                       "ffmpeg failed to make the video old.mp4"},
          failure_case{"head -c 5000 >/dev/null; kill -9 $$", "ffmpeg ended on signal 9"},
          failure_case{"", "ffmpeg failed to make the video old.mp4"}}) {
        SCOPED_TRACE(c.script);
        folder.put("old.mp4", "an older video");
        const std::set<std::string> before = names_in(folder);
        outcome r;
        if (*c.script != '\0') {
            fake(c.script);
            r = run({"--zoom-video", "to.png", "2", "old.mp4", "--size", "320x200"},
                    {{"PATH", path_with(folder, "tools")}});
        } else {
            fs::remove(folder.path() / "tools/ffmpeg");
            r = run({"--zoom-video", "to.png", "2", "old.mp4", "--size", "320x200"}, {}, 3000);
        }
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(one_line_of(r.err), r.err);
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        EXPECT_TRUE(slurp(folder.file("old.mp4")) == "an older video");
        EXPECT_EQ(names_in(folder), before);
    }
    // PNG frames on a disk that fills up: the same.
    const outcome r =
        run({"--zoom-video", "to.png", "2", "frames/", "--size", "320x200"}, {}, 3000);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(one_line_of(r.err), r.err);
    EXPECT_NE(r.err.find("cannot write the video frames/"), std::string::npos) << r.err;
    EXPECT_FALSE(folder.has("frames"));
}

// velmo started as a user starts it, in the folder, and signalled once the
// video is under way (its temporary beside OUT has grown or holds frames).
TEST_F(zoom_video_test, a_signal_stops_it_with_one_line_and_no_half_made_video)
{
    struct signal_case {
        const char* out;
        int signal;
    };
    for (const signal_case& c : {signal_case{"old.mp4", SIGINT}, signal_case{"old.webm", SIGHUP},
                                 signal_case{"frames/", SIGINT}, signal_case{"frames/", SIGTERM}}) {
        SCOPED_TRACE(c.out);
        folder.put("old.mp4", "an older video");
        folder.put("old.webm", "an older video");
        const std::set<std::string> before = names_in(folder);
        const std::string err_path = folder.file(".err");
        const std::string folder_path = folder.path().string();
        std::vector<std::string> words{VELMO_BIN, "--zoom-video", "to.png", "60",
                                       c.out,     "--size",       "640x400"};
        std::vector<char*> argv;
        for (auto& w : words)
            argv.push_back(w.data());
        argv.push_back(nullptr);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            const int err = ::open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            if (err < 0 || dup2(err, 2) < 0 || chdir(folder_path.c_str()) != 0)
                _exit(125);
            execv(VELMO_BIN, argv.data());
            _exit(127);
        }
        // Under way: a hidden temporary holding something.
        bool under_way = false;
        for (int i = 0; i < 3000 && !under_way; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            for (const auto& entry : fs::directory_iterator(folder.path())) {
                const std::string name = entry.path().filename().string();
                if (name.find(".velmo-") == std::string::npos || name.rfind(".err", 0) == 0)
                    continue;
                under_way = entry.is_directory() ? !fs::is_empty(entry.path())
                                                 : fs::file_size(entry.path()) > 0;
            }
        }
        EXPECT_TRUE(under_way);
        kill(child, c.signal);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 1);
        const bytes err = slurp(err_path);
        fs::remove(err_path);
        EXPECT_EQ(one_line_of(err), err);
        EXPECT_NE(err.find("was interrupted; nothing is written"), std::string::npos) << err;
        EXPECT_TRUE(slurp(folder.file("old.mp4")) == "an older video");
        EXPECT_TRUE(slurp(folder.file("old.webm")) == "an older video");
        EXPECT_EQ(names_in(folder), before);
    }
}

}  // namespace
