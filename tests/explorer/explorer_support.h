// Shared by the explorer's start-up, row renderer and command loop tests:
// a headless screen in process, plain references of what the renderers and
// the selection box draw, the real velmo run as a user runs it, and its PNG
// snapshot decoded with libpng.
#pragma once

#include <gtest/gtest.h>
#include <png.h>

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "gravik_inspect.h"
#include "point_batch.h"
#include "test_support.h"
#include "velmo.h"

namespace explorer_support {

using bytes = std::string;
using screen = std::vector<std::uint8_t>;

using test_support::default_view;
using test_support::pattern;
using test_support::scratch;
using test_support::view;

// Every path of the point evaluator, for tests that run each.
inline constexpr std::array<point_path, 4> all_paths = {point_path::scalar, point_path::sse2,
                                                        point_path::avx2, point_path::generic};

// --- In process -----------------------------------------------------------

// A headless screen with no key source of the environment's.
inline void open_headless(std::int16_t vesa_mode)
{
    for (const char* name : {"VELMO_KEYS", "VELMO_TYPEAHEAD", "VELMO_RECORD", "VELMO_SNAPSHOT"})
        unsetenv(name);
    setenv("VELMO_VIDEO", "headless", 1);
    ASSERT_EQ(grv_init(vesa_mode), 0);
    XMAX = static_cast<std::int16_t>(XResolution - 1);
    YMAX = static_cast<std::int16_t>(YResolution - 1);
    style_type = 0;
    kbd_use_bytes(nullptr, 0, false);
    grv_reset_counts();
}

inline screen screen_copy()
{
    const std::uint8_t* s = grv_screen();
    return {s, s + std::size_t{XResolution} * YResolution};
}

// Puts a whole screen onto the kit's screen.
inline void screen_load(const screen& picture)
{
    for (int y = 0; y < YResolution; ++y)
        grv_raster_line(0, XMAX, static_cast<std::int16_t>(y),
                        picture.data() + std::size_t(y) * XResolution);
}

// The shared pattern painted on the whole screen, the counters reset.
inline void paint_pattern(unsigned seed)
{
    screen_load(pattern(XResolution, YResolution, seed));
    grv_reset_counts();
}

// --- References -------------------------------------------------------------

// The row renderer said the plain way, on a screen of `width` columns: every
// pixel of the region written, samples where column and row are multiples
// of |k|, colour 0 elsewhere.
inline void reference_rows(screen& s, int width, const view& v, int min_col, int max_col,
                           int min_row, int max_row, int k)
{
    const int step = k < 0 ? -k : k;
    for (int row = min_row; row <= max_row; ++row)
        for (int col = min_col; col <= max_col; ++col) {
            std::uint8_t value = 0;
            if (row % step == 0 && col % step == 0)
                value = static_cast<std::uint8_t>(point(static_cast<std::int16_t>(col),
                                                        static_cast<std::int16_t>(row), v.top_x,
                                                        v.top_y, v.bot_x, v.bot_y));
            s[std::size_t(row) * width + col] = value;
        }
}

// The selection box's outline: a square of side `scale` from (x, y).
inline void reference_outline(screen& s, int width, int x, int y, int scale, int color)
{
    for (int i = 0; i < scale; ++i) {
        s[std::size_t(y) * width + x + i] = static_cast<std::uint8_t>(color);
        s[std::size_t(y + scale - 1) * width + x + i] = static_cast<std::uint8_t>(color);
        s[std::size_t(y + i) * width + x] = static_cast<std::uint8_t>(color);
        s[std::size_t(y + i) * width + x + scale - 1] = static_cast<std::uint8_t>(color);
    }
}

// Writes an 8-bit indexed PNG; false when it cannot.
inline bool write_indexed_png(const std::string& path, const screen& pixels, int width,
                              const std::vector<png_color>& colours)
{
    // volatile: it is live across libpng's setjmp.
    const volatile int height =
        width > 0 ? static_cast<int>(pixels.size() / std::size_t(width)) : 0;
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr)
        return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(file);
        return false;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                 PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_set_PLTE(png, info, colours.data(), static_cast<int>(colours.size()));
    png_write_info(png, info);
    for (int y = 0; y < height; ++y)
        png_write_row(png, pixels.data() + std::size_t(y) * std::size_t(width));
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return std::fclose(file) == 0;
}

// Two screens compared pixel for pixel. On a mismatch the actual and the
// expected picture (in the kit's current colours) and a diff (white where
// they differ) are written to picture-failures/ in the test's working
// folder, and the message says where and how many pixels differ.
inline ::testing::AssertionResult same_screen(const screen& got, const screen& want, int width)
{
    if (got.size() != want.size())
        return ::testing::AssertionFailure() << "sizes " << got.size() << " and " << want.size();
    std::size_t first = got.size();
    std::size_t differing = 0;
    screen diff(got.size(), 0);
    for (std::size_t i = 0; i < got.size(); ++i)
        if (got[i] != want[i]) {
            if (first == got.size())
                first = i;
            ++differing;
            diff[i] = 1;
        }
    if (differing == 0)
        return ::testing::AssertionSuccess();

    auto failure = ::testing::AssertionFailure();
    failure << differing << " pixels differ, the first (" << first % std::size_t(width) << ", "
            << first / std::size_t(width) << ") is " << int(got[first]) << ", expected "
            << int(want[first]);
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    static int failures = 0;
    std::string name = test != nullptr ? std::string(test->test_suite_name()) + "." + test->name()
                                       : std::string("screen");
    for (char& c : name)
        if (c == '/')
            c = '_';
    const std::filesystem::path folder = std::filesystem::absolute("picture-failures");
    std::error_code ignored;
    std::filesystem::create_directories(folder, ignored);
    const std::string stem = (folder / (name + "-" + std::to_string(++failures))).string();
    std::vector<png_color> colours(256);
    for (int i = 0; i < 256; ++i) {
        const grv_rgb6 c = grv_register(i);
        colours[std::size_t(i)] = {static_cast<png_byte>((c.red << 2) | (c.red >> 4)),
                                   static_cast<png_byte>((c.green << 2) | (c.green >> 4)),
                                   static_cast<png_byte>((c.blue << 2) | (c.blue >> 4))};
    }
    const std::vector<png_color> marks = {{0, 0, 0}, {255, 255, 255}};
    if (write_indexed_png(stem + ".actual.png", got, width, colours) &&
        write_indexed_png(stem + ".expected.png", want, width, colours) &&
        write_indexed_png(stem + ".diff.png", diff, width, marks))
        failure << "\n  pictures: " << stem << ".{actual,expected,diff}.png"
                << " (open them side by side in any image viewer; the diff is white where"
                << " they differ)";
    return failure;
}

// --- velmo run as a user runs it --------------------------------------------

struct outcome {
    bytes out;
    bytes err;
    int status = -1;
};

// Runs velmo with `args` in `folder`, headless, with the given environment
// additions; `input` is its standard input (a file, so that reading never
// waits on the test). `file_limit` > 0 caps the size of every file it
// writes, as a full disk would (a write past it fails with EFBIG).
inline outcome run_velmo(const scratch& folder, const std::vector<std::string>& args,
                         const std::map<std::string, std::string>& env, const bytes& input = {},
                         long file_limit = 0)
{
    folder.put(".stdin", input);
    const std::string out_path = folder.file(".stdout");
    std::vector<std::string> words{VELMO_BIN};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    // Everything is made before the fork: the test process may have threads
    // (the renderers' pool), and a child of a threaded process must not
    // allocate, since another thread may have held the allocator's lock.
    std::map<std::string, std::string> variables;
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string setting = *e;
        const auto equals = setting.find('=');
        variables[setting.substr(0, equals)] =
            equals == std::string::npos ? std::string() : setting.substr(equals + 1);
    }
    for (const char* name : {"VELMO_KEYS", "VELMO_TYPEAHEAD", "VELMO_RECORD", "VELMO_SNAPSHOT"})
        variables.erase(name);
    variables["VELMO_VIDEO"] = "headless";
    for (const auto& [name, value] : env)
        variables[name] = value;
    std::vector<std::string> settings;
    for (const auto& [name, value] : variables)
        settings.push_back(name + "=" + value);
    std::vector<char*> envp;
    for (auto& setting : settings)
        envp.push_back(setting.data());
    envp.push_back(nullptr);
    const std::string folder_path = folder.path().string();
    const int in = open(folder.file(".stdin").c_str(), O_RDONLY | O_CLOEXEC);
    const int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    const std::string err_path = folder.file(".stderr");
    const int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (in < 0 || out < 0 || err < 0)
        throw std::runtime_error("cannot open velmo's standard input or output");
    const rlimit limit{static_cast<rlim_t>(file_limit), static_cast<rlim_t>(file_limit)};

    const pid_t child = fork();
    if (child < 0)
        throw std::runtime_error("fork failed");
    if (child == 0) {
        if (dup2(in, 0) < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0)
            _exit(125);
        if (file_limit > 0 &&
            (signal(SIGXFSZ, SIG_IGN) == SIG_ERR || setrlimit(RLIMIT_FSIZE, &limit) != 0))
            _exit(124);
        if (chdir(folder_path.c_str()) != 0)
            _exit(126);
        execve(VELMO_BIN, argv.data(), envp.data());
        _exit(127);
    }
    close(in);
    close(out);
    close(err);
    int wait_status = 0;
    if (waitpid(child, &wait_status, 0) != child)
        throw std::runtime_error("waitpid failed");
    outcome result;
    result.status = WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : -1;
    std::ifstream out_file(out_path, std::ios::binary);
    result.out = bytes(std::istreambuf_iterator<char>(out_file), {});
    std::ifstream err_file(err_path, std::ios::binary);
    result.err = bytes(std::istreambuf_iterator<char>(err_file), {});
    out_file.close();
    err_file.close();
    std::filesystem::remove(out_path);
    std::filesystem::remove(err_path);
    std::filesystem::remove(folder.file(".stdin"));
    return result;
}

// velmo ARGS in `folder` (which holds its velmo.rgb), headless, its keys
// the bytes `keys` from a key file; the run must end with status 0 and say
// nothing on standard error. Returns the bytes of its VELMO_SNAPSHOT.
inline bytes snapshot_after(const scratch& folder, const std::vector<std::string>& args,
                            const bytes& keys)
{
    folder.put("keys", keys);
    std::filesystem::remove(folder.path() / "snap.png");
    const outcome r = run_velmo(
        folder, args,
        {{"VELMO_KEYS", folder.file("keys")}, {"VELMO_SNAPSHOT", folder.file("snap.png")}});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    std::ifstream in(folder.file("snap.png"), std::ios::binary);
    return bytes(std::istreambuf_iterator<char>(in), {});
}

// --- The snapshot -----------------------------------------------------------

struct picture {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> plte;  // 256 entries of red, green, blue
    screen pixels;
};

// Decodes an indexed PNG of bit depth 8; fails the test on anything else.
inline picture read_png(const std::string& path)
{
    picture p;
    std::FILE* file = std::fopen(path.c_str(), "rb");
    EXPECT_NE(file, nullptr) << path;
    if (file == nullptr)
        return p;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        ADD_FAILURE() << "libpng cannot read " << path;
        png_destroy_read_struct(&png, &info, nullptr);
        std::fclose(file);
        return picture{};
    }
    png_init_io(png, file);
    png_read_info(png, info);
    EXPECT_EQ(png_get_color_type(png, info), PNG_COLOR_TYPE_PALETTE);
    EXPECT_EQ(png_get_bit_depth(png, info), 8);
    p.width = static_cast<int>(png_get_image_width(png, info));
    p.height = static_cast<int>(png_get_image_height(png, info));
    png_colorp colours = nullptr;
    int count = 0;
    if (png_get_PLTE(png, info, &colours, &count) != 0) {
        for (int i = 0; i < count; ++i) {
            p.plte.push_back(colours[i].red);
            p.plte.push_back(colours[i].green);
            p.plte.push_back(colours[i].blue);
        }
    }
    p.pixels.resize(std::size_t(p.width) * p.height);
    std::vector<png_bytep> rows;
    for (int y = 0; y < p.height; ++y)
        rows.push_back(p.pixels.data() + std::size_t(y) * p.width);
    png_read_image(png, rows.data());
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(file);
    return p;
}

// A register's 6-bit intensity as the snapshot's PLTE stores it.
inline std::uint8_t plte_of(int six_bits)
{
    return static_cast<std::uint8_t>((six_bits << 2) | (six_bits >> 4));
}

}  // namespace explorer_support
