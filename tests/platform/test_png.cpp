// The PNG picture of the screen, decoded here with libpng: its header, its
// 256-entry palette and its pixels; and what happens when it cannot be
// written.
#include <png.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>
#include <random>

#include "kit_test.h"

namespace {

// Draws on a headless screen, has the kit write it as a PNG, and reads the file back through
// libpng to compare it with the live screen and colour registers. The decoded result counts as
// good only once the whole file has been read, and the comparison needs the screen and registers
// still as they were when written. Tests of a failing snapshot run in a child process, because
// that failure ends the process with status 1; the parent then looks at what is left on disk.
struct decoded_png {
    bool ok = false;
    png_uint_32 width = 0, height = 0;
    int bit_depth = 0, color_type = 0, palette_entries = 0;
    std::vector<png_color> palette;
    std::vector<std::uint8_t> pixels;
};

decoded_png decode(const std::string& path)
{
    decoded_png result;
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr)
        return result;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // A libpng error in the calls below jumps back here with a non-zero value, so a damaged or
    // cut-off file ends in this branch, which releases the structs and closes the file.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        std::fclose(file);
        result.ok = false;
        return result;
    }
    png_init_io(png, file);
    // The identity transform leaves samples as stored, so the rows hold palette indices rather
    // than colours.
    png_read_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
    result.width = png_get_image_width(png, info);
    result.height = png_get_image_height(png, info);
    result.bit_depth = png_get_bit_depth(png, info);
    result.color_type = png_get_color_type(png, info);
    png_colorp palette = nullptr;
    // The palette pointer refers to memory owned by the info struct, so the entries are copied
    // before that struct is destroyed below.
    if (png_get_PLTE(png, info, &palette, &result.palette_entries) != 0)
        result.palette.assign(palette, palette + result.palette_entries);
    png_bytepp rows = png_get_rows(png, info);
    // Takes one byte per pixel, which matches the 8-bit palette format that
    // expect_picture_of_screen asks for.
    for (png_uint_32 y = 0; y < result.height; ++y)
        result.pixels.insert(result.pixels.end(), rows[y], rows[y] + result.width);
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(file);
    result.ok = true;
    return result;
}

// A picture in every colour index with registers of every intensity.
void draw_pattern()
{
    // The fixed seed gives the same picture on each run. Red rises while green falls: register 70
    // gets red 6 and green 57.
    std::mt19937 random(31);
    for (int i = 0; i < 256; ++i)
        grv_write_color_register(static_cast<std::int16_t>(i), static_cast<std::int16_t>(i % 64),
                                 static_cast<std::int16_t>(63 - i % 64),
                                 static_cast<std::int16_t>(random() % 64));
    std::vector<std::uint8_t> row(XResolution);
    for (int y = 0; y < YResolution; ++y) {
        for (auto& p : row)
            p = static_cast<std::uint8_t>(random());
        grv_raster_line(0, static_cast<std::int16_t>(XResolution - 1), static_cast<std::int16_t>(y),
                        row.data());
    }
}

void expect_picture_of_screen(const std::string& path)
{
    const decoded_png png = decode(path);
    ASSERT_TRUE(png.ok) << path;
    EXPECT_EQ(png.width, XResolution);
    EXPECT_EQ(png.height, YResolution);
    EXPECT_EQ(png.bit_depth, 8);
    EXPECT_EQ(png.color_type, PNG_COLOR_TYPE_PALETTE);
    // An assertion rather than an expectation, since the loop below indexes the palette up to 255.
    ASSERT_EQ(png.palette_entries, 256);
    for (int i = 0; i < 256; ++i) {
        const grv_rgb6 reg = grv_register(i);
        // Scales 6 bits to 8 by repeating the top two bits at the bottom: 32 becomes 128 | 2 =
        // 130.
        auto widen = [](int v) { return (v << 2) | (v >> 4); };
        EXPECT_EQ(png.palette[i].red, widen(reg.red)) << i;
        EXPECT_EQ(png.palette[i].green, widen(reg.green)) << i;
        EXPECT_EQ(png.palette[i].blue, widen(reg.blue)) << i;
    }
    const std::vector<std::uint8_t> screen(grv_screen(), grv_screen() + XResolution * YResolution);
    // Comparing whole vectors also fails a picture with too few or too many pixels.
    EXPECT_TRUE(png.pixels == screen);
}

TEST(Png, WrittenPictureHoldsTheScreenAndTheRegisters)
{
    temp_folder temp;
    for (std::int16_t mode : {std::int16_t{0x100}, std::int16_t{0x107}}) {
        start_headless(mode);
        draw_pattern();
        const std::string path = temp.path("picture-" + std::to_string(mode) + ".png");
        ASSERT_TRUE(grv_write_png(path.c_str()));
        expect_picture_of_screen(path);
    }
    // Intensities 0, 1, 62, 63 widen to 0, 4, 251, 255.
    start_headless(0x100);
    // Three different intensities in one register also show up swapped channels.
    grv_write_color_register(0, 0, 1, 62);
    grv_write_color_register(1, 63, 63, 63);
    const std::string path = temp.path("ends.png");
    ASSERT_TRUE(grv_write_png(path.c_str()));
    const decoded_png png = decode(path);
    ASSERT_EQ(png.palette.size(), 256u);
    EXPECT_EQ(png.palette[0].red, 0);
    EXPECT_EQ(png.palette[0].green, 4);
    EXPECT_EQ(png.palette[0].blue, 251);
    EXPECT_EQ(png.palette[1].blue, 255);
}

TEST(Png, SnapshotIsWrittenWhenLeavingGraphicsMode)
{
    temp_folder temp;
    const std::string path = temp.path("snapshot.png");
    start_headless(0x103);
    draw_pattern();
    // Set after start_headless, which clears this variable; the kit must therefore look it up
    // later than grv_init.
    setenv("VELMO_SNAPSHOT", path.c_str(), 1);
    // read_file gives an empty string for a file that does not exist, so this shows nothing was
    // written yet.
    EXPECT_TRUE(read_file(path).empty());
    grv_set_svga_mode(3);
    // Leaving graphics mode must keep the pixels, size and registers, or this comparison would
    // fail.
    expect_picture_of_screen(path);
    // In text mode already: nothing is written again.
    std::remove(path.c_str());
    grv_set_svga_mode(3);
    struct stat st {};
    EXPECT_NE(stat(path.c_str(), &st), 0);
    clear_kit_environment();
}

// A missing path gives false, and so does a regular file left in the device's place.
bool is_character_device(const char* path)
{
    struct stat st {};
    return stat(path, &st) == 0 && S_ISCHR(st.st_mode);
}

// Opening /dev/full works but writing to it fails for lack of space. If the mode change returned,
// the child would exit with 0 and the test would fail. The last check shows that cleaning up did
// not delete the device.
TEST(PngDeathTest, SnapshotToAFullDeviceEndsWithStatusOneAndKeepsTheDevice)
{
    ASSERT_TRUE(is_character_device("/dev/full"));
    EXPECT_EXIT(
        {
            start_headless(0x101);
            draw_pattern();
            setenv("VELMO_SNAPSHOT", "/dev/full", 1);
            grv_set_svga_mode(3);
            std::_Exit(0);
        },
        testing::ExitedWithCode(1), "cannot write the picture /dev/full");
    EXPECT_TRUE(is_character_device("/dev/full"));
}

TEST(PngDeathTest, SnapshotIntoAMissingFolderEndsWithStatusOne)
{
    temp_folder temp;
    const std::string path = temp.dir + "/missing/snapshot.png";
    EXPECT_EXIT(
        {
            start_headless(0x100);
            setenv("VELMO_SNAPSHOT", path.c_str(), 1);
            grv_set_svga_mode(3);
            std::_Exit(0);
        },
        testing::ExitedWithCode(1), "cannot write the picture .*missing/snapshot.png");
}

// A file size limit makes the writes fail half way: the file this run
// created is removed, a file that was there before is left in place.
TEST(PngDeathTest, APartlyWrittenFileIsRemovedOnlyIfThisRunCreatedIt)
{
    temp_folder temp;
    const std::string fresh = temp.path("fresh.png"), old = temp.path("old.png");
    write_file(old, "old");
    for (const std::string& path : {fresh, old}) {
        // Ignoring SIGXFSZ turns a write past the limit into an error instead of a fatal signal.
        // The palette alone takes 768 bytes and the random pixels far more, so the 1000-byte limit
        // is hit after writing has begun. The limit is set in the child and leaves the parent
        // alone.
        EXPECT_EXIT(
            {
                std::signal(SIGXFSZ, SIG_IGN);
                rlimit limit{};
                limit.rlim_cur = limit.rlim_max = 1000;
                setrlimit(RLIMIT_FSIZE, &limit);
                start_headless(0x107);
                draw_pattern();
                setenv("VELMO_SNAPSHOT", path.c_str(), 1);
                grv_set_svga_mode(3);
                std::_Exit(0);
            },
            testing::ExitedWithCode(1), "cannot write the picture");
    }
    struct stat st {};
    EXPECT_NE(stat(fresh.c_str(), &st), 0);
    // Checks that the old file is still there, not what it contains.
    EXPECT_EQ(stat(old.c_str(), &st), 0);
}

TEST(Png, NoPictureWithoutAMode)
{
    temp_folder temp;
    // Calls grv_init directly, as start_headless would fail the test on a refused mode.
    clear_kit_environment();
    testing::internal::CaptureStderr();
    EXPECT_NE(grv_init(0x55), 0);
    const std::string path = temp.path("none.png");
    // A direct call reports failure by returning false, where a failed snapshot ends the process.
    EXPECT_FALSE(grv_write_png(path.c_str()));
    testing::internal::GetCapturedStderr();
    struct stat st {};
    EXPECT_NE(stat(path.c_str(), &st), 0);
}

}  // namespace
