// Posters: `velmo --render PICTURE.png WIDTHxHEIGHT OUT.png` renders the
// picture's view and style at every pixel of a picture of any size, mapped
// as the view maps onto a screen of that size, and writes it with the
// picture's palette. It runs instead of the explorer, with no screen and no
// keyboard: rows are evaluated by the batch evaluator on the worker pool
// (every core, or VELMO_THREADS), a few rows ahead of the writer, which
// hands each row to the PNG as soon as it is done. So memory stays flat at
// any size.
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "gravik_picture.h"
#include "iterations.h"
#include "deep_mode.h"
#include "point_batch.h"
#include "pool.h"
#include "velmo.h"
#include "view_text.h"

namespace {

// A PNG's sides may be larger, but a poster's pixels are numbered in 16
// bits unsigned, as the screen's are in 16 bits signed.
constexpr long poster_max_side = 65535;

constexpr const char* usage = "usage: velmo --render PICTURE.png WIDTHxHEIGHT OUT.png";

// The progress bar may be on the terminal's last line: a message takes
// that line's place.
void clear_progress()
{
    if (::isatty(2) == 1)
        std::fputs("\r\033[K", stderr);
}

// Why the picture could not be written, as the picture file says.
void write_failed(const char* out)
{
    clear_progress();
    grv_message("cannot write the poster %s: %s", out, grv_picture_failure());
}

// Rows evaluated ahead on the worker pool, one unit a row, each into its
// slot of a store that the writer empties in order.
constexpr int store_rows = ahead_window + 2;
std::vector<std::int16_t> store;
long poster_width = 0;
long poster_height = 0;
picture_view poster_view{};

void evaluate_row(int row)
{
    std::int16_t* values =
        store.data() + static_cast<std::ptrdiff_t>(row % store_rows) * poster_width;
    point_poster_row(0, static_cast<int>(poster_width), row, static_cast<int>(poster_width - 1),
                     static_cast<int>(poster_height - 1), poster_view.top_x, poster_view.top_y,
                     poster_view.bot_x, poster_view.bot_y, values);
}

// A bar on standard error while it is a terminal, redrawn at each percent.
void show_progress(long done, long total, int& shown)
{
    const int percent = static_cast<int>(done * 100 / total);
    if (percent == shown)
        return;
    shown = percent;
    char bar[41];
    const int filled = percent * 40 / 100;
    for (int i = 0; i < 40; ++i)
        bar[i] = i < filled ? '#' : '.';
    bar[40] = '\0';
    std::fprintf(stderr, "\rvelmo: rendering [%s] %3d%%", bar, percent);
    if (done == total)
        std::fputc('\n', stderr);
    std::fflush(stderr);
}

}  // namespace

// "WIDTHxHEIGHT", each a plain decimal number; the caller checks the range.
bool parse_picture_size(const char* text, long& width, long& height)
{
    const char* p = text;
    long* sides[2] = {&width, &height};
    for (int i = 0; i < 2; ++i) {
        if (*p < '0' || *p > '9')
            return false;
        long value = 0;
        while (*p >= '0' && *p <= '9') {
            if (value <= poster_max_side)
                value = value * 10 + (*p - '0');
            ++p;
        }
        *sides[i] = value;
        if (i == 0) {
            if (*p != 'x')
                return false;
            ++p;
        }
    }
    return *p == '\0';
}

int render_poster(int argc, char** argv)
{
    if (argc != 5) {
        grv_message("%s", usage);
        return 1;
    }
    const char* picture = argv[2];
    const char* size = argv[3];
    const char* out = argv[4];
    long width = 0;
    long height = 0;
    if (!parse_picture_size(size, width, height)) {
        grv_message("the poster size must be WIDTHxHEIGHT, such as 4000x3000, not \"%s\"", size);
        return 1;
    }
    if (width < 2 || height < 2 || width > poster_max_side || height > poster_max_side) {
        grv_message("the poster size %s is not possible: each side is 2 to 65535 pixels", size);
        return 1;
    }
    if (!threads_from_environment())
        return 1;
    picture_view view{};
    std::uint8_t palette[768];
    if (!read_picture_view(picture, view, palette, true))
        return 1;

    // The view maps onto the poster as onto a screen of its size.
    style_type = view.style;
    // A deep view's corners are 0: the rule reads its own width.
    view.iterations = iterations_at_start(true, view.iterations,
                                          view.deep ? deep_held_width() : view.bot_x - view.top_x);
    if (view.deep &&
        !deep_poster_start(static_cast<int>(width - 1), static_cast<int>(height - 1))) {
        grv_message("the poster %s of %s is not possible: its pixels would be finer than 2^-1015",
                    size, picture);
        return 1;
    }

    // Ctrl-C, a hang-up or a termination while the poster is written: the
    // writer stops at the next row and removes the unfinished file.
    grv_catch_end_signals();
    char text[view_text_size];
    view_text(view, text, sizeof text);
    if (!grv_rows_open(out, static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height),
                       palette, view_keyword, text)) {
        write_failed(out);
        return 1;
    }

    poster_width = width;
    poster_height = height;
    poster_view = view;
    store.assign(static_cast<std::size_t>(store_rows) * static_cast<std::size_t>(width), 0);
    const bool progress = ::isatty(2) == 1;
    int shown = -1;
    std::vector<std::uint8_t> row(static_cast<std::size_t>(width));
    bool ok = true;
    ahead_start(static_cast<int>(height), evaluate_row);
    for (long y = 0; y < height && ok; ++y) {
        if (grv_end_requested()) {
            ahead_stop();
            grv_rows_abandon();
            if (progress)
                std::fputs("\r\033[K", stderr);
            grv_message("the poster %s was interrupted; nothing is written", out);
            return 1;
        }
        ahead_wait(static_cast<int>(y));
        const std::int16_t* values = store.data() + (y % store_rows) * width;
        // The low 8 bits of a value are its colour, as on the screen.
        for (long x = 0; x < width; ++x)
            row[static_cast<std::size_t>(x)] = static_cast<std::uint8_t>(values[x]);
        ok = grv_rows_put(row.data());
        if (progress && ok)
            show_progress(y + 1, height, shown);
    }
    ahead_stop();
    if (!ok || !grv_rows_finish()) {
        write_failed(out);  // the file is removed
        return 1;
    }
    return 0;
}
