// Views that travel with their pictures, run as a user runs velmo: every
// snapshot carries its view, `velmo MODE PICTURE.png` starts where the
// picture was taken, and `velmo --render` draws the view at any size; bad
// arguments end with one line on standard error and leave nothing behind.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "explorer_support.h"
#include "point_batch.h"

namespace {

using namespace explorer_support;

// velmo in `folder`, headless, standard output and error captured and the
// files velmo reads them from removed again; `file_limit` > 0 caps the size
// of every file it writes (a full disk).
outcome run(const scratch& folder, const std::vector<std::string>& args,
            const std::map<std::string, std::string>& env = {}, long file_limit = 0)
{
    return run_velmo(folder, args, env, {}, file_limit);
}

bytes slurp(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return bytes(std::istreambuf_iterator<char>(in), {});
}

// The text of every tEXt chunk, keyword and text, read from the bytes.
std::map<std::string, std::string> text_chunks(const bytes& png)
{
    std::map<std::string, std::string> texts;
    std::size_t at = 8;
    while (at + 12 <= png.size()) {
        std::uint32_t length = 0;
        for (int i = 0; i < 4; ++i)
            length = length << 8 | static_cast<unsigned char>(png[at + std::size_t(i)]);
        const std::string type = png.substr(at + 4, 4);
        if (type == "tEXt") {
            const std::string body = png.substr(at + 8, length);
            const std::size_t zero = body.find('\0');
            texts[body.substr(0, zero)] = body.substr(zero + 1);
        }
        at += 12 + length;
    }
    return texts;
}

// The view a picture's chunk holds, read from its exact (hexadecimal) form;
// also checks that the decimal beside each number is the same double.
struct chunk_view {
    int mode = -99, style = -99;
    double top_x = NAN, top_y = NAN, bot_x = NAN, bot_y = NAN;
};
chunk_view view_of(const bytes& png)
{
    chunk_view v;
    const auto texts = text_chunks(png);
    const auto found = texts.find("velmo view");
    if (found == texts.end()) {
        ADD_FAILURE() << "no velmo view chunk";
        return v;
    }
    std::istringstream lines(found->second);
    std::string name, exact, decimal;
    while (lines >> name) {
        if (name == "mode")
            lines >> v.mode;
        else if (name == "style")
            lines >> v.style;
        else {
            lines >> exact >> decimal;
            const double value = std::strtod(exact.c_str(), nullptr);
            EXPECT_EQ(value, std::strtod(decimal.c_str(), nullptr)) << name;
            EXPECT_NE(exact.find("0x"), std::string::npos) << name << " " << exact;
            if (name == "top_x")
                v.top_x = value;
            else if (name == "top_y")
                v.top_y = value;
            else if (name == "bot_x")
                v.bot_x = value;
            else if (name == "bot_y")
                v.bot_y = value;
            else
                ADD_FAILURE() << "unknown line " << name;
        }
    }
    return v;
}

class views_test : public ::testing::Test {
protected:
    scratch folder;
    void SetUp() override
    {
        std::ifstream in(VELMO_PALETTE, std::ios::binary);
        folder.put("velmo.rgb", bytes(std::istreambuf_iterator<char>(in), {}));
    }
    // velmo MODE [PICTURE] with the keys, ending on the snapshot's bytes.
    bytes session(const std::string& mode, const std::string& keys, const std::string& picture = "")
    {
        std::vector<std::string> args{mode};
        if (!picture.empty())
            args.push_back(picture);
        return snapshot_after(folder, args, keys);
    }
    std::set<std::string> files() const
    {
        std::set<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(folder.path()))
            names.insert(entry.path().filename().string());
        return names;
    }
};

TEST_F(views_test, the_snapshot_carries_the_view_exactly)
{
    const chunk_view start = view_of(session("1", "q"));
    EXPECT_EQ(start.mode, 1);
    EXPECT_EQ(start.style, 0);
    EXPECT_EQ(start.top_x, -2.2);
    EXPECT_EQ(start.top_y, -1.2);
    EXPECT_EQ(start.bot_x, 0.6);
    EXPECT_EQ(start.bot_y, 1.2);

    // Zoomed in with the box at (5, 0), side 12, at 640x400, then styled:
    // the zoom's arithmetic, and the style after one "T".
    const chunk_view zoomed = view_of(session("1", "6+eTq"));
    const double w = 0.6 - -2.2, h = 1.2 - -1.2;
    EXPECT_EQ(zoomed.top_x, -2.2 + (5.0 * w) / 639.0);
    EXPECT_EQ(zoomed.bot_x, -2.2 + (17.0 * w) / 639.0);
    EXPECT_EQ(zoomed.bot_y, 1.2 - (0.0 * h) / 399.0);
    EXPECT_EQ(zoomed.top_y, 1.2 - (12.0 * h) / 399.0);
    EXPECT_EQ(zoomed.style, 1);
    EXPECT_EQ(view_of(session("4", "TTq")).style, 2);
    EXPECT_EQ(view_of(session("4", "TTq")).mode, 4);
}

// A picture saved after a zoom and a style change, reopened, draws the
// screen that the session showed after that command: the same pixels, the
// same palette and the same view, byte for byte.
TEST_F(views_test, a_reopened_picture_draws_the_same_screen)
{
    struct reopen_case {
        const char* mode;
        const char* keys;
    };
    for (const reopen_case& c : {reopen_case{"1", "66+eT"}, reopen_case{"2", "2222++++eTT"},
                                 reopen_case{"3", "6666e6e"}, reopen_case{"1", "TEq"}}) {
        SCOPED_TRACE(std::string(c.mode) + " " + c.keys);
        const bytes original = session(c.mode, std::string(c.keys) + "q");
        folder.put("picture.png", original);
        const bytes reopened = session(c.mode, "q", "picture.png");
        EXPECT_EQ(view_of(reopened).style, view_of(original).style);
        EXPECT_TRUE(reopened == original) << "the reopened screen differs";
    }
    // Reopened at another mode: the same view drawn at that size.
    folder.put("picture.png", session("1", "66+eTq"));
    const chunk_view there = view_of(session("2", "q", "picture.png"));
    const chunk_view here = view_of(slurp(folder.file("picture.png")));
    EXPECT_EQ(there.mode, 2);
    EXPECT_EQ(there.top_x, here.top_x);
    EXPECT_EQ(there.bot_y, here.bot_y);
    EXPECT_EQ(there.style, here.style);
}

// A whole chunk from its type and data, with its length and CRC.
bytes png_chunk(const std::string& body)
{
    std::uint32_t crc = 0xffffffffu;
    for (unsigned char byte : body) {
        crc ^= byte;
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    crc ^= 0xffffffffu;
    bytes chunk;
    const auto n = static_cast<std::uint32_t>(body.size() - 4);
    for (int s = 24; s >= 0; s -= 8)
        chunk.push_back(static_cast<char>(n >> s));
    chunk += body;
    for (int s = 24; s >= 0; s -= 8)
        chunk.push_back(static_cast<char>(crc >> s));
    return chunk;
}

// The picture with every chunk (type and data) passed through `change`,
// which may return an empty string to leave the chunk out.
template <typename change_fn>
bytes with_chunks(const bytes& png, change_fn change)
{
    bytes out = png.substr(0, 8);
    std::size_t at = 8;
    while (at + 12 <= png.size()) {
        std::uint32_t length = 0;
        for (int i = 0; i < 4; ++i)
            length = length << 8 | static_cast<unsigned char>(png[at + std::size_t(i)]);
        const std::string body = change(png.substr(at + 4, 4 + std::size_t(length)));
        if (!body.empty())
            out += png_chunk(body);
        at += 12 + length;
    }
    return out;
}

// Replaces the velmo view chunk's text.
bytes with_view_text(const bytes& png, const std::string& text)
{
    bool found = false;
    const bytes out = with_chunks(png, [&](const std::string& body) {
        if (body.rfind("tEXt", 0) != 0)
            return body;
        found = true;
        return "tEXtvelmo view" + std::string(1, '\0') + text;
    });
    if (!found)
        ADD_FAILURE() << "no text chunk";
    return out;
}

// The same header and view as a picture of red, green and blue pixels,
// without a palette (the pixels are never read).
bytes without_palette(const bytes& png)
{
    return with_chunks(png, [](std::string body) {
        if (body.rfind("PLTE", 0) == 0)
            return std::string();
        if (body.rfind("IHDR", 0) == 0)
            body[4 + 9] = 2;  // colour type: RGB
        return body;
    });
}

// Every second argument that is not a velmo picture: one line on standard
// error, status 1, before the menu or the display (no snapshot).
TEST_F(views_test, a_bad_picture_argument_ends_before_anything_is_shown)
{
    const bytes good = session("1", "q");
    const std::string good_text = text_chunks(good).at("velmo view");
    folder.put("plain.png", "not a picture");
    screen pixels(16, 3);
    std::vector<png_color> colours(256, png_color{1, 2, 3});
    ASSERT_TRUE(write_indexed_png(folder.file("foreign.png"), pixels, 4, colours));
    folder.put("keys.txt", "q");
    folder.put("cut.png", good.substr(0, 60));
    std::string no_style = good_text;
    no_style.erase(no_style.find("style"),
                   no_style.find('\n', no_style.find("style")) + 1 - no_style.find("style"));
    folder.put("no-style.png", with_view_text(good, no_style));
    std::string bad_number = good_text;
    bad_number.replace(bad_number.find("top_x ") + 6, 1, "z");
    folder.put("bad-number.png", with_view_text(good, bad_number));
    std::string style_9 = good_text;
    style_9.replace(style_9.find("style 0"), 7, "style 9");
    folder.put("style-9.png", with_view_text(good, style_9));
    std::filesystem::create_directory(folder.path() / "folder.png");
    // A text chunk that claims 512 MB right after the header, in a file of
    // a few kilobytes: refused for its length, not set aside and read.
    const bytes huge_chunk = std::string("\x20\x00\x00\x00tEXtvelmo view", 18) + '\0';
    folder.put("huge-chunk.png", good.substr(0, 33) + huge_chunk + good.substr(33));

    struct bad_case {
        const char* argument;
        const char* says;
    };
    for (const bad_case& c :
         {bad_case{"missing.png", "No such file"}, bad_case{"MISSING.PNG", "No such file"},
          bad_case{"plain.png", "not a PNG"}, bad_case{"keys.txt", "not a PNG"},
          bad_case{"foreign.png", "no velmo view"}, bad_case{"cut.png", "damaged"},
          bad_case{"no-style.png", "view is damaged"},
          bad_case{"bad-number.png", "view is damaged"}, bad_case{"style-9.png", "view is damaged"},
          bad_case{"folder.png", "not a plain file"}, bad_case{"huge-chunk.png", "too large"}}) {
        for (const char* mode : {"1", "0"}) {  // "0" would show the menu
            SCOPED_TRACE(std::string(mode) + " " + c.argument);
            folder.put("keys", "q");
            std::filesystem::remove(folder.path() / "snap.png");
            const outcome r = run(
                folder, {mode, c.argument},
                {{"VELMO_KEYS", folder.file("keys")}, {"VELMO_SNAPSHOT", folder.file("snap.png")}});
            EXPECT_EQ(r.status, 1);
            EXPECT_EQ(r.out, "");  // no menu
            EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
            EXPECT_EQ(r.err.rfind("velmo: ", 0), 0u) << r.err;
            EXPECT_NE(r.err.find(c.argument), std::string::npos) << r.err;
            EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
            EXPECT_FALSE(folder.has("snap.png")) << "the display was opened";
        }
    }
}

// The view text with the line that begins `name ` replaced by `line` (or
// left out when `line` is empty).
std::string with_line(std::string text, const std::string& name, const std::string& line)
{
    const std::size_t at = text.find(name + " ");
    EXPECT_NE(at, std::string::npos) << name;
    const std::size_t end = text.find('\n', at);
    text.replace(at, end == std::string::npos ? std::string::npos : end - at, line);
    return text;
}

// A view that no key could leave or no poster could draw is refused as
// damaged, by start-up and by --render alike, before anything is drawn or
// written: numbers that are not finite (or whose width or height is not),
// a line given twice, a style outside 0 to 2, text after a number, and a
// picture with two view chunks.
TEST_F(views_test, a_damaged_view_is_refused_by_start_up_and_by_render)
{
    const bytes good = session("1", "q");
    const std::string text = text_chunks(good).at("velmo view");
    const std::string huge = "0x1.fffffffffffffp+1023";
    const std::vector<std::pair<std::string, std::string>> texts = {
        {"nan", with_line(text, "top_x", "top_x nan")},
        {"minus_nan", with_line(text, "bot_y", "bot_y -nan")},
        {"nan_payload", with_line(text, "top_y", "top_y nan(0x123)")},
        {"inf", with_line(text, "bot_x", "bot_x inf")},
        {"minus_infinity", with_line(text, "top_x", "top_x -infinity")},
        {"overflowing", with_line(text, "top_x", "top_x 0x1p+1024")},
        {"infinite_width",
         with_line(with_line(text, "top_x", "top_x -" + huge), "bot_x", "bot_x " + huge)},
        {"infinite_height",
         with_line(with_line(text, "top_y", "top_y -" + huge), "bot_y", "bot_y " + huge)},
        {"name_twice", text + "top_x 0x1p-1 0.5\n"},
        {"style_twice", text + "style 0\n"},
        {"style_3", with_line(text, "style", "style 3")},
        {"style_minus_1", with_line(text, "style", "style -1")},
        {"text_after_top_x", with_line(text, "top_x", "top_x 1.5abc")},
        {"text_after_mode", with_line(text, "mode", "mode 1x")},
        {"text_after_style", with_line(text, "style", "style 0.5")},
    };
    std::vector<std::pair<std::string, bytes>> pictures;
    for (const auto& [name, t] : texts)
        pictures.emplace_back(name + ".png", with_view_text(good, t));
    // The same chunk twice.
    bytes twice = good;
    const std::size_t text_at = twice.find("tEXtvelmo view") - 4;
    std::uint32_t length = 0;
    for (int i = 0; i < 4; ++i)
        length = length << 8 | static_cast<unsigned char>(twice[text_at + std::size_t(i)]);
    twice.insert(text_at, twice.substr(text_at, 12 + length));
    pictures.emplace_back("two_chunks.png", twice);
    for (const auto& [name, png] : pictures)
        folder.put(name, png);
    folder.put("keys", "q");
    std::filesystem::remove(folder.path() / "snap.png");
    const std::set<std::string> before = files();
    for (const auto& [name, png] : pictures) {
        for (const std::vector<std::string>& args :
             {std::vector<std::string>{"1", name},
              std::vector<std::string>{"--render", name, "10x10", "out.png"}}) {
            SCOPED_TRACE(args[0] + " " + name);
            const outcome r = run(
                folder, args,
                {{"VELMO_KEYS", folder.file("keys")}, {"VELMO_SNAPSHOT", folder.file("snap.png")}});
            EXPECT_EQ(r.status, 1);
            EXPECT_EQ(r.out, "");
            EXPECT_EQ(r.err,
                      "velmo: cannot read the picture " + name + ": its velmo view is damaged\n");
            EXPECT_EQ(files(), before);
            std::filesystem::remove(folder.path() / "out.png");
            std::filesystem::remove(folder.path() / "snap.png");
        }
    }
    // A picture whose view lines come in another order, with blank lines,
    // is read.
    std::string reordered = "\n";
    for (const char* line : {"bot_y", "style", "top_x", "mode", "bot_x", "top_y"}) {
        const std::size_t at = text.find(std::string(line) + " ");
        reordered += text.substr(at, text.find('\n', at) + 1 - at) + "\n";
    }
    folder.put("reordered.png", with_view_text(good, reordered));
    {
        const outcome r = run(folder, {"--render", "reordered.png", "10x10", "out.png"});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(view_of(slurp(folder.file("out.png"))).top_x, view_of(good).top_x);
    }
}

// The poster of the mode's size is the full-detail redraw ("P") of the same
// view, outside the box, with the picture's palette and view.
TEST_F(views_test, a_poster_of_the_modes_size_is_the_full_detail_redraw)
{
    for (const char* keys : {"66+eT", "2222e2eTT", "EET"}) {
        SCOPED_TRACE(keys);
        folder.put("picture.png", session("1", std::string(keys) + "q"));
        const bytes redrawn = session("1", "Pq", "picture.png");
        const outcome r = run(folder, {"--render", "picture.png", "640x400", "poster.png"});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");  // no progress bar when standard error is a file
        EXPECT_EQ(r.out, "");
        const picture poster = read_png(folder.file("poster.png"));
        const picture screen_after_p = read_png(folder.file("snap.png"));
        ASSERT_EQ(poster.width, 640);
        ASSERT_EQ(poster.height, 400);
        EXPECT_EQ(poster.plte, read_png(folder.file("picture.png")).plte);
        // The box: the outline of side 10 at (0, 0).
        screen expected = screen_after_p.pixels;
        screen got = poster.pixels;
        for (int y = 0; y < 10; ++y)
            for (int x = 0; x < 10; ++x)
                got[std::size_t(y) * 640 + x] = expected[std::size_t(y) * 640 + x];
        EXPECT_TRUE(same_screen(got, expected, 640));
        EXPECT_EQ(text_chunks(slurp(folder.file("poster.png"))).at("velmo view"),
                  text_chunks(slurp(folder.file("picture.png"))).at("velmo view"));
    }
}

// At any other size the view maps onto the poster as onto a screen of that
// size: every pixel the point evaluator's value for it.
TEST_F(views_test, a_poster_of_any_size_maps_the_view_onto_it)
{
    // The default view, full of detail at every size, and a zoom in another style.
    for (const char* keys : {"q", "66+eTq"}) {
        folder.put("picture.png", session("1", keys));
        const chunk_view v = view_of(slurp(folder.file("picture.png")));
        struct size_case {
            int width, height;
        };
        for (const size_case& c :
             {size_case{2, 2}, size_case{1500, 3}, size_case{3, 70}, size_case{333, 217}}) {
            const std::string size = std::to_string(c.width) + "x" + std::to_string(c.height);
            SCOPED_TRACE(size);
            const outcome r = run(folder, {"--render", "picture.png", size, "poster.png"});
            ASSERT_EQ(r.status, 0) << r.err;
            const picture poster = read_png(folder.file("poster.png"));
            ASSERT_EQ(poster.width, c.width);
            ASSERT_EQ(poster.height, c.height);
            XMAX = static_cast<std::int16_t>(c.width - 1);
            YMAX = static_cast<std::int16_t>(c.height - 1);
            style_type = static_cast<std::int16_t>(v.style);
            screen want(std::size_t(c.width) * c.height);
            reference_rows(want, c.width, {v.top_x, v.top_y, v.bot_x, v.bot_y}, 0, c.width - 1, 0,
                           c.height - 1, 1);
            EXPECT_TRUE(same_screen(poster.pixels, want, c.width));
            // On one thread or a few, the same bytes.
            const bytes all_threads = slurp(folder.file("poster.png"));
            for (const char* threads : {"1", "3"}) {
                ASSERT_EQ(run(folder, {"--render", "picture.png", size, "poster.png"},
                              {{"VELMO_THREADS", threads}})
                              .status,
                          0);
                EXPECT_TRUE(slurp(folder.file("poster.png")) == all_threads)
                    << threads << " threads";
            }
        }
    }
}

// A poster's rows on every path of the evaluator: where the columns, the
// row and the extents fit 16 bits, point()'s values; beyond, the values of
// half the column, row and extents, which the mapping gives exactly (both
// sides of its quotient halved).
TEST(poster_rows, are_the_point_evaluators_values_at_any_width)
{
    std::mt19937 random(65535);
    std::uniform_real_distribution<double> near(-2.0, 1.0);
    const point_path before = current_point_path();
    for (point_path path :
         {point_path::scalar, point_path::generic, point_path::sse2, point_path::avx2}) {
        if (!point_path_available(path))
            continue;
        ASSERT_TRUE(set_point_path(path));
        for (int n = 0; n < 24; ++n) {
            style_type = static_cast<std::int16_t>(n % 3);
            const double top_x = near(random), top_y = near(random) * 0.8;
            const double size = std::ldexp(1.0, -static_cast<int>(random() % 20));
            const double bot_x = top_x + size, bot_y = top_y + size * 0.7;
            SCOPED_TRACE(::testing::Message() << "path " << int(path) << " style " << style_type
                                              << " view " << top_x << " " << top_y << " " << size);
            // Narrow: as on a screen of that size.
            const int x_max = 100 + static_cast<int>(random() % 32000);
            const int y_max = 1 + static_cast<int>(random() % 32000);
            const int row = static_cast<int>(random() % static_cast<unsigned>(y_max + 1));
            const int first = static_cast<int>(random() % 400);
            std::vector<std::int16_t> got(1500);
            point_poster_row(first, static_cast<int>(got.size()), row, x_max, y_max, top_x, top_y,
                             bot_x, bot_y, got.data());
            XMAX = static_cast<std::int16_t>(x_max);
            YMAX = static_cast<std::int16_t>(y_max);
            for (std::size_t i = 0; i < got.size(); ++i) {
                const auto col = static_cast<std::int16_t>(first + static_cast<int>(i));
                ASSERT_EQ(got[i],
                          point(col, static_cast<std::int16_t>(row), top_x, top_y, bot_x, bot_y))
                    << "column " << col;
            }
            // Wide: even extents, even columns and rows, against the halves.
            const int wide_x = 2 * (16384 + static_cast<int>(random() % 16383));
            const int wide_y = 2 * (16384 + static_cast<int>(random() % 16383));
            const int wide_row =
                2 * static_cast<int>(random() % static_cast<unsigned>(wide_y / 2 + 1));
            const int wide_first = 2 * static_cast<int>(random() % 16000);
            point_poster_row(wide_first, static_cast<int>(got.size()), wide_row, wide_x, wide_y,
                             top_x, top_y, bot_x, bot_y, got.data());
            XMAX = static_cast<std::int16_t>(wide_x / 2);
            YMAX = static_cast<std::int16_t>(wide_y / 2);
            for (std::size_t i = 0; i < got.size(); i += 2) {
                const auto half = static_cast<std::int16_t>((wide_first + static_cast<int>(i)) / 2);
                ASSERT_EQ(got[i], point(half, static_cast<std::int16_t>(wide_row / 2), top_x, top_y,
                                        bot_x, bot_y))
                    << "column " << wide_first + static_cast<int>(i) << " of " << wide_x;
            }
        }
    }
    ASSERT_TRUE(set_point_path(before));
}

// A poster wider than any 16-bit column: its even columns on its even rows
// are the pixels of the poster of half its extents.
TEST_F(views_test, a_poster_wider_than_16_bits_maps_the_view_onto_it)
{
    folder.put("picture.png", session("1", "q"));
    ASSERT_EQ(run(folder, {"--render", "picture.png", "65535x3", "wide.png"}).status, 0);
    ASSERT_EQ(run(folder, {"--render", "picture.png", "32768x2", "half.png"}).status, 0);
    const picture wide = read_png(folder.file("wide.png"));
    const picture half = read_png(folder.file("half.png"));
    ASSERT_EQ(wide.width, 65535);
    ASSERT_EQ(half.width, 32768);
    std::size_t differ = 0;
    for (int r = 0; r < 3; r += 2)
        for (int c = 0; c < 65535; c += 2)
            differ += wide.pixels[std::size_t(r) * 65535 + std::size_t(c)] !=
                      half.pixels[std::size_t(r / 2) * 32768 + std::size_t(c / 2)];
    EXPECT_EQ(differ, 0u);
}

// Every bad argument and a full disk: one line on standard error, status 1,
// and no file left behind, neither the poster nor a part of it.
TEST_F(views_test, a_poster_that_cannot_be_made_leaves_nothing_behind)
{
    folder.put("picture.png", session("1", "q"));
    folder.put("rgb.png", without_palette(slurp(folder.file("picture.png"))));
    folder.put("keys.txt", "q");
    std::filesystem::remove(folder.path() / "keys");
    std::filesystem::remove(folder.path() / "snap.png");
    const std::set<std::string> before = files();
    struct poster_case {
        std::vector<std::string> args;
        long file_limit;
        const char* says;
    };
    const std::vector<poster_case> table = {
        {{"--render"}, 0, "usage: velmo --render PICTURE.png WIDTHxHEIGHT OUT.png"},
        {{"--render", "picture.png", "64x64"}, 0, "usage"},
        {{"--render", "picture.png", "64x64", "out.png", "more"}, 0, "usage"},
        {{"--render", "picture.png", "64", "out.png"}, 0, "WIDTHxHEIGHT"},
        {{"--render", "picture.png", "64x", "out.png"}, 0, "WIDTHxHEIGHT"},
        {{"--render", "picture.png", "x64", "out.png"}, 0, "WIDTHxHEIGHT"},
        {{"--render", "picture.png", "64x64x", "out.png"}, 0, "WIDTHxHEIGHT"},
        {{"--render", "picture.png", "-64x64", "out.png"}, 0, "WIDTHxHEIGHT"},
        {{"--render", "picture.png", " 64x64", "out.png"}, 0, "WIDTHxHEIGHT"},
        {{"--render", "picture.png", "1x64", "out.png"}, 0, "2 to 65535"},
        {{"--render", "picture.png", "0x0", "out.png"}, 0, "2 to 65535"},
        {{"--render", "picture.png", "65536x2", "out.png"}, 0, "2 to 65535"},
        {{"--render", "picture.png", "2x99999999999999999999", "out.png"}, 0, "2 to 65535"},
        // 2^64 + 10: a size read into 64 bits without a guard would wrap to 10.
        {{"--render", "picture.png", "18446744073709551626x10", "out.png"}, 0, "2 to 65535"},
        {{"--render", "picture.png", "10x18446744073709551626", "out.png"}, 0, "2 to 65535"},
        {{"--render", "picture.png", "4294967306x10", "out.png"}, 0, "2 to 65535"},
        {{"--render", "missing.png", "64x64", "out.png"}, 0, "No such file"},
        {{"--render", "keys.txt", "64x64", "out.png"}, 0, "not a PNG"},
        {{"--render", "rgb.png", "64x64", "out.png"}, 0, "no palette"},
        {{"--render", "picture.png", "64x64", "no/such/folder/out.png"}, 0, "No such file"},
        {{"--render", "picture.png", "2000x2000", "out.png"}, 50000, "File too large"},
        {{"--render", "picture.png", "64x64", "out.png"}, -1, "VELMO_THREADS"},
    };
    for (const poster_case& c : table) {
        std::string trace;
        for (const auto& a : c.args)
            trace += a + " ";
        SCOPED_TRACE(trace);
        std::map<std::string, std::string> env;
        if (c.file_limit < 0)
            env["VELMO_THREADS"] = "many";
        const outcome r = run(folder, c.args, env, c.file_limit > 0 ? c.file_limit : 0);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        EXPECT_EQ(r.err.rfind("velmo: ", 0), 0u) << r.err;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        EXPECT_EQ(files(), before);
    }
    // Start-up needs the view only: the picture without a palette opens.
    folder.put("keys", "q");
    const outcome opened = run(folder, {"1", "rgb.png"}, {{"VELMO_KEYS", folder.file("keys")}});
    EXPECT_EQ(opened.status, 0) << opened.err;
    EXPECT_EQ(opened.err, "");
    // An existing poster is replaced only by a finished one.
    folder.put("out.png", "old");
    EXPECT_EQ(run(folder, {"--render", "picture.png", "2000x2000", "out.png"}, {}, 50000).status,
              1);
    EXPECT_EQ(slurp(folder.file("out.png")), "old");
    EXPECT_EQ(run(folder, {"--render", "picture.png", "64x48", "out.png"}).status, 0);
    EXPECT_EQ(read_png(folder.file("out.png")).width, 64);
}

// Standard error a terminal: a bar on one line, redrawn in place from 0 %
// to 100 % and ended by a line break, and the same poster as without it.
TEST_F(views_test, a_poster_shows_its_progress_on_a_terminal)
{
    folder.put("picture.png", session("1", "q"));
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(grantpt(master), 0);
    ASSERT_EQ(unlockpt(master), 0);
    // The terminal's side is open before the fork, so nothing is read
    // before velmo has it, and the reading ends when velmo closes it.
    const int terminal = open(ptsname(master), O_RDWR | O_NOCTTY);
    ASSERT_GE(terminal, 0);
    const std::string dir = folder.path().string();
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (dup2(terminal, 2) < 0 || chdir(dir.c_str()) != 0)
            _exit(125);
        execl(VELMO_BIN, VELMO_BIN, "--render", "picture.png", "300x200", "bar.png",
              static_cast<char*>(nullptr));
        _exit(127);
    }
    close(terminal);
    std::string seen;
    char chunk[4096];
    ssize_t n = 0;
    while ((n = read(master, chunk, sizeof chunk)) > 0)
        seen.append(chunk, std::size_t(n));
    close(master);
    int wait_status = 0;
    ASSERT_EQ(waitpid(child, &wait_status, 0), child);
    ASSERT_TRUE(WIFEXITED(wait_status));
    EXPECT_EQ(WEXITSTATUS(wait_status), 0) << seen;

    // The terminal turns the closing line break into "\r\n".
    ASSERT_GE(seen.size(), 2u);
    EXPECT_EQ(seen.substr(seen.size() - 2), "\r\n") << seen;
    std::istringstream bars(seen.substr(0, seen.size() - 2));
    std::string bar;
    int last = -1;
    int count = 0;
    while (std::getline(bars, bar, '\r')) {
        if (bar.empty())
            continue;
        SCOPED_TRACE(bar);
        ASSERT_EQ(bar.rfind("velmo: rendering [", 0), 0u);
        ASSERT_EQ(bar.size(), std::string("velmo: rendering [] 100%").size() + 40);
        const int percent = std::atoi(bar.c_str() + bar.size() - 4);
        EXPECT_GT(percent, last);
        EXPECT_EQ(std::count(bar.begin(), bar.end(), '#'), percent * 40 / 100);
        last = percent;
        ++count;
    }
    EXPECT_EQ(last, 100);
    EXPECT_GE(count, 2);
    EXPECT_EQ(run(folder, {"--render", "picture.png", "300x200", "plain.png"}).status, 0);
    EXPECT_EQ(slurp(folder.file("bar.png")), slurp(folder.file("plain.png")));
}

// A poster stopped by Ctrl-C or a termination while it is written: one
// line, status 1, and the unfinished file is gone; a second signal on top
// of the first changes nothing of that. (Two signals of one kind pending
// at once are one; two kinds sent while the poster is stopped both come.)
TEST_F(views_test, an_interrupted_poster_leaves_nothing_behind)
{
    folder.put("picture.png", session("1", "q"));
    std::filesystem::remove(folder.path() / "keys");
    std::filesystem::remove(folder.path() / "snap.png");
    const std::set<std::string> before = files();
    for (const std::vector<int>& numbers :
         std::vector<std::vector<int>>{{SIGTERM}, {SIGINT}, {SIGINT, SIGTERM}, {SIGHUP, SIGINT}}) {
        SCOPED_TRACE(testing::PrintToString(numbers));
        const std::string err_path = folder.file(".err");
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            const int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            if (err < 0 || dup2(err, 2) < 0 || chdir(folder.path().c_str()) != 0)
                _exit(125);
            signal(SIGINT, SIG_DFL);
            // A large poster: long enough to be caught while it is written.
            execl(VELMO_BIN, VELMO_BIN, "--render", "picture.png", "32768x32768", "out.png",
                  static_cast<char*>(nullptr));
            _exit(127);
        }
        // Once the unfinished file is there, the poster is being written.
        bool writing = false;
        for (int i = 0; i < 2000 && !writing; ++i) {
            for (const auto& entry : std::filesystem::directory_iterator(folder.path()))
                writing = writing || entry.path().filename().string().rfind(".velmo-", 0) == 0;
            if (!writing)
                usleep(5000);
        }
        EXPECT_TRUE(writing);
        kill(child, SIGSTOP);
        for (int number : numbers)
            kill(child, number);
        kill(child, SIGCONT);
        int wait_status = 0;
        ASSERT_EQ(waitpid(child, &wait_status, 0), child);
        ASSERT_TRUE(WIFEXITED(wait_status)) << "ended by signal " << WTERMSIG(wait_status);
        EXPECT_EQ(WEXITSTATUS(wait_status), 1);
        const bytes err = slurp(err_path);
        std::filesystem::remove(err_path);
        EXPECT_EQ(err, "velmo: the poster out.png was interrupted; nothing is written\n");
        EXPECT_EQ(files(), before);
    }
}

// A poster killed with SIGKILL cannot remove its unfinished file: the next
// picture written in that folder removes it, and every other temporary of a
// process that no longer runs, and keeps those of running processes and
// files that only look like temporaries.
TEST_F(views_test, a_killed_posters_unfinished_file_goes_with_the_next_picture)
{
    folder.put("picture.png", session("1", "q"));
    std::filesystem::remove(folder.path() / "keys");
    std::filesystem::remove(folder.path() / "snap.png");
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const int null = open("/dev/null", O_WRONLY);
        if (null < 0 || dup2(null, 2) < 0 || chdir(folder.path().c_str()) != 0)
            _exit(125);
        execl(VELMO_BIN, VELMO_BIN, "--render", "picture.png", "32768x32768", "out.png",
              static_cast<char*>(nullptr));
        _exit(127);
    }
    const std::string unfinished = ".velmo-" + std::to_string(child) + ".tmp";
    bool writing = false;
    for (int i = 0; i < 2000 && !writing; ++i) {
        writing = folder.has(unfinished);
        if (!writing)
            usleep(5000);
    }
    EXPECT_TRUE(writing);
    kill(child, SIGKILL);
    int wait_status = 0;
    ASSERT_EQ(waitpid(child, &wait_status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(wait_status));
    ASSERT_TRUE(folder.has(unfinished));
    // Another dead process's temporary under a second name, a running
    // process's (this test's own), and names that are not temporaries.
    const pid_t gone = fork();
    ASSERT_GE(gone, 0);
    if (gone == 0)
        _exit(0);
    ASSERT_EQ(waitpid(gone, &wait_status, 0), gone);
    const std::string dead = ".velmo-" + std::to_string(gone) + "-2.tmp";
    const std::string running = ".velmo-" + std::to_string(getpid()) + ".tmp";
    for (const std::string& name :
         {dead, running, std::string(".velmo-x.tmp"), std::string(".velmo-0.tmp"),
          ".velmo-" + std::to_string(gone) + ".png", "velmo-" + std::to_string(gone) + ".tmp"})
        folder.put(name, "left");
    std::set<std::string> expected = files();
    expected.erase(unfinished);
    expected.erase(dead);
    expected.insert("small.png");
    const outcome r = run(folder, {"--render", "picture.png", "10x10", "small.png"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(files(), expected);
}

}  // namespace
