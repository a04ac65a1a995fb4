// Start-up: the resolution number from the command line or the menu, the
// display mode, the palette file into the colour registers, and the sampled
// preview of the default view; then the command loop takes over the state.
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include "at.h"
#include "deep_mode.h"
#include "gravik.h"
#include "iterations.h"
#include "palettes.h"
#include "pool.h"
#include "usage.h"
#include "velmo.h"
#include "view_text.h"
#include "watch.h"
#include "zoom_video.h"

// VELMO_PALETTE_DIR, the installed palettes folder, comes from the build.

// Set by start-up from the mode, read everywhere for the whole run.
std::int16_t XMAX = 0;
std::int16_t YMAX = 0;
// velmo.rgb as start-up read it.
std::array<std::uint8_t, 768> pal{};

namespace {

// The palette file stays open for the whole run, as it always has; a later
// start-up in the same process (the fuzzer's) closes the previous one first.
std::FILE* palette_file = nullptr;

constexpr const char* menu_text =
    "\n"
    "1: 640x400\n"
    "2: 640x480\n"
    "3: 800x600\n"
    "4: 1024x768\n"
    "5: 1280x1024\n"
    "\n";

[[nodiscard]] bool is_blank(int c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// One integer from standard input as "%d" reads it, but without undefined
// behaviour for numbers that do not fit: converted as the long conversion
// converts it (a number beyond the range of a long gives its largest or
// smallest value), of which the 16-bit mode keeps the low 16 bits. The
// first byte after the number goes back to standard input, where the
// keyboard may read it next. Without digits the mode stays as it was.
[[nodiscard]] std::int16_t read_menu_number(std::int16_t mode)
{
    int c = std::getchar();
    while (is_blank(c))
        c = std::getchar();
    bool negative = false;
    if (c == '+' || c == '-') {
        negative = c == '-';
        c = std::getchar();
    }
    // The magnitude's limit: LONG_MAX, or one more for a negative number.
    const auto limit = static_cast<unsigned long>(LONG_MAX) + (negative ? 1u : 0u);
    unsigned long value = 0;
    bool beyond = false;
    bool digits = false;
    while (c >= '0' && c <= '9') {
        const auto digit = static_cast<unsigned long>(c - '0');
        if (beyond || value > (limit - digit) / 10u) {
            beyond = true;
        } else {
            value = value * 10u + digit;
        }
        digits = true;
        c = std::getchar();
    }
    if (c != EOF)
        std::ungetc(c, stdin);
    if (!digits)
        return mode;
    if (beyond)
        value = limit;
    if (negative)
        value = 0u - value;  // two's complement, modulo 2^64
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(value & 0xFFFFu));
}

// velmo.rgb must be a plain file: a FIFO would wait for a writer for ever,
// and a folder or a device holds no palette, so each counts as a file that
// cannot be opened. Opened without waiting, then looked at.
[[nodiscard]] std::FILE* open_palette_file()
{
    const int fd = open("velmo.rgb", O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return nullptr;
    struct stat info {};
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        close(fd);
        return nullptr;
    }
    std::FILE* file = fdopen(fd, "rb");
    if (file == nullptr)
        close(fd);
    return file;
}

[[nodiscard]] std::int16_t vesa_mode_for(std::int16_t mode)
{
    switch (mode) {
    case 2:
        return 0x101;
    case 3:
        return 0x103;
    case 4:
        return 0x105;
    case 5:
        return 0x107;
    default:
        return 0x100;
    }
}

// A second argument is a picture to start from when it names a file or ends
// in ".png"; anything else stays unread, as further arguments always were.
[[nodiscard]] bool names_a_picture(const char* argument)
{
    struct stat info {};
    const std::size_t length = std::strlen(argument);
    return ::stat(argument, &info) == 0 ||
           (length >= 4 && strcasecmp(argument + length - 4, ".png") == 0);
}

// 9, 10: velmo.rgb into the colour registers; false after the report that
// it cannot be found.
[[nodiscard]] bool load_velmo_rgb()
{
    // 9.
    if (palette_file != nullptr)
        std::fclose(palette_file);
    palette_file = open_palette_file();
    if (palette_file == nullptr) {
        grv_set_svga_mode(3);
        std::puts("Can't find velmo.rgb in the current folder: copy one from " VELMO_PALETTE_DIR
                  " or make one with huelist.");
        unwatch_explorer();
        return false;
    }

    // 10. No end-of-file test: a missing byte is EOF, whose low 8 bits are
    // 255, register intensity 63. Bytes past the 768th are never read.
    for (int i = 0; i < 256; ++i) {
        const auto n = static_cast<std::size_t>(3 * i);
        pal[n] = static_cast<std::uint8_t>(std::fgetc(palette_file));
        pal[n + 1] = static_cast<std::uint8_t>(std::fgetc(palette_file));
        pal[n + 2] = static_cast<std::uint8_t>(std::fgetc(palette_file));
        grv_write_color_register(
            static_cast<std::int16_t>(i), static_cast<std::int16_t>(pal[n] >> 2),
            static_cast<std::int16_t>(pal[n + 1] >> 2), static_cast<std::int16_t>(pal[n + 2] >> 2));
    }

    // The list of palettes [ and ] step through starts with this one.
    palettes_start(pal, "velmo.rgb", false);
    return true;
}

// The options before the mode after the first look at them, in any order
// among themselves: the place options and --iterations. False after the
// one line of a refused one.
[[nodiscard]] bool take_more_options(std::int16_t& argn, char**& argv)
{
    for (;;) {
        const std::int16_t before = argn;
        if (!take_start_options(argn, argv, false) || !take_iterations_option(argn, argv, false))
            return false;
        if (argn == before)
            return true;
    }
}

}  // namespace

int velmo_main(std::int16_t argn, char** argv)
{
    // --deep wherever it is, then --iterations: a bad value ends the program
    // before anything else.
    argn = static_cast<std::int16_t>(take_deep_option(argn, argv));
    if (deep_option_refused())
        return 1;
    if (!take_iterations_option(argn, argv))
        return 1;
    if (velmo_info_option(argn, argv))
        return 0;
    if (argn > 1 && std::strcmp(argv[1], "--render") == 0)
        return render_poster(argn, argv);
    if (argn > 1 && std::strcmp(argv[1], "--zoom-video") == 0)
        return zoom_video(argn, argv);
    // Where to start and how to zoom, before the mode; a bad value ends the
    // program before anything is asked or shown.
    if (!take_start_options(argn, argv) || !take_more_options(argn, argv))
        return 1;

    // --palette FILE takes the colours from FILE (any format huemap reads)
    // instead of velmo.rgb; read first, so that a bad file ends velmo with
    // huemap's line before the menu or the window. The arguments after it
    // are read as they are without it.
    std::array<std::uint8_t, 768> chosen{};
    const char* chosen_name = nullptr;
    if (argn > 1 && std::strcmp(argv[1], "--palette") == 0) {
        if (argn < 3) {
            std::puts("Usage: velmo --palette FILE [MODE [PICTURE.png]]");
            return 1;
        }
        char why[4200];
        if (!palette_load(argv[2], chosen, why, sizeof why)) {
            std::puts(why);
            return 1;
        }
        chosen_name = argv[2];
        argv += 2;
        argn = static_cast<std::int16_t>(argn - 2);
    }
    // The place options may follow --palette as well as come before it.
    if (!take_more_options(argn, argv))
        return 1;

    // 1. The initial state.
    std::int16_t mode = 0;
    explorer_state state{};
    state.b_x = 0;
    state.b_y = 0;
    state.scale = 10;
    state.color = 128;
    state.top_x = -2.2;
    state.bot_x = 0.6;
    state.top_y = -1.2;
    state.bot_y = 1.2;

    // The threads that evaluate ahead of the drawing (VELMO_THREADS); a bad
    // value ends the program before anything is asked or drawn.
    if (!threads_from_environment())
        return 1;

    // 2. The first argument, as the long conversion reads it, kept in 16 bits.
    if (argn > 1) {
        mode = static_cast<std::int16_t>(std::strtol(argv[1], nullptr, 10));
        if (mode < 1 || mode > 5)
            mode = 0;
    }

    // A picture's view and style replace the default ones. Read before
    // anything is shown, so that a bad picture ends the program before the
    // menu or the window.
    picture_view picture{};
    const bool from_picture = argn > 2 && names_a_picture(argv[2]);
    // The picture's own colours (its PLTE) come with it, unless --palette
    // names others; a picture without them is shown in velmo.rgb's.
    bool picture_colours = false;
    if (from_picture) {
        std::uint8_t picture_palette[768];
        int entries = 0;
        if (!read_picture_view(argv[2], picture, picture_palette, false, &entries))
            return 1;
        if (chosen_name == nullptr && entries > 0) {
            std::memcpy(chosen.data(), picture_palette, chosen.size());
            picture_colours = true;
        }
        state.top_x = picture.top_x;
        state.top_y = picture.top_y;
        state.bot_x = picture.bot_x;
        state.bot_y = picture.bot_y;
    }

    // 3. The menu; the number read is used without a range test.
    if (mode == 0) {
        std::fputs(menu_text, stdout);
        std::fflush(stdout);
        mode = read_menu_number(mode);
    }

    // 4, 5.
    state.small = static_cast<std::int16_t>(mode + 3);
    style_type = from_picture ? picture.style : std::int16_t{0};

    // A sampling step of 0 means nothing to the row renderer: neither the
    // step itself ("R") nor its double ("D") may be 0. Refused before the
    // display is touched.
    if (state.small == 0 || static_cast<std::int16_t>(2 * state.small) == 0) {
        std::puts("velmo: sampling step 0 is not possible; choose a resolution number 1..5");
        return 1;
    }

    // A place given by --at or --view, judged on the mode's screen.
    if (!at_start(mode, state))
        return 1;
    // The limit for the first view (under "auto", that view's): a link
    // brings its own, as a picture does.
    std::int32_t start_limit = picture.iterations;
    const bool limit_known = start_link_limit(start_limit) || from_picture;
    iterations_at_start(limit_known, start_limit, state.bot_x - state.top_x);

    // 6, 7. The kit explains its own failures.
    if (grv_init(vesa_mode_for(mode)) != 0)
        return 1;

    // 8.
    XMAX = static_cast<std::int16_t>(XResolution - 1);
    YMAX = static_cast<std::int16_t>(YResolution - 1);
    deep_start(state);

    // The kit reads the view for the pictures it writes, the window's title
    // and the mouse, until the program leaves.
    watch_explorer(state, mode);

    if (chosen_name != nullptr || picture_colours) {
        pal = chosen;
        palettes_start(chosen, chosen_name != nullptr ? chosen_name : argv[2],
                       chosen_name != nullptr);
        palette_show(0);
    } else if (!load_velmo_rgb()) {
        return 1;
    }

    // 11. The preview; a key that stops it stays for the command loop.
    const std::int16_t preview_result =
        gen_mand(state.top_x, state.top_y, state.bot_x, state.bot_y, 0, XMAX, 0, YMAX, state.small);

    // 12.
    const int status = command_loop(state, preview_result);
    unwatch_explorer();
    return status;
}
