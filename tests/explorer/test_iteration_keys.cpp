// The iteration limit in the explorer: the keys I and i driven by key
// scripts on the headless screen, checked after every command against the
// new picture drawn plainly at the limit, with the view chunk and the title
// of that moment; and --iterations as a user gives it to velmo.
#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "explorer_support.h"
#include "iterations.h"
#include "readouts.h"
#include "view_text.h"
#include "watch.h"

namespace {

using namespace explorer_support;

constexpr std::int16_t small = 4;  // mode 1's step

// The text of the one "velmo view" chunk of a PNG file ("" if none).
std::string view_chunk_of(const std::string& path)
{
    std::string found;
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr)
        return found;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png)) == 0) {
        png_init_io(png, file);
        png_read_info(png, info);
        png_textp texts = nullptr;
        int count = 0;
        png_get_text(png, info, &texts, &count);
        for (int i = 0; i < count; ++i)
            if (std::strcmp(texts[i].key, view_keyword) == 0)
                found = texts[i].text;
    }
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(file);
    return found;
}

// What the explorer showed before reading one key: the screen, the box, the
// limit, and the view chunk of a PNG of the screen (the watch's text).
struct step {
    std::int32_t limit = 0;
    std::string chunk;
    screen shown;
    int b_x = 0, b_y = 0, scale = 0, color = 0;
    unsigned long polls = 0;
};

// The loop under test reads its keys from `script`; a poll finds a key
// waiting from the poll numbered `stop_at` of each command after the
// opening on (0: never).
const std::string* script = nullptr;
std::size_t next_key = 0;
unsigned long stop_at = 0;
unsigned long polls_this_command = 0;
const explorer_state* running = nullptr;
std::vector<step>* steps = nullptr;
std::string png_path;

bool poll_key()
{
    ++polls_this_command;
    return stop_at != 0 && next_key > 0 && polls_this_command >= stop_at &&
           next_key < script->size();
}

std::uint8_t read_key()
{
    step seen;
    seen.limit = iteration_limit;
    EXPECT_TRUE(grv_write_png(png_path.c_str()));
    seen.chunk = view_chunk_of(png_path);
    seen.shown = screen_copy();
    seen.b_x = running->b_x;
    seen.b_y = running->b_y;
    seen.scale = running->scale;
    seen.color = running->color;
    seen.polls = polls_this_command;
    steps->push_back(seen);
    polls_this_command = 0;
    return next_key < script->size() ? static_cast<std::uint8_t>((*script)[next_key++]) : 'q';
}

class iteration_keys_test : public ::testing::Test {
protected:
    scratch folder;

    void SetUp() override { open_headless(0x100); }
    void TearDown() override
    {
        kbd_use_key_functions(nullptr, nullptr);
        unwatch_explorer();
        iteration_limit = pmax;
        style_type = 0;
    }

    // The command loop at 640x400 from the default view at `limit`, the
    // preview finished; one step per key read, the last one before "q".
    std::vector<step> run(std::int32_t limit, const std::string& keys, unsigned long stop = 0)
    {
        open_headless(0x100);
        iteration_limit = limit;
        screen start(640 * 400, 0);
        reference_rows(start, 640, default_view, 0, 639, 0, 399, small);
        screen_load(start);
        explorer_state s{default_view.top_x,
                         default_view.top_y,
                         default_view.bot_x,
                         default_view.bot_y,
                         0,
                         0,
                         10,
                         128,
                         small};
        static std::vector<step> seen;
        seen.clear();
        static std::string held;
        held = keys;
        script = &held;
        next_key = 0;
        stop_at = stop;
        polls_this_command = 0;
        running = &s;
        steps = &seen;
        png_path = folder.file("screen.png");
        watch_explorer(s, 1);
        kbd_use_key_functions(poll_key, read_key);
        EXPECT_EQ(command_loop(s, 1), 0);
        kbd_use_key_functions(nullptr, nullptr);
        unwatch_explorer();
        running = nullptr;
        return seen;
    }

    // The new picture of the default view at `limit` with the box at the
    // top left: the sampled preview, and the box renderer over it when
    // `complete`; otherwise `under` stays as it was.
    static screen new_picture(std::int32_t limit, bool complete, const screen& under)
    {
        const std::int32_t kept = iteration_limit;
        iteration_limit = limit;
        screen s = under;
        if (complete) {
            reference_rows(s, 640, default_view, 0, 639, 0, 399, small);
            screen_load(s);
            box_gen_mand(default_view.top_x, default_view.top_y, default_view.bot_x,
                         default_view.bot_y, 0, 639, 0, 399);
            s = screen_copy();
        }
        iteration_limit = kept;
        return s;
    }

    static screen with_box(screen s, int x, int y, int scale, int color)
    {
        reference_outline(s, 640, x, y, scale, color);
        return s;
    }

    static std::string title_of(const std::string& chunk)
    {
        picture_view v{};
        EXPECT_TRUE(parse_view_text(chunk.c_str(), v)) << chunk;
        char text[200];
        title_text(v, 640, 400, text, sizeof text);
        return text;
    }
};

constexpr const char* default_title =
    "velmo 640x400 mode 1 - centre -0.8 + 0i - width 2.8 - escape count";

// The default view's chunk with an iterations line, or without one for 256.
std::string default_chunk(std::int32_t limit)
{
    char text[view_text_size];
    picture_view v{1, 0, -2.2, -1.2, 0.6, 1.2};
    v.iterations = limit;
    view_text(v, text, sizeof text);
    return text;
}

TEST_F(iteration_keys_test, I_and_i_draw_a_new_picture_at_the_new_limit_and_put_the_box_back)
{
    // The box moved and grown first, so that putting it back shows.
    const std::vector<step> seen = run(pmax, "66+Ii");
    ASSERT_EQ(seen.size(), 6u);
    const screen first = new_picture(pmax, true, screen(640 * 400, 0));
    EXPECT_TRUE(same_screen(seen[0].shown, with_box(first, 0, 0, 10, 128), 640));
    EXPECT_EQ(seen[0].chunk, default_chunk(pmax));
    EXPECT_EQ(seen[0].chunk.find("iterations"), std::string::npos);
    EXPECT_EQ(title_of(seen[0].chunk), default_title);

    const step& doubled = seen[4];
    EXPECT_EQ(doubled.limit, 512);
    const screen at_512 = new_picture(512, true, first);
    EXPECT_FALSE(same_screen(at_512, first, 640)) << "the limit changes nothing here";
    EXPECT_TRUE(same_screen(doubled.shown, with_box(at_512, 0, 0, 10, 128), 640));
    EXPECT_EQ((std::vector<int>{doubled.b_x, doubled.b_y, doubled.scale, doubled.color}),
              (std::vector<int>{0, 0, 10, 128}));
    EXPECT_EQ(doubled.chunk, default_chunk(512));
    EXPECT_NE(doubled.chunk.find("style 0\niterations 512\ntop_x"), std::string::npos);
    EXPECT_EQ(title_of(doubled.chunk), std::string(default_title) + ", 512 iterations");

    // Back at 256: the picture, chunk and title of the start.
    const step& halved = seen[5];
    EXPECT_EQ(halved.limit, pmax);
    EXPECT_TRUE(same_screen(halved.shown, seen[0].shown, 640));
    EXPECT_EQ(halved.chunk, seen[0].chunk);
}

TEST_F(iteration_keys_test, the_keys_are_ignored_at_the_ends_of_the_range)
{
    struct end_case {
        std::int32_t limit;
        const char* keys;        // a move, then the refused key, then the other
        std::int32_t after_key;  // the limit after the other key
    };
    for (const end_case& c : {end_case{iteration_limit_max, "6I", iteration_limit_max / 2},
                              end_case{iteration_limit_min, "6i", 2 * iteration_limit_min},
                              end_case{17, "i6i", 2 * iteration_limit_min}}) {
        SCOPED_TRACE(c.limit);
        const std::string keys = std::string(c.keys) + (c.keys[1] == 'I' ? "i" : "I");
        const std::vector<step> seen = run(c.limit, keys);
        ASSERT_EQ(seen.size(), keys.size() + 1);
        const std::size_t refused = keys.size() - 1;  // the step after the refused key
        // Nothing drawn, no poll, the box left where the move put it.
        EXPECT_EQ(seen[refused].polls, 0u);
        EXPECT_TRUE(same_screen(seen[refused].shown, seen[refused - 1].shown, 640));
        EXPECT_EQ(seen[refused].b_x, 5);
        const std::int32_t at_refusal = c.limit == 17 ? iteration_limit_min : c.limit;
        EXPECT_EQ(seen[refused].limit, at_refusal);
        EXPECT_EQ(seen[refused].chunk, default_chunk(at_refusal));
        // The other key works from there.
        const std::int32_t other = c.after_key;
        EXPECT_EQ(seen.back().limit, other);
        EXPECT_EQ(seen.back().chunk, default_chunk(other));
        EXPECT_EQ(title_of(seen.back().chunk),
                  std::string(default_title) + ", " + std::to_string(other) + " iterations");
        EXPECT_TRUE(same_screen(
            seen.back().shown,
            with_box(new_picture(other, true, seen[refused].shown), 0, 0, 10, 128), 640));
    }
}

TEST_F(iteration_keys_test, a_key_typed_while_drawing_stops_the_new_picture)
{
    // Stopped at the first poll: the preview draws nothing and no box pass
    // follows, yet the limit is the new one and the box is back at the top
    // left; the key that stopped it runs next.
    {
        const std::vector<step> seen = run(pmax, "66II", 1);
        ASSERT_EQ(seen.size(), 5u);
        const screen before = new_picture(pmax, true, screen(640 * 400, 0));
        EXPECT_EQ(seen[3].limit, 512);
        EXPECT_EQ(seen[3].polls, 1u);
        EXPECT_TRUE(same_screen(seen[3].shown, with_box(before, 0, 0, 10, 128), 640));
        EXPECT_EQ(seen[3].chunk, default_chunk(512));
        EXPECT_EQ(seen[4].limit, 1024);
        EXPECT_EQ(title_of(seen[4].chunk), std::string(default_title) + ", 1024 iterations");
    }
    // Stopped during the box pass: the renderers at the new limit, stopped
    // at that poll, draw what the loop shows.
    grv_reset_counts();
    EXPECT_EQ(gen_mand(-2.2, -1.2, 0.6, 1.2, 0, 639, 0, 399, small), 1);
    const unsigned long stop = grv_counts().key_polls + 60;
    const std::vector<step> seen = run(pmax, "iI", stop);
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[1].limit, 128);
    EXPECT_GE(seen[1].polls, stop);  // a band's blocks poll too
    const std::int32_t kept = iteration_limit;
    iteration_limit = 128;
    screen_load(new_picture(pmax, true, screen(640 * 400, 0)));
    kbd_key_arrives_at_poll(stop, 'q');
    EXPECT_EQ(gen_mand(-2.2, -1.2, 0.6, 1.2, 0, 639, 0, 399, small), 1);
    EXPECT_EQ(box_gen_mand(-2.2, -1.2, 0.6, 1.2, 0, 639, 0, 399), 0) << "the box pass finished";
    kbd_use_bytes(nullptr, 0, false);
    const screen want = screen_copy();
    iteration_limit = kept;
    EXPECT_TRUE(same_screen(seen[1].shown, with_box(want, 0, 0, 10, 128), 640));
    EXPECT_EQ(seen[1].chunk, default_chunk(128));
    EXPECT_EQ(seen[2].limit, pmax);
    EXPECT_EQ(seen[2].chunk, default_chunk(pmax));
}

TEST_F(iteration_keys_test, under_auto_the_keys_stay_on_top_of_the_rule_through_zooms)
{
    // velmo --iterations auto 1: each zoom sets the rule's limit, moved by
    // the doublings the keys last left.
    char a0[] = "velmo", a1[] = "--iterations", a2[] = "auto", a3[] = "1";
    char* words[] = {a0, a1, a2, a3, nullptr};
    char** argv = words;
    std::int16_t argn = 4;
    ASSERT_TRUE(take_iterations_option(argn, argv));
    ASSERT_EQ(argn, 2);
    EXPECT_STREQ(argv[0], "velmo");
    EXPECT_STREQ(argv[1], "1");
    EXPECT_EQ(iterations_at_start(false, pmax, 2.8), pmax);

    // Box 98 wide at 640x400: each "e" narrows the view 639 / 98 times.
    const std::string grow = std::string(44, '+');
    const std::vector<step> seen = run(pmax, grow + "e" + grow + "eII" + grow + "eEh", 1);
    std::vector<std::int32_t> limits;
    for (std::size_t i = 0; i < seen.size(); ++i)
        if (i == 0 || seen[i].limit != seen[i - 1].limit)
            limits.push_back(seen[i].limit);
    const double w1 = 2.8 * 98 / 639, w2 = w1 * 98 / 639, w3 = w2 * 98 / 639;
    const std::int32_t a1_ = auto_iteration_limit(w1), a2_ = auto_iteration_limit(w2),
                       a3_ = auto_iteration_limit(w3), back = auto_iteration_limit(3 * w3);
    // h, home, is a new view too: the first view's rule, two doublings up.
    EXPECT_EQ(limits, (std::vector<std::int32_t>{pmax, a1_, a2_, 2 * a2_, 4 * a2_, 4 * a3_,
                                                 4 * back, 4 * pmax}));
    EXPECT_NE(seen[seen.size() - 2].chunk.find("iterations " + std::to_string(4 * back) + "\n"),
              std::string::npos);
    EXPECT_EQ(seen.back().chunk, default_chunk(4 * pmax));
    // A plain limit does not follow the view.
    char b2[] = "1000";
    char* plain[] = {a0, a1, b2, a3, nullptr};
    argv = plain;
    argn = 4;
    ASSERT_TRUE(take_iterations_option(argn, argv));
    const std::vector<step> fixed = run(iterations_at_start(false, pmax, 2.8), grow + "eE", 1);
    EXPECT_EQ(fixed.back().limit, 1000);
    argv = words;
    argn = 1;
    ASSERT_TRUE(take_iterations_option(argn, argv));  // no option: forgotten
}

// velmo run as a user runs it: the option before the mode, a refused value
// ends it with one line before the menu, a picture opens at its own limit
// unless the option overrides it, and posters draw at the picture's.
TEST_F(iteration_keys_test, velmo_takes_the_option_before_the_mode_and_pictures_keep_the_limit)
{
    std::ifstream in(VELMO_PALETTE, std::ios::binary);
    folder.put("velmo.rgb", bytes(std::istreambuf_iterator<char>(in), {}));
    for (const std::vector<std::string>& args :
         std::vector<std::vector<std::string>>{{"--iterations", "15"},
                                               {"--iterations", "16777217", "1"},
                                               {"--iterations", "1e3", "1"},
                                               {"--iterations=", "1"},
                                               {"--iterations"}}) {
        const outcome r = run_velmo(folder, args, {}, "1\n");
        SCOPED_TRACE(args.back());
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "");  // no menu
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        EXPECT_EQ(r.err.rfind("velmo: --iterations ", 0), 0u) << r.err;
    }

    auto session = [&](const std::vector<std::string>& args, const std::string& keys) {
        folder.put("keys", keys);
        const outcome r = run_velmo(
            folder, args,
            {{"VELMO_KEYS", folder.file("keys")}, {"VELMO_SNAPSHOT", folder.file("snap.png")}});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");
        return read_png(folder.file("snap.png"));
    };
    auto chunk = [&]() { return view_chunk_of(folder.file("snap.png")); };

    // At 1000 from the start, then I: 2000 in the chunk; the screen is the
    // new picture drawn at 2000.
    const picture at_2000 = session({"--iterations", "1000", "1"}, "Iq");
    EXPECT_EQ(chunk(), default_chunk(2000));
    EXPECT_TRUE(same_screen(at_2000.pixels,
                            with_box(new_picture(2000, true, screen(640 * 400, 0)), 0, 0, 10, 128),
                            640));
    std::filesystem::copy_file(folder.file("snap.png"), folder.file("picture.png"));

    // The picture opens at 2000; the option overrides it; an I on it goes on
    // from its limit. A poster of it carries 2000 too.
    const picture reopened = session({"1", "picture.png"}, "q");
    EXPECT_EQ(chunk(), default_chunk(2000));
    EXPECT_TRUE(reopened.pixels == at_2000.pixels);
    session({"--iterations", "300", "1", "picture.png"}, "q");
    EXPECT_EQ(chunk(), default_chunk(300));
    session({"1", "picture.png"}, "iiq");
    EXPECT_EQ(chunk(), default_chunk(500));
    session({"--iterations=auto", "1", "picture.png"}, "q");
    EXPECT_EQ(chunk(), default_chunk(pmax));
    // Among the place options, in any order.
    session({"--at", "-0.8", "0", "2.8", "--iterations", "1000", "1"}, "q");
    EXPECT_NE(chunk().find("\niterations 1000\n"), std::string::npos) << chunk();
    session({"--iterations", "auto", "--keep-proportions", "--at", "-0.75", "0.1", "0.001", "1"},
            "q");
    EXPECT_NE(chunk().find("\niterations " + std::to_string(auto_iteration_limit(0.001)) + "\n"),
              std::string::npos)
        << chunk();
    // Before or after --palette.
    session({"--palette", "velmo.rgb", "--iterations", "300", "1"}, "q");
    EXPECT_EQ(chunk(), default_chunk(300));
    session({"--iterations", "400", "--palette", "velmo.rgb", "1"}, "q");
    EXPECT_EQ(chunk(), default_chunk(400));
    EXPECT_EQ(run_velmo(folder, {"--palette", "velmo.rgb", "--iterations", "9", "1"}, {}).status,
              1);

    const outcome poster =
        run_velmo(folder, {"--render", "picture.png", "640x400", "poster.png"}, {});
    EXPECT_EQ(poster.status, 0) << poster.err;
    EXPECT_EQ(view_chunk_of(folder.file("poster.png")), default_chunk(2000));
    EXPECT_TRUE(read_png(folder.file("poster.png")).pixels == [&] {
        // A poster of the mode's size is the full-detail redraw.
        iteration_limit = 2000;
        screen s(640 * 400, 0);
        reference_rows(s, 640, default_view, 0, 639, 0, 399, 1);
        iteration_limit = pmax;
        return s;
    }());
    // A zoom video's frames are drawn at the picture's limit, and say so:
    // the last frame is the poster of the picture at that size.
    const outcome video = run_velmo(
        folder, {"--zoom-video", "picture.png", "1", "frames/", "--size", "64x40", "--fps", "2"},
        {});
    EXPECT_EQ(video.status, 0) << video.err;
    std::vector<std::string> frames;
    for (const auto& entry : std::filesystem::directory_iterator(folder.path() / "frames"))
        frames.push_back(entry.path().string());
    std::sort(frames.begin(), frames.end());
    ASSERT_FALSE(frames.empty());
    const outcome small_poster =
        run_velmo(folder, {"--render", "picture.png", "64x40", "small_2000.png"}, {});
    EXPECT_EQ(small_poster.status, 0) << small_poster.err;
    EXPECT_TRUE(read_png(frames.back()).pixels == read_png(folder.file("small_2000.png")).pixels);
    for (const std::string& frame : frames)
        EXPECT_NE(view_chunk_of(frame).find("\niterations 2000\n"), std::string::npos) << frame;

    const outcome overridden = run_velmo(
        folder, {"--iterations", "64", "--render", "picture.png", "64x40", "small.png"}, {});
    EXPECT_EQ(overridden.status, 0) << overridden.err;
    EXPECT_NE(view_chunk_of(folder.file("small.png")).find("\niterations 64\n"), std::string::npos);
}

}  // namespace
