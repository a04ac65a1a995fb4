// Lines, rectangles, raster runs and colour registers on the headless screen,
// against a plain per-pixel model of the same screen.
#include <array>
#include <cstring>
#include <random>

#include "kit_test.h"

namespace {

// Checks the kit's drawing by repeating its calls on a simple array of pixels and comparing the
// two screens pixel by pixel. The array must first be started with the mode's size; it knows
// neither a current colour nor a position, so the tests track those and pass them in. Further
// tests cover the sizes and refusals of modes, the call counters, the colour registers and drawing
// with no mode set.
struct model_screen {
    int width = 0, height = 0;
    std::vector<std::uint8_t> pixels;
    // Replaces all pixels with 0, the state a newly set mode is expected to show.
    void start(int w, int h)
    {
        width = w;
        height = h;
        pixels.assign(static_cast<std::size_t>(w) * h, 0);
    }
    // Both coordinates are checked before the index is formed: on a screen 640 wide, (640, 0)
    // would otherwise land on (0, 1).
    void put(long x, long y, std::uint8_t c)
    {
        if (x >= 0 && y >= 0 && x < width && y < height)
            pixels[static_cast<std::size_t>(y * width + x)] = c;
    }
    // Corners may come in any order and are both included. Columns -32768 to 32767 on a screen 640
    // wide shrink to -1 to 640, so 642 steps replace 65536. A rectangle wholly off the screen,
    // such as columns 700 to 800, gets left 700 and right 640 and draws nothing.
    void rect(long x0, long y0, long x1, long y1, std::uint8_t c)
    {
        // Walking one pixel beyond each edge is enough to see any leak.
        const long left = std::max(std::min(x0, x1), -1L),
                   right = std::min(std::max(x0, x1), long{width});
        const long top = std::max(std::min(y0, y1), -1L),
                   bottom = std::min(std::max(y0, y1), long{height});
        for (long y = top; y <= bottom; ++y)
            for (long x = left; x <= right; ++x)
                put(x, y, c);
    }
};

// The sizes are checked first because one index formula serves both buffers. The first wrong pixel
// ends the comparison.
void expect_screen(const model_screen& model)
{
    ASSERT_EQ(XResolution, model.width);
    ASSERT_EQ(YResolution, model.height);
    const std::uint8_t* screen = grv_screen();
    for (int y = 0; y < model.height; ++y)
        for (int x = 0; x < model.width; ++x)
            ASSERT_EQ(screen[y * model.width + x], model.pixels[y * model.width + x])
                << "pixel " << x << "," << y;
}

TEST(Modes, EachModeHasItsSizeAndStartsCleared)
{
    const struct {
        std::int16_t mode;
        int width, height;
    } cases[] = {{0x100, 640, 400},
                 {0x101, 640, 480},
                 {0x103, 800, 600},
                 {0x105, 1024, 768},
                 {0x107, 1280, 1024}};
    for (const auto& c : cases) {
        // Dirties the largest screen, a register and a counter first, so anything the next
        // grv_init fails to reset shows up in the checks below.
        start_headless(0x107);
        grv_set_color(77);
        grv_move_to(0, 0);
        grv_rect_fill(1279, 1023);
        grv_write_color_register(5, 1, 2, 3);
        start_headless(c.mode);
        EXPECT_EQ(XResolution, c.width);
        EXPECT_EQ(YResolution, c.height);
        model_screen model;
        model.start(c.width, c.height);
        expect_screen(model);
        EXPECT_EQ(grv_counts().rect_fill, 0u);
        EXPECT_EQ(grv_register(5).red, 0);
    }
}

TEST(Modes, OtherNumbersFailWithOneLine)
{
    // Includes the gaps between accepted modes and 0x4101, which is the accepted 0x101 with one
    // higher bit set, so a test of the low bits alone would let it through.
    for (int mode : {0, 3, 0x102, 0x104, 0x106, 0x108, 0x4101, -1, 0x7fff}) {
        clear_kit_environment();
        testing::internal::CaptureStderr();
        EXPECT_NE(grv_init(static_cast<std::int16_t>(mode)), 0) << mode;
        const std::string message = testing::internal::GetCapturedStderr();
        EXPECT_EQ(std::count(message.begin(), message.end(), '\n'), 1) << message;
    }
}

TEST(Modes, UnknownVideoValueFailsNamingTheAcceptedOnes)
{
    clear_kit_environment();
    // Must follow clear_kit_environment, which sets this variable to headless.
    setenv("VELMO_VIDEO", "vga", 1);
    testing::internal::CaptureStderr();
    EXPECT_NE(grv_init(0x101), 0);
    const std::string message = testing::internal::GetCapturedStderr();
    EXPECT_NE(message.find("headless"), std::string::npos) << message;
    EXPECT_NE(message.find("window"), std::string::npos) << message;
    EXPECT_EQ(std::count(message.begin(), message.end(), '\n'), 1) << message;
    clear_kit_environment();
}

TEST(Lines, BothEndsIncludedInEitherOrder)
{
    start_headless(0x100);
    grv_set_color(0x1ff);  // low 8 bits: 255
    // Takes the row and then two columns, so this covers row 3, columns 5 to 10; grv_v_line takes
    // the column and then two rows.
    grv_h_line(3, 10, 5);
    grv_v_line(20, 9, 7);
    grv_set_color(9);
    grv_move_to(30, 12);
    // Fills from the position set by grv_move_to to this corner, here 3 by 3 pixels going up and
    // left.
    grv_rect_fill(28, 10);
    model_screen model;
    model.start(640, 400);
    model.rect(5, 3, 10, 3, 255);
    model.rect(20, 7, 20, 9, 255);
    model.rect(28, 10, 30, 12, 9);
    expect_screen(model);
    const auto counts = grv_counts();
    // The counters count calls, not pixels.
    EXPECT_EQ(counts.set_color, 2u);
    EXPECT_EQ(counts.h_line, 1u);
    EXPECT_EQ(counts.v_line, 1u);
    EXPECT_EQ(counts.move_to, 1u);
    EXPECT_EQ(counts.rect_fill, 1u);
    grv_reset_counts();
    EXPECT_EQ(grv_counts().h_line, 0u);
}

// Random calls with arguments across the whole 16-bit range, biased to the
// screen's edges: everything off the screen is discarded, nothing else lost.
TEST(Lines, RandomCallsMatchTheModelAndDiscardOffScreen)
{
    std::mt19937 random(12345);
    // Picks with equal chance any 16-bit value, one from -4 to 4, one within 4 of the limit, or
    // one on the screen. For 640 the third kind gives 636 to 644. The casts to int come before the
    // subtraction so that negative values do not wrap as unsigned ones.
    auto coordinate = [&](int limit) -> std::int16_t {
        switch (random() % 4) {
        case 0:
            return static_cast<std::int16_t>(random());
        case 1:
            return static_cast<std::int16_t>(static_cast<int>(random() % 9) - 4);
        case 2:
            return static_cast<std::int16_t>(limit - 4 + static_cast<int>(random() % 9));
        default:
            return static_cast<std::int16_t>(random() % static_cast<unsigned>(limit));
        }
    };
    for (std::int16_t mode : {std::int16_t{0x100}, std::int16_t{0x105}}) {
        start_headless(mode);
        model_screen model;
        model.start(XResolution, YResolution);
        const int w = XResolution, h = YResolution;
        // Mirrors the kit's colour and position, both expected to be 0 after grv_init, since lines
        // and fills may come before the first call that sets them.
        std::uint8_t color = 0;
        long cx = 0, cy = 0;
        for (int i = 0; i < 3000; ++i) {
            switch (random() % 5) {
            case 0: {
                const auto c = static_cast<std::int16_t>(random());
                grv_set_color(c);
                color = static_cast<std::uint8_t>(c);
                break;
            }
            case 1: {
                const auto r = coordinate(h), a = coordinate(w), b = coordinate(w);
                grv_h_line(r, a, b);
                model.rect(a, r, b, r, color);
                break;
            }
            case 2: {
                const auto col = coordinate(w), a = coordinate(h), b = coordinate(h);
                grv_v_line(col, a, b);
                model.rect(col, a, col, b, color);
                break;
            }
            case 3: {
                cx = coordinate(w);
                cy = coordinate(h);
                grv_move_to(static_cast<std::int16_t>(cx), static_cast<std::int16_t>(cy));
                break;
            }
            default: {
                // Small rectangles near the current position, sometimes huge ones.
                const auto x = random() % 8 ? static_cast<std::int16_t>(cx + random() % 41 - 20)
                                            : coordinate(w);
                // The offset runs from -20 to 20. Near the ends of the 16-bit range the cast may
                // wrap the sum, which does no harm as kit and model get the same wrapped value.
                const auto y = random() % 8 ? static_cast<std::int16_t>(cy + random() % 41 - 20)
                                            : coordinate(h);
                grv_rect_fill(x, y);
                // The corner does not become the new position: cx and cy change in the move case
                // alone, so the kit must also leave its position where it was.
                model.rect(cx, cy, x, y, color);
                break;
            }
            }
        }
        // Compares once after all 3000 calls, so a failure names a pixel and not the call that
        // drew it.
        expect_screen(model);
    }
}

TEST(Raster, WriteThenReadRoundTripsAndOffScreenBytesStayUntouched)
{
    start_headless(0x101);
    std::mt19937 random(7);
    model_screen model;
    model.start(640, 480);
    // The caller's buffers are exactly |x1 - x0| + 1 bytes, so any access
    // beyond them shows under the address sanitizer.
    const struct {
        int x0, x1, y;
    } runs[] = {{0, 639, 0},    {639, 0, 479},       {100, 100, 200}, {-5, 3, 10},
                {630, 700, 11}, {-32768, 32767, 12}, {700, 800, 13},  {-10, -1, 14},
                {5, 20, -1},    {5, 20, 480},        {20, 5, 15},     {-32768, -32768, 16}};
    for (const auto& run : runs) {
        // The ends are ints, so the widest run, -32768 to 32767, gives 65536 without overflow, and
        // equal ends give 1.
        const std::size_t n = static_cast<std::size_t>(std::abs(run.x1 - run.x0)) + 1;
        std::vector<std::uint8_t> pixels(n);
        for (auto& p : pixels)
            p = static_cast<std::uint8_t>(random());
        grv_raster_line(static_cast<std::int16_t>(run.x0), static_cast<std::int16_t>(run.x1),
                        static_cast<std::int16_t>(run.y), pixels.data());
        // Bytes go from left to right whichever end is given first: for the run 639 to 0,
        // pixels[0] belongs to column 0.
        const int first = std::min(run.x0, run.x1);
        for (std::size_t i = 0; i < n; ++i)
            model.put(first + static_cast<long>(i), run.y, pixels[i]);
        expect_screen(model);

        // The filler shows which bytes the read leaves alone. For the run -5 to 3, the first five
        // bytes must stay 0xA5 and the last four hold columns 0 to 3.
        std::vector<std::uint8_t> back(n, 0xA5);
        grv_get_raster_line(static_cast<std::int16_t>(run.x0), static_cast<std::int16_t>(run.x1),
                            static_cast<std::int16_t>(run.y), back.data());
        for (std::size_t i = 0; i < n; ++i) {
            const long x = first + static_cast<long>(i);
            const bool on = x >= 0 && x < 640 && run.y >= 0 && run.y < 480;
            ASSERT_EQ(back[i], on ? pixels[i] : 0xA5) << run.x0 << ".." << run.x1 << " at " << x;
        }
    }
    // Runs wholly off the screen are counted too.
    EXPECT_EQ(grv_counts().raster_line, std::size(runs));
    EXPECT_EQ(grv_counts().get_raster_line, std::size(runs));
}

TEST(Registers, KeepTheLowSixBitsOfEachIntensityAtTheLowEightBitsOfTheIndex)
{
    start_headless(0x100);
    for (int i = 0; i < 256; ++i)
        EXPECT_EQ(grv_register(i).red + grv_register(i).green + grv_register(i).blue, 0);
    grv_write_color_register(0, 63, 0, 1);
    grv_write_color_register(255, 1, 2, 3);
    grv_write_color_register(0x105, 64, 65, 127);  // register 5: 0, 1, 63
    EXPECT_EQ(grv_register(0).red, 63);
    EXPECT_EQ(grv_register(0).blue, 1);
    EXPECT_EQ(grv_register(255).green, 2);
    EXPECT_EQ(grv_register(5).red, 0);
    EXPECT_EQ(grv_register(5).green, 1);
    EXPECT_EQ(grv_register(5).blue, 63);
    // Reading does not wrap the index as writing does: -1 would otherwise give register 255 with
    // red 1, and 256 would give register 0 with red 63.
    EXPECT_EQ(grv_register(-1).red, 0);
    EXPECT_EQ(grv_register(256).red, 0);
    EXPECT_EQ(grv_pixel(-1, 0), 0);
    EXPECT_EQ(grv_pixel(640, 0), 0);
}

TEST(Modes, NothingIsDrawnBeforeAModeIsSet)
{
    // A failed grv_init leaves no mode: drawing then is discarded.
    start_headless(0x100);
    // A mode was set just before, so the sizes of 0 below show that the refused grv_init dropped
    // it.
    clear_kit_environment();
    testing::internal::CaptureStderr();
    EXPECT_NE(grv_init(0x999), 0);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(XResolution, 0);
    EXPECT_EQ(YResolution, 0);
    // With no screen to draw on, these calls must simply return, and reading a pixel gives 0.
    grv_set_color(1);
    grv_h_line(0, 0, 10);
    grv_shaded_triangle(0, 0, 1, 10, 0, 1, 0, 10, 1);
    EXPECT_EQ(grv_pixel(0, 0), 0);
}

}  // namespace
