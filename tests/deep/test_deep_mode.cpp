// Deep mode run as a user runs velmo: key scripts on the headless screen
// from pictures built byte by byte, the snapshot's view read back from its
// chunk and its pixels checked against a brute-force orbit in MPFR at that
// view; views doubles resolve drawn as without deep mode; pictures and
// posters of deep views.
#include <gtest/gtest.h>
#include <mpfr.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "deep_text.h"
#include "explorer_support.h"
#include "view_link.h"
#include "view_text.h"

namespace {

using namespace explorer_support;

constexpr int x_max = 639;
constexpr int y_max = 399;

// --- Pictures built byte by byte --------------------------------------------

void put32(bytes& out, std::uint32_t v)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<char>((v >> shift) & 0xff));
}

std::uint32_t crc32(const bytes& data)
{
    std::uint32_t c = 0xffffffffu;
    for (unsigned char b : data) {
        c ^= b;
        for (int k = 0; k < 8; ++k)
            c = (c >> 1) ^ (0xedb88320u & (0u - (c & 1u)));
    }
    return ~c;
}

void put_chunk(bytes& out, const std::string& type, const bytes& body)
{
    put32(out, static_cast<std::uint32_t>(body.size()));
    const bytes typed = type + body;
    out += typed;
    put32(out, crc32(typed));
}

// A 2x2 indexed picture with a grey palette and the view chunk `view`.
bytes picture_with_view(const std::string& view)
{
    bytes png = "\x89PNG\r\n\x1a\n";
    bytes header;
    put32(header, 2);
    put32(header, 2);
    header += std::string("\x08\x03\x00\x00\x00", 5);
    put_chunk(png, "IHDR", header);
    bytes palette;
    for (int i = 0; i < 256; ++i)
        palette += std::string(3, static_cast<char>(i));
    put_chunk(png, "PLTE", palette);
    put_chunk(png, "tEXt", std::string("velmo view") + '\0' + view);
    // Two rows of a filter byte and two pixels, in one stored deflate block.
    const bytes raw(6, '\0');
    bytes z = "\x78\x01";
    z += std::string("\x01\x06\x00\xf9\xff", 5) + raw;
    put32(z, (6u << 16) | 1u);  // adler32 of six zeros
    put_chunk(png, "IDAT", z);
    put_chunk(png, "IEND", "");
    return png;
}

std::string corners_text(double top_x, double top_y, double bot_x, double bot_y)
{
    char text[512];
    std::snprintf(text, sizeof text,
                  "mode 1\nstyle 0\ntop_x %a 0\ntop_y %a 0\nbot_x %a 0\nbot_y %a 0\n", top_x, top_y,
                  bot_x, bot_y);
    return text;
}

std::string deep_text(const std::string& cx, const std::string& cy, const std::string& w,
                      const std::string& h, int limit = 256)
{
    return "mode 1\nstyle 0\niterations " + std::to_string(limit) + "\ncentre_x " + cx +
           "\ncentre_y " + cy + "\nwidth " + w + "\nheight " + h + "\n";
}

std::string chunk_of(const bytes& png)
{
    std::size_t at = 8;
    while (at + 12 <= png.size()) {
        std::uint32_t length = 0;
        for (int i = 0; i < 4; ++i)
            length = length << 8 | static_cast<unsigned char>(png[at + std::size_t(i)]);
        if (png.substr(at + 4, 4) == "tEXt") {
            const std::string body = png.substr(at + 8, length);
            if (body.rfind("velmo view", 0) == 0)
                return body.substr(body.find('\0') + 1);
        }
        at += 12 + length;
    }
    return "";
}

std::map<std::string, std::string> chunk_lines(const std::string& chunk)
{
    std::map<std::string, std::string> lines;
    std::istringstream in(chunk);
    std::string line;
    while (std::getline(in, line))
        lines[line.substr(0, line.find(' '))] = line.substr(line.find(' ') + 1);
    return lines;
}

// --- The view in MPFR, and the brute force ------------------------------------

constexpr mpfr_prec_t ample = 4000;

struct exact_view {
    mpfr_t cx, cy, w, h;
    exact_view()
    {
        for (mpfr_ptr p : {cx, cy, w, h})
            mpfr_init2(p, ample);
    }
    ~exact_view()
    {
        for (mpfr_ptr p : {cx, cy, w, h})
            mpfr_clear(p);
    }
    exact_view(const exact_view&) = delete;
    exact_view& operator=(const exact_view&) = delete;
};

void read_number(mpfr_t x, const std::string& text)
{
    const std::string word = text.substr(0, text.find(' '));
    char* end = nullptr;
    mpfr_strtofr(x, word.c_str(), &end, 0, MPFR_RNDN);
    EXPECT_EQ(*end, '\0') << text;
}

// The deep view a chunk claims; false when the chunk holds corners.
bool view_of_chunk(const std::string& chunk, exact_view& v)
{
    auto lines = chunk_lines(chunk);
    if (lines.count("centre_x") == 0)
        return false;
    read_number(v.cx, lines["centre_x"]);
    read_number(v.cy, lines["centre_y"]);
    read_number(v.w, lines["width"]);
    read_number(v.h, lines["height"]);
    // The decimal beside the hexadecimal width is the same number.
    mpfr_t d;
    mpfr_init2(d, 53);
    read_number(d, lines["width"].substr(lines["width"].find(' ') + 1));
    mpfr_t w53;
    mpfr_init2(w53, 53);
    mpfr_set(w53, v.w, MPFR_RNDN);
    EXPECT_EQ(mpfr_cmp(d, w53), 0) << lines["width"];
    mpfr_clear(d);
    mpfr_clear(w53);
    return true;
}

// The escape count's colour at `limit` of pixel (col, row), every step of
// the orbit at `bits`, from c = centre + (w (col / x_max - 1/2),
// h (1/2 - row / y_max)) exactly.
int brute_colour(const exact_view& v, int col, int row, mpfr_prec_t bits, int limit)
{
    mpfr_t cx, cy, zx, zy, xx, yy, t;
    for (mpfr_ptr p : {cx, cy})
        mpfr_init2(p, ample);
    for (mpfr_ptr p : {zx, zy, xx, yy, t})
        mpfr_init2(p, bits);
    mpfr_set_si(cx, 2 * col - x_max, MPFR_RNDN);
    mpfr_mul(cx, cx, v.w, MPFR_RNDN);
    mpfr_div_si(cx, cx, 2 * x_max, MPFR_RNDN);
    mpfr_add(cx, cx, v.cx, MPFR_RNDN);
    mpfr_set_si(cy, y_max - 2 * row, MPFR_RNDN);
    mpfr_mul(cy, cy, v.h, MPFR_RNDN);
    mpfr_div_si(cy, cy, 2 * y_max, MPFR_RNDN);
    mpfr_add(cy, cy, v.cy, MPFR_RNDN);
    mpfr_set_zero(zx, 1);
    mpfr_set_zero(zy, 1);
    int passed = 0;
    while (passed < limit) {
        mpfr_sqr(xx, zx, MPFR_RNDN);
        mpfr_sqr(yy, zy, MPFR_RNDN);
        mpfr_add(t, xx, yy, MPFR_RNDN);
        if (mpfr_cmp_ui(t, 4) >= 0)
            break;
        ++passed;
        mpfr_mul(t, zx, zy, MPFR_RNDN);
        mpfr_mul_2ui(t, t, 1, MPFR_RNDN);
        mpfr_add(zy, t, cy, MPFR_RNDN);
        mpfr_sub(t, xx, yy, MPFR_RNDN);
        mpfr_add(zx, t, cx, MPFR_RNDN);
    }
    for (mpfr_ptr p : {cx, cy, zx, zy, xx, yy, t})
        mpfr_clear(p);
    if (passed >= limit)
        return 0;
    return passed <= 255 ? passed : 1 + (passed - 1) % 255;
}

// The share of `samples` random pixels (away from the box at the top left)
// whose colour on the screen is the brute force's at the chunk's view.
double agreement(const bytes& png, const std::string& path, int samples)
{
    exact_view v;
    const std::string chunk = chunk_of(png);
    // No limit line: the default limit.
    const auto lines = chunk_lines(chunk);
    const int limit = lines.count("iterations") != 0 ? std::stoi(lines.at("iterations")) : 256;
    if (!view_of_chunk(chunk, v)) {
        ADD_FAILURE() << "no deep view in the chunk";
        return 0.0;
    }
    // Bits down to 2^-100 of the pixel spacing below the centre's magnitude.
    const long bits = 100 + std::max<long>(1, mpfr_get_exp(v.cy)) - mpfr_get_exp(v.w) + 10;
    const picture shown = read_png(path);
    std::mt19937 random(7);
    int equal = 0;
    std::set<int> colours;
    for (int i = 0; i < samples; ++i) {
        int col = 0;
        int row = 0;
        do {
            col = static_cast<int>(random() % (x_max + 1));
            row = static_cast<int>(random() % (y_max + 1));
        } while ((col <= 11 && row <= 11) || row == y_max);
        const int want = brute_colour(v, col, row, bits, limit);
        equal += shown.pixels[std::size_t(row) * (x_max + 1) + std::size_t(col)] == want ? 1 : 0;
        colours.insert(want);
    }
    // A flat picture would prove little.
    EXPECT_GE(colours.size(), 8u) << chunk;
    return static_cast<double>(equal) / samples;
}

// --- Running velmo -------------------------------------------------------------

class deep_mode_test : public ::testing::Test {
protected:
    scratch folder;
    void SetUp() override
    {
        std::ifstream in(VELMO_PALETTE, std::ios::binary);
        folder.put("velmo.rgb", bytes(std::istreambuf_iterator<char>(in), {}));
    }
    // velmo with args and keys, ending on the snapshot's bytes.
    bytes session(const std::vector<std::string>& args, const std::string& keys)
    {
        return snapshot_after(folder, args, keys);
    }
};

std::string repeat(char key, int times)
{
    return std::string(static_cast<std::size_t>(times), key);
}

TEST_F(deep_mode_test, views_doubles_resolve_are_drawn_exactly_as_without_it)
{
    // From the opening view and from a view just above the threshold near
    // i (pixel spacing 2^-39.7 of the centre): start-up, the redraws, zooms,
    // the styles and the relief.
    folder.put("near.png",
               picture_with_view(corners_text(-3.8e-10, 1.0 - 2.4e-10, 3.8e-10, 1.0 + 2.4e-10)));
    const std::string zooms = repeat('6', 40) + repeat('2', 30) + "++++e" + repeat('6', 60) +
                              repeat('+', 30) + "e" + repeat('2', 50) + "e";
    const struct {
        const char* picture;
        std::string keys;
    } cases[] = {
        {"", "q"},          {"", "Pq"},          {"", "Fq"},         {"", zooms + "q"},
        {"", zooms + "Tq"}, {"", zooms + "TTq"}, {"", zooms + "3q"}, {"", zooms + "EEq"},
        {"near.png", "q"},  {"near.png", "PTq"}, {"near.png", "3q"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.picture) + " " + c.keys);
        std::vector<std::string> plain{"1"};
        if (*c.picture != '\0')
            plain.push_back(c.picture);
        std::vector<std::string> deep = plain;
        deep.insert(deep.begin(), "--deep");
        const bytes want = session(plain, c.keys);
        EXPECT_EQ(session(deep, c.keys), want);
        EXPECT_NE(chunk_of(want).find("top_x"), std::string::npos);
    }
}

// The box's column (or row) offset of a point at `where` in a view of
// `size` about `centre` on `last` + 1 pixels.
double pixel_of(const mpfr_t where, const mpfr_t centre, const mpfr_t size, int last, bool down)
{
    mpfr_t t;
    mpfr_init2(t, ample);
    mpfr_sub(t, where, centre, MPFR_RNDN);
    mpfr_div(t, t, size, MPFR_RNDN);
    const double f = mpfr_get_d(t, MPFR_RNDN);
    mpfr_clear(t);
    return (down ? 0.5 - f : f + 0.5) * last;
}

TEST_F(deep_mode_test, eight_zooms_from_1e_12_land_where_the_boxes_said_and_draw_that_view)
{
    // The view at width 1e-12 near i, as corners: with --deep it is held
    // as a deep view from the start. Each zoom puts a box of a growing side
    // over i (a point of the boundary, where a limit of 256 shows detail at
    // every depth), computed here on the exact view.
    const double top_x = -4.1e-13, bot_x = 5.9e-13, top_y = 1.0 - 3e-13, bot_y = 1.0 + 3.25e-13;
    folder.put("start.png", picture_with_view(corners_text(top_x, top_y, bot_x, bot_y)));
    exact_view v;
    mpfr_set_d(v.cx, top_x, MPFR_RNDN);
    mpfr_add_d(v.cx, v.cx, bot_x, MPFR_RNDN);
    mpfr_div_2ui(v.cx, v.cx, 1, MPFR_RNDN);
    mpfr_set_d(v.cy, top_y, MPFR_RNDN);
    mpfr_add_d(v.cy, v.cy, bot_y, MPFR_RNDN);
    mpfr_div_2ui(v.cy, v.cy, 1, MPFR_RNDN);
    mpfr_set_d(v.w, bot_x, MPFR_RNDN);
    mpfr_sub_d(v.w, v.w, top_x, MPFR_RNDN);
    mpfr_set_d(v.h, bot_y, MPFR_RNDN);
    mpfr_sub_d(v.h, v.h, top_y, MPFR_RNDN);
    // The width and height are doubles, rounded at every operation.
    mpfr_prec_round(v.w, 53, MPFR_RNDN);
    mpfr_prec_round(v.h, 53, MPFR_RNDN);
    mpfr_t ix, iy;
    mpfr_init2(ix, ample);
    mpfr_init2(iy, ample);
    mpfr_set_ui(ix, 0, MPFR_RNDN);
    mpfr_set_ui(iy, 1, MPFR_RNDN);
    std::string keys;
    for (int zoom = 0; zoom < 8; ++zoom) {
        const int scale = 10 + 2 * (zoom % 4);
        const double px = pixel_of(ix, v.cx, v.w, x_max, false);
        const double py = pixel_of(iy, v.cy, v.h, y_max, true);
        const int right = std::clamp(static_cast<int>((px - scale / 2.0) / 5.0 + 0.5), 0, 100);
        const int down = std::clamp(static_cast<int>((py - scale / 2.0) / 5.0 + 0.5), 0, 70);
        keys += repeat('+', (scale - 10) / 2) + repeat('6', right) + repeat('2', down) + "e";
        const int b_x = 5 * right;
        const int b_y = 5 * down;
        // The box's centre becomes the centre, exactly; the width scale /
        // x_max of the old, the height scale / y_max, each rounded.
        mpfr_t t;
        mpfr_init2(t, ample);
        mpfr_mul_si(t, v.w, 2 * b_x + scale - x_max, MPFR_RNDN);
        mpfr_div_si(t, t, 2 * x_max, MPFR_RNDN);
        mpfr_add(v.cx, v.cx, t, MPFR_RNDN);
        mpfr_mul_si(t, v.h, y_max - 2 * b_y - scale, MPFR_RNDN);
        mpfr_div_si(t, t, 2 * y_max, MPFR_RNDN);
        mpfr_add(v.cy, v.cy, t, MPFR_RNDN);
        mpfr_mul_si(v.w, v.w, scale, MPFR_RNDN);
        mpfr_div_si(v.w, v.w, x_max, MPFR_RNDN);
        mpfr_mul_si(v.h, v.h, scale, MPFR_RNDN);
        mpfr_div_si(v.h, v.h, y_max, MPFR_RNDN);
        mpfr_clear(t);
    }
    const bytes png = session({"--deep", "1", "start.png"}, keys + "q");
    exact_view got;
    ASSERT_TRUE(view_of_chunk(chunk_of(png), got)) << chunk_of(png);
    EXPECT_LT(mpfr_get_d(v.w, MPFR_RNDN), 1e-25);
    // The centre within a millionth of a pixel, the sides within 1e-14 of
    // themselves.
    mpfr_t t;
    mpfr_init2(t, ample);
    const struct {
        mpfr_ptr got, want, unit;
    } checks[] = {{got.cx, v.cx, v.w}, {got.cy, v.cy, v.h}, {got.w, v.w, v.w}, {got.h, v.h, v.h}};
    for (const auto& c : checks) {
        mpfr_sub(t, c.got, c.want, MPFR_RNDN);
        mpfr_div(t, t, c.unit, MPFR_RNDN);
        EXPECT_LT(std::fabs(mpfr_get_d(t, MPFR_RNDN)), c.unit == c.want ? 1e-14 : 1e-9);
    }
    mpfr_clear(t);
    mpfr_clear(ix);
    mpfr_clear(iy);
    folder.put("snap-copy.png", png);
    EXPECT_GE(agreement(png, folder.file("snap-copy.png"), 600), 0.995);

    // The picture opens as it was taken; its poster (every pixel evaluated,
    // where the screen's box renderer fills uniform blocks) is the brute
    // force's picture of the same view.
    EXPECT_EQ(session({"1", "snap-copy.png"}, "q"), png);
    const outcome r = run_velmo(folder, {"--render", "snap-copy.png", "640x400", "poster.png"}, {});
    ASSERT_EQ(r.status, 0) << r.err;
    std::ifstream in(folder.file("poster.png"), std::ios::binary);
    const bytes poster(std::istreambuf_iterator<char>(in), {});
    EXPECT_EQ(chunk_of(poster), chunk_of(png));
    EXPECT_GE(agreement(poster, folder.file("poster.png"), 600), 0.995);
}

TEST_F(deep_mode_test, deep_pictures_down_to_1e_290_draw_the_brute_force_view_and_zoom_on)
{
    // The centre k widths right of i, so that i is at column (1/2 - k) x_max.
    const struct {
        const char* cx;
        const char* w;
        double k;
    } depths[] = {{"1.3e-21", "1e-20", 0.13},
                  {"-2.1e-51", "1e-50", -0.21},
                  {"3.7e-101", "1e-100", 0.37},
                  {"1.9e-201", "1e-200", 0.19},
                  {"-2.3e-291", "1e-290", -0.23}};
    for (const auto& d : depths) {
        SCOPED_TRACE(d.w);
        // Near i the orbit leaves after about 2.7 log10(1 / distance) steps.
        folder.put("deep.png", picture_with_view(deep_text(d.cx, "1", d.w, d.w, 4096)));
        // As drawn, and after one zoom on a box of side 16 over i.
        const int right = static_cast<int>(((0.5 - d.k) * x_max - 8.0) / 5.0 + 0.5);
        for (const std::string& keys :
             {std::string("q"), "+++" + repeat('6', right) + repeat('2', 38) + "eq"}) {
            const bytes png = session({"1", "deep.png"}, keys);
            ASSERT_NE(chunk_of(png).find("centre_x"), std::string::npos) << chunk_of(png);
            folder.put("shown.png", png);
            EXPECT_GE(agreement(png, folder.file("shown.png"), 300), 0.995) << chunk_of(png);
        }
    }
}

TEST_F(deep_mode_test, the_seahorse_valley_at_1e_25_with_20000_iterations_from_the_options)
{
    // --deep before --iterations, which overrides the picture's limit.
    folder.put("sea.png", picture_with_view(deep_text("-0.743643887037158704752191506114774",
                                                      "0.131825904205311970493132056385139",
                                                      "1e-25", "6.25e-26")));
    // P: every pixel evaluated (the box renderer would fill blocks whose
    // edges agree, in a view that noisy not always as every pixel would be).
    const bytes png = session({"--deep", "--iterations", "20000", "1", "sea.png"}, "Pq");
    EXPECT_EQ(chunk_lines(chunk_of(png))["iterations"], "20000");
    folder.put("shown.png", png);
    // 1000 pixels: 5 of them (a few iterations apart) are not the brute
    // force's here, the most the bound allows.
    EXPECT_GE(agreement(png, folder.file("shown.png"), 1000), 0.995);
}

TEST_F(deep_mode_test, a_new_limit_on_a_deep_view_makes_a_new_reference)
{
    // I and i on a view 1e-100 wide, where most orbits take 250 to 300
    // steps: each picture at its own limit, not at the one the view was
    // first drawn at.
    folder.put("deep.png",
               picture_with_view(deep_text("3.7e-101", "1", "1e-100", "6.25e-101", 256)));
    const struct {
        const char* keys;
        const char* limit;
    } cases[] = {{"Iq", "512"}, {"IIiq", "512"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.keys);
        const bytes png = session({"1", "deep.png"}, c.keys);
        EXPECT_EQ(chunk_lines(chunk_of(png))["iterations"], c.limit);
        folder.put("shown.png", png);
        EXPECT_GE(agreement(png, folder.file("shown.png"), 300), 0.995);
    }
}

TEST_F(deep_mode_test, at_a_place_finer_than_doubles_with_every_digit_given)
{
    // The title's form of IM too; 3e-21 is 1e-7 of a double's step at 1.
    const bytes png = session({"--deep", "--at", "0.000000000000000000003", "+", "1i", "1e-20",
                               "--iterations", "1024", "1"},
                              "q");
    exact_view v;
    ASSERT_TRUE(view_of_chunk(chunk_of(png), v)) << chunk_of(png);
    mpfr_t want;
    mpfr_init2(want, ample);
    mpfr_set_str(want, "3e-21", 10, MPFR_RNDN);
    mpfr_sub(want, want, v.cx, MPFR_RNDN);
    EXPECT_LT(std::fabs(mpfr_get_d(want, MPFR_RNDN)), 1e-40);
    EXPECT_EQ(mpfr_cmp_ui(v.cy, 1), 0);
    EXPECT_EQ(mpfr_get_d(v.w, MPFR_RNDN), 1e-20);
    EXPECT_EQ(mpfr_get_d(v.h, MPFR_RNDN), (1e-20 * 399) / 639);
    mpfr_clear(want);
    folder.put("shown.png", png);
    EXPECT_GE(agreement(png, folder.file("shown.png"), 300), 0.995);
}

TEST_F(deep_mode_test, at_with_more_digits_than_a_double_keeps_every_one)
{
    // Centres of 40 to 60 significant digits, widths far below a double's
    // step at them; IM apart from its sign as the title writes it, or whole.
    const struct {
        std::vector<std::string> place;
        const char* re;
        const char* im;
        double last_digit;
        bool drawn;  // near i, where the limit of 256 shows detail at every depth
    } cases[] = {
        {{"0.00000000000000000000000000000000000001234567890123456789012345678", "+",
          "1.00000000000000000000000000000000000000987654321098765432109876543i", "1e-36"},
         "0.00000000000000000000000000000000000001234567890123456789012345678",
         "1.00000000000000000000000000000000000000987654321098765432109876543",
         1e-65,
         true},
        {{"-0.7436438870371587047521915061141209874", "0.1318259042053119704931320563849271238",
          "7e-33"},
         "-0.7436438870371587047521915061141209874",
         "0.1318259042053119704931320563849271238",
         1e-40,
         false},
        {{"-1.76877878871789012345678901234567890123456789", "-",
          "0.00173890838901234567890123456789012345678901i", "2.5e-40"},
         "-1.76877878871789012345678901234567890123456789",
         "-0.00173890838901234567890123456789012345678901",
         1e-44,
         false},
        {{"0.2500000000000000000000000000000000000000000000000000000000001", "+",
          "0.0000000000000000000000000000000000000000000000000000000000003i", "1e-55"},
         "0.2500000000000000000000000000000000000000000000000000000000001",
         "0.0000000000000000000000000000000000000000000000000000000000003",
         1e-61,
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.re);
        std::vector<std::string> args = {"--deep", "--at"};
        args.insert(args.end(), c.place.begin(), c.place.end());
        args.push_back("1");
        const bytes png = session(args, "q");
        exact_view v;
        ASSERT_TRUE(view_of_chunk(chunk_of(png), v)) << chunk_of(png);
        // The centre is the decimal given, to far below its last digit.
        mpfr_t want, diff;
        mpfr_inits2(ample, want, diff, static_cast<mpfr_ptr>(nullptr));
        for (int axis = 0; axis < 2; ++axis) {
            mpfr_set_str(want, axis == 0 ? c.re : c.im, 10, MPFR_RNDN);
            mpfr_sub(diff, want, axis == 0 ? v.cx : v.cy, MPFR_RNDN);
            mpfr_abs(diff, diff, MPFR_RNDN);
            EXPECT_LT(mpfr_get_d(diff, MPFR_RNDN), 1e-20 * c.last_digit) << axis;
        }
        mpfr_clears(want, diff, static_cast<mpfr_ptr>(nullptr));
        EXPECT_EQ(mpfr_get_d(v.w, MPFR_RNDN), std::strtod(c.place.back().c_str(), nullptr));
        if (c.drawn) {
            folder.put("shown.png", png);
            EXPECT_GE(agreement(png, folder.file("shown.png"), 300), 0.995);
        }
    }
}

TEST_F(deep_mode_test, zooming_out_past_the_threshold_gives_the_double_view_again)
{
    // 2e-10 wide near i is past the threshold; two zooms out are not.
    const std::string corners = corners_text(-1e-10, 1.0 - 6e-11, 1e-10, 1.0 + 6e-11);
    folder.put("start.png", picture_with_view(corners));
    const bytes deep = session({"--deep", "1", "start.png"}, "q");
    EXPECT_NE(chunk_of(deep).find("centre_x"), std::string::npos);
    const bytes out = session({"--deep", "1", "start.png"}, "EEq");
    ASSERT_NE(chunk_of(out).find("top_x"), std::string::npos) << chunk_of(out);
    // The double view velmo draws without deep mode at those corners.
    folder.put("corners.png", picture_with_view(chunk_of(out)));
    EXPECT_EQ(session({"1", "corners.png"}, "q"), out);
    // Z leaves deep mode: the same double view as without it.
    EXPECT_EQ(session({"--deep", "1", "start.png"}, "Zq"), session({"1", "start.png"}, "q"));
    EXPECT_EQ(session({"--deep", "1", "start.png"}, "ZZq"), deep);
}

TEST_F(deep_mode_test, the_history_gives_back_deep_views_exactly_across_the_threshold)
{
    // Just above the threshold near i; each zoom takes the box 40 wide at
    // the screen's middle, so the first is deep already.
    folder.put("near.png",
               picture_with_view(corners_text(-3.8e-10, 1.0 - 2.4e-10, 3.8e-10, 1.0 + 2.4e-10)));
    const std::string z = repeat('+', 15) + repeat('6', 60) + repeat('2', 36) + "e";
    const std::vector<std::string> deep = {"--deep", "1", "near.png"};
    ASSERT_NE(chunk_of(session(deep, z + "q")).find("centre_x"), std::string::npos);
    const struct {
        std::string keys, direct;
    } walks[] = {
        {z + z + z + "u", z + z},
        {z + z + z + "uu", z},
        // Back over the threshold: the double view, drawn from its corners.
        {z + z + z + "uuu", ""},
        {z + z + z + "uuuU", z},
        {z + z + z + "uuuUUU", z + z + z},
        {z + "T" + z + "uuU", z + "T"},
        {z + z + "I" + z + "u", z + z + "I"},
        {z + z + "I" + z + "uu", z + z},
        // Out past the threshold and back in through the history.
        {z + z + "EEEE" + "uuuu", z + z},
        // Z leaves the deep view for its double corners: one step.
        {z + z + "Zu", z + z},
        {z + z + "ZuU", z + z + "Z"},
        // A zoom after going back drops the deep views forward of it.
        {z + z + z + "uu" + z + "U", z + z},
        // Home from deep in, and back to where h was typed.
        {z + z + z + "h", ""},
        {z + z + z + "hu", z + z + z},
        {z + z + z + "huuU", z + z + z},
    };
    for (const auto& w : walks) {
        SCOPED_TRACE(w.keys);
        EXPECT_TRUE(session(deep, w.keys + "q") == session(deep, w.direct + "q"))
            << "not the same picture";
    }
    // A run that starts on a deep view goes home to it from far out.
    const std::vector<std::string> at = {
        "--deep", "--at", "-0.7436438870371587047521915061", "0.1318259042053119704931320563",
        "3e-20",  "1"};
    const bytes start = session(at, "q");
    ASSERT_NE(chunk_of(start).find("centre_x"), std::string::npos);
    EXPECT_TRUE(session(at, repeat('E', 30) + "hq") == start);
    EXPECT_TRUE(session(at, z + z + "hq") == start);
    EXPECT_TRUE(session(at, z + "E" + repeat('E', 30) + repeat('u', 30) + "q") ==
                session(at, z + "Eq"));
}

TEST_F(deep_mode_test, zooms_keep_a_deep_views_proportions_while_they_are_kept)
{
    const std::vector<std::string> at = {
        "--deep", "--at", "-0.7436438870371587047521915061", "0.1318259042053119704931320563",
        "3e-20",  "1"};
    const auto ratio_of = [](const bytes& png) {
        exact_view v;
        EXPECT_TRUE(view_of_chunk(chunk_of(png), v)) << chunk_of(png);
        return mpfr_get_d(v.h, MPFR_RNDN) / mpfr_get_d(v.w, MPFR_RNDN);
    };
    const double start = ratio_of(session(at, "q"));
    const std::string z = repeat('+', 15) + repeat('6', 60) + repeat('2', 36) + "e";
    for (const std::string& keys :
         {z, z + z + z, z + "E" + z, "66" + z + "E" + repeat('4', 9) + "e"}) {
        SCOPED_TRACE(keys);
        const bytes kept = session(at, "a" + keys + "q");
        const bytes plain = session(at, keys + "q");
        EXPECT_NEAR(ratio_of(kept), start, 1e-14 * start);
        // The width is the box's, as without keeping; the stretch grows
        // without it.
        EXPECT_EQ(chunk_lines(chunk_of(kept)).at("width"),
                  chunk_lines(chunk_of(plain)).at("width"));
        EXPECT_GT(std::fabs(ratio_of(plain) - start), 0.1 * start);
        EXPECT_TRUE(session(at, "aa" + keys + "q") == plain);
        std::vector<std::string> option = at;
        option.insert(option.begin(), "--keep-proportions");
        EXPECT_TRUE(session(option, keys + "q") == kept);
    }
    // From a view doubles resolve down past the threshold: the ratio the
    // double zooms kept goes on.
    const std::vector<std::string> near = {
        "--deep", "--at", "-0.7436438870371587", "0.1318259042053119", "1e-9", "1"};
    // --at gives the mode's proportions; its corners are rounded to doubles
    // near the centre, some 1e-7 of the height.
    const double near_ratio = static_cast<double>(y_max) / x_max;
    const bytes deep = session(near, "a" + z + z + z + "q");
    ASSERT_NE(chunk_of(deep).find("centre_x"), std::string::npos);
    EXPECT_NEAR(ratio_of(deep), near_ratio, 1e-6 * near_ratio);
}

bytes file_bytes(const scratch& folder, const std::string& name)
{
    std::ifstream in(folder.file(name), std::ios::binary);
    return bytes(std::istreambuf_iterator<char>(in), {});
}

// A zoom video from a deep view doubles resolve to one at 1e-30 in the
// seahorse valley: each frame is byte for byte the poster --render draws of
// the view its chunk names, the first and last frames' views are FROM's and
// TO's, the frame doubles resolve carries corners and the others deep
// views, and every frame lies on the zoom's path computed here in MPFR.
TEST_F(deep_mode_test, a_zoom_video_to_a_deep_view_gives_the_posters_of_its_frames)
{
    folder.put("from.png", picture_with_view(deep_text("-0.7436", "0.1318", "1e-3", "7.5e-4")));
    folder.put("to.png", picture_with_view(deep_text("-0.743643887037158704752191506114774",
                                                     "0.131825904205311970493132056385139", "1e-30",
                                                     "7.5e-31", 3000)));
    const outcome r = run_velmo(folder,
                                {"--zoom-video", "to.png", "1", "frames/", "--from", "from.png",
                                 "--size", "64x48", "--fps", "6"},
                                {});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    const int frames = 6;
    std::vector<std::string> chunks;
    std::set<bytes> distinct;
    for (int k = 0; k < frames; ++k) {
        SCOPED_TRACE(k);
        const std::string frame = "frames/frame-0000" + std::to_string(k) + ".png";
        const outcome poster = run_velmo(folder, {"--render", frame, "64x48", "poster.png"}, {});
        ASSERT_EQ(poster.status, 0) << poster.err;
        const bytes got = file_bytes(folder, frame);
        EXPECT_TRUE(got == file_bytes(folder, "poster.png"));
        distinct.insert(got);
        chunks.push_back(chunk_of(got));
        EXPECT_EQ(chunk_lines(chunks.back())["iterations"], "3000");
    }
    EXPECT_EQ(distinct.size(), std::size_t(frames));
    // Frame 1 (width 4e-9) is drawn in doubles; the others are deep.
    for (int k = 0; k < frames; ++k)
        EXPECT_EQ(chunk_lines(chunks[std::size_t(k)]).count("top_x"), k == 1 ? 1u : 0u) << k;

    // The ends: TO's chunk as its own poster writes it, FROM's view too.
    ASSERT_EQ(run_velmo(folder, {"--render", "to.png", "64x48", "poster.png"}, {}).status, 0);
    EXPECT_EQ(chunks.back(), chunk_of(file_bytes(folder, "poster.png")));
    ASSERT_EQ(run_velmo(folder, {"--render", "from.png", "64x48", "poster.png"}, {}).status, 0);
    auto from_lines = chunk_lines(chunk_of(file_bytes(folder, "poster.png")));
    auto first_lines = chunk_lines(chunks.front());
    for (const char* name : {"centre_x", "centre_y", "width", "height"})
        EXPECT_EQ(first_lines[name], from_lines[name]) << name;
    // Under auto, a deep view's limit is the rule's for its width (1e-3:
    // 256 sqrt(2800) rounded up to a power of two), in the poster and on
    // the video's first frame alike.
    ASSERT_EQ(run_velmo(folder,
                        {"--iterations", "auto", "--render", "from.png", "64x48", "poster.png"}, {})
                  .status,
              0);
    EXPECT_EQ(chunk_lines(chunk_of(file_bytes(folder, "poster.png")))["iterations"], "16384");

    // The path: side(t) = side0 r^t, centre(t) = c0 + (c1 - c0) (r^t - 1) / (r - 1).
    exact_view first, last;
    ASSERT_TRUE(view_of_chunk(chunks.front(), first));
    ASSERT_TRUE(view_of_chunk(chunks.back(), last));
    mpfr_t log_r, t, share, want, got, error;
    for (mpfr_ptr p : {log_r, t, share, want, got, error})
        mpfr_init2(p, ample);
    for (int k = 1; k < frames - 1; ++k) {
        SCOPED_TRACE(k);
        exact_view v;
        const bool deep = view_of_chunk(chunks[std::size_t(k)], v);
        if (!deep) {
            auto lines = chunk_lines(chunks[std::size_t(k)]);
            mpfr_t top, bot;
            mpfr_init2(top, ample);
            mpfr_init2(bot, ample);
            const std::string names[2][2] = {{"top_x", "bot_x"}, {"bot_y", "top_y"}};
            mpfr_ptr centres[2] = {v.cx, v.cy};
            mpfr_ptr sides[2] = {v.w, v.h};
            for (int axis = 0; axis < 2; ++axis) {
                read_number(top, lines[names[axis][0]]);
                read_number(bot, lines[names[axis][1]]);
                mpfr_add(centres[axis], top, bot, MPFR_RNDN);
                mpfr_div_2ui(centres[axis], centres[axis], 1, MPFR_RNDN);
                mpfr_sub(sides[axis], bot, top, MPFR_RNDN);
                mpfr_abs(sides[axis], sides[axis], MPFR_RNDN);
            }
            mpfr_clear(top);
            mpfr_clear(bot);
        }
        const struct {
            mpfr_ptr c0, c1, w0, w1, c, w;
        } axes[2] = {{first.cx, last.cx, first.w, last.w, v.cx, v.w},
                     {first.cy, last.cy, first.h, last.h, v.cy, v.h}};
        for (const auto& a : axes) {
            mpfr_div(log_r, a.w1, a.w0, MPFR_RNDN);
            mpfr_log(log_r, log_r, MPFR_RNDN);
            mpfr_set_si(t, k, MPFR_RNDN);
            mpfr_div_si(t, t, frames - 1, MPFR_RNDN);
            mpfr_mul(t, t, log_r, MPFR_RNDN);
            mpfr_exp(want, t, MPFR_RNDN);
            mpfr_mul(want, want, a.w0, MPFR_RNDN);
            // A deep frame's side to a part in 1e12 and its centre to a
            // millionth of a pixel; a double frame's as its corners round.
            mpfr_div(error, a.w, want, MPFR_RNDN);
            EXPECT_NEAR(mpfr_get_d(error, MPFR_RNDN), 1.0, deep ? 1e-12 : 1e-7);
            mpfr_expm1(share, t, MPFR_RNDN);
            mpfr_expm1(got, log_r, MPFR_RNDN);
            mpfr_div(share, share, got, MPFR_RNDN);
            mpfr_sub(want, a.c1, a.c0, MPFR_RNDN);
            mpfr_mul(want, want, share, MPFR_RNDN);
            mpfr_add(want, want, a.c0, MPFR_RNDN);
            mpfr_sub(error, a.c, want, MPFR_RNDN);
            mpfr_div(error, error, a.w, MPFR_RNDN);
            EXPECT_LT(std::fabs(mpfr_get_d(error, MPFR_RNDN)), deep ? 1e-6 / 63 : 1e-7);
        }
    }
    for (mpfr_ptr p : {log_r, t, share, want, got, error})
        mpfr_clear(p);
}

TEST_F(deep_mode_test, a_deep_video_that_cannot_be_drawn_is_refused_in_one_line)
{
    const struct {
        const char* why;
        std::string to;
        const char* size;
        std::string err;
    } cases[] = {
        {"pixels finer than the evaluator's", deep_text("0", "1", "0x1p-1004", "0x1p-1004"),
         "4000x40",
         "velmo: cannot zoom to or from the deep view of to.png at 4000x40: its pixels would be "
         "finer than 2^-1015\n"},
        {"flipped against the default view", deep_text("0", "1", "1e-30", "-1e-30"), "64x48",
         "velmo: cannot zoom from the default view to to.png: a view is empty, flipped against "
         "the other or not finite\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        folder.put("to.png", picture_with_view(c.to));
        const outcome r =
            run_velmo(folder, {"--zoom-video", "to.png", "1", "frames/", "--size", c.size}, {});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, c.err);
        EXPECT_FALSE(folder.has("frames"));
    }
}

TEST_F(deep_mode_test, a_damaged_deep_view_ends_velmo_with_one_line)
{
    const std::string w = "0x1p-100 7.8886090522101181e-31";
    const struct {
        const char* why;
        std::string text;
    } cases[] = {
        {"no height", "mode 1\nstyle 0\ncentre_x 0\ncentre_y 1\nwidth " + w + "\n"},
        {"corners and centre", deep_text("0", "1", w, w) + "top_x 0x0p+0 0\ntop_y 0x0p+0 0\n"
                                                           "bot_x 0x1p+0 1\nbot_y 0x1p+0 1\n"},
        {"width 0", deep_text("0", "1", "0x0p+0 0", w)},
        {"width below the deepest view", deep_text("0", "1", "0x1p-1010 0", w)},
        {"centre not a number", deep_text("0x", "1", w, w)},
        {"centre twice", deep_text("0", "1", w, w) + "centre_x 0\n"},
        {"height infinite", deep_text("0", "1", w, "inf inf")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        folder.put("bad.png", picture_with_view(c.text));
        const outcome r = run_velmo(folder, {"1", "bad.png"}, {});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, "velmo: cannot read the picture bad.png: its velmo view is damaged\n");
        EXPECT_EQ(r.out, "");
    }
}

}  // namespace

namespace {

// The link the page's address carries for the view of a snapshot: its
// chunk read as a picture's is, then the held deep view's link.
std::string link_of_snapshot(const bytes& png)
{
    const std::string chunk = chunk_of(png);
    picture_view view{};
    EXPECT_TRUE(parse_view_text(chunk.c_str(), view)) << chunk;
    EXPECT_TRUE(view.deep) << chunk;
    char link[deep_link_length_max + 1];
    EXPECT_TRUE(deep_link_text(view, link, sizeof link));
    return link;
}

TEST_F(deep_mode_test, a_deep_views_link_opens_the_same_view_in_deep_mode)
{
    const std::vector<std::string> at = {
        "--deep", "--at", "-0.7436438870371587047521915061", "0.1318259042053119704931320563",
        "3e-20",  "1"};
    const std::string z = repeat('+', 15) + repeat('6', 60) + repeat('2', 36) + "e";
    const std::string further = "66+++e" + std::string("T");
    for (const std::string& keys :
         {std::string(), z, z + "TI", z + z + "E" + "44e", "I" + z + z + z}) {
        SCOPED_TRACE(keys);
        const bytes direct = session(at, keys + "q");
        const std::string link = link_of_snapshot(direct);
        ASSERT_EQ(link.rfind("d", 0), 0u) << link;
        // Without --deep: the link makes the run deep, as a deep picture does.
        EXPECT_TRUE(session({"--view", link, "1"}, "q") == direct) << link;
        folder.put("direct.png", direct);
        EXPECT_TRUE(session({"1", "direct.png"}, "q") == direct);
        // And it goes on as the view reached by the keys, home included.
        EXPECT_TRUE(session({"--view", link, "1"}, further + "q") ==
                    session(at, keys + further + "q"));
        EXPECT_TRUE(session({"--view", link, "1"}, further + "hq") == direct);
        EXPECT_TRUE(session({"--view", link, "1"}, "Zq") == session(at, keys + "Zq"));
    }
    // The link replaces a deep picture's view, as any place does (the
    // picture's grey palette stays).
    const bytes far = session(at, z + z + "q");
    folder.put("other.png", picture_with_view(deep_text("0", "1", "0x1p-100 0", "0x1p-100 0")));
    EXPECT_EQ(chunk_of(session({"--view", link_of_snapshot(far), "1", "other.png"}, "q")),
              chunk_of(far));
    // --at too: the place, not the picture's deep view.
    EXPECT_EQ(chunk_of(session({"--at", "-0.75", "0.1", "0.5", "1", "other.png"}, "q")),
              chunk_of(session({"--at", "-0.75", "0.1", "0.5", "1"}, "q")));
}

TEST_F(deep_mode_test, a_malformed_deep_link_ends_velmo_with_one_line)
{
    const std::string good =
        link_of_snapshot(session({"--deep", "--at", "-0.7436438870371587047521915061",
                                  "0.1318259042053119704931320563", "3e-20", "1"},
                                 "q"));
    for (const std::string& bad :
         {good.substr(0, good.size() - 1), good + "A", "d3" + good.substr(2),
          good.substr(0, 20) + "+" + good.substr(21)}) {
        SCOPED_TRACE(bad);
        const outcome r =
            run_velmo(folder, {"--view", bad, "1"}, {{"VELMO_SNAPSHOT", folder.file("s.png")}});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err,
                  "velmo: --view: \"" + bad + "\" is not the view= part of a web page's address\n");
        EXPECT_EQ(r.out, "");
        EXPECT_FALSE(folder.has("s.png"));
    }
}

}  // namespace
