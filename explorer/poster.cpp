// Posters: `velmo --render PICTURE.png WIDTHxHEIGHT OUT.png` renders the
// picture's view and style at every pixel of a picture of any size, mapped
// as the view maps onto a screen of that size, and writes it with the
// picture's palette. It runs instead of the explorer, with no screen and no
// keyboard: bands of rows are evaluated by the batch evaluator on every
// core, a few bands ahead of the writer, which hands each row to the PNG as
// soon as its band is done. So memory stays flat at any size.
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "gravik.h"
#include "point_batch.h"
#include "velmo.h"

namespace {

// Columns and rows are 16-bit in the evaluator, and the last column and row
// of the mapping (XMAX, YMAX) must fit too.
constexpr long poster_max_side = 32768;
constexpr int band_rows = 8;

constexpr const char* usage = "usage: velmo --render PICTURE.png WIDTHxHEIGHT OUT.png";

// One line on standard error, like the kit's.
void say(const char* format, const char* a = "", const char* b = "") {
    std::fputs("velmo: ", stderr);
    std::fprintf(stderr, format, a, b);
    std::fputc('\n', stderr);
}

// "WIDTHxHEIGHT", each a plain decimal number of 2..poster_max_side.
[[nodiscard]] bool parse_size(const char* text, long& width, long& height) {
    const char* p = text;
    long* sides[2] = {&width, &height};
    for (int i = 0; i < 2; ++i) {
        if (*p < '0' || *p > '9') return false;
        long value = 0;
        while (*p >= '0' && *p <= '9') {
            if (value <= poster_max_side) value = value * 10 + (*p - '0');
            ++p;
        }
        *sides[i] = value;
        if (i == 0) {
            if (*p != 'x') return false;
            ++p;
        }
    }
    return *p == '\0';
}

// The bands being evaluated and waiting to be written: a ring of slots, a
// band going into slot band % slots once the writer has emptied it.
struct band_slot {
    std::vector<std::int16_t> values;
    long band = -1;
    bool ready = false;
};

struct band_ring {
    std::mutex lock;
    std::condition_variable changed;
    std::vector<band_slot> slots;
    long next_band = 0;   // the next band a worker takes
    long written = 0;     // bands the writer has finished with
    long bands = 0;
    bool stop = false;
};

void evaluate_band(long band, long width, long height, const grv_view& view,
                   std::int16_t* values) {
    const long first = band * band_rows;
    const int rows = static_cast<int>(std::min<long>(band_rows, height - first));
    point_rows(0, 1, static_cast<int>(width), static_cast<std::int16_t>(first), 1, rows,
               view.top_x, view.top_y, view.bot_x, view.bot_y, values);
}

void worker(band_ring& ring, long width, long height, const grv_view& view) {
    const auto slots = static_cast<long>(ring.slots.size());
    for (;;) {
        long band = 0;
        band_slot* slot = nullptr;
        {
            std::unique_lock<std::mutex> hold(ring.lock);
            ring.changed.wait(hold, [&] {
                return ring.stop || ring.next_band >= ring.bands ||
                       ring.next_band < ring.written + slots;
            });
            if (ring.stop || ring.next_band >= ring.bands) return;
            band = ring.next_band++;
            slot = &ring.slots[static_cast<std::size_t>(band % slots)];
        }
        evaluate_band(band, width, height, view, slot->values.data());
        {
            const std::lock_guard<std::mutex> hold(ring.lock);
            slot->band = band;
            slot->ready = true;
        }
        ring.changed.notify_all();
    }
}

// A bar on standard error while it is a terminal, redrawn at each percent.
void show_progress(long done, long total, int& shown) {
    const int percent = static_cast<int>(done * 100 / total);
    if (percent == shown) return;
    shown = percent;
    char bar[41];
    const int filled = percent * 40 / 100;
    for (int i = 0; i < 40; ++i) bar[i] = i < filled ? '#' : '.';
    bar[40] = '\0';
    std::fprintf(stderr, "\rvelmo: rendering [%s] %3d%%", bar, percent);
    if (done == total) std::fputc('\n', stderr);
    std::fflush(stderr);
}

// The cores this process may run on (taskset and containers narrow them).
[[nodiscard]] unsigned usable_cores() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0)
        return static_cast<unsigned>(CPU_COUNT(&set));
    return std::max(1u, std::thread::hardware_concurrency());
}

}  // namespace

int render_poster(int argc, char** argv) {
    if (argc != 5) {
        say("%s", usage);
        return 1;
    }
    const char* picture = argv[2];
    const char* size = argv[3];
    const char* out = argv[4];
    long width = 0;
    long height = 0;
    if (!parse_size(size, width, height)) {
        say("the poster size must be WIDTHxHEIGHT, such as 4000x3000, not \"%s\"", size);
        return 1;
    }
    if (width < 2 || height < 2 || width > poster_max_side || height > poster_max_side) {
        say("the poster size %s is not possible: each side is 2 to 32768 pixels", size);
        return 1;
    }
    grv_view view{};
    std::uint8_t palette[768];
    if (!grv_read_picture(picture, view, palette)) return 1;

    // The view maps onto the poster as onto a screen of its size.
    XMAX = static_cast<std::int16_t>(width - 1);
    YMAX = static_cast<std::int16_t>(height - 1);
    style_type = view.style;

    if (!grv_poster_open(out, static_cast<std::uint32_t>(width),
                         static_cast<std::uint32_t>(height), palette, view))
        return 1;

    const unsigned cores = usable_cores();
    band_ring ring;
    ring.bands = (height + band_rows - 1) / band_rows;
    ring.slots.resize(2 * std::size_t{cores});
    for (band_slot& slot : ring.slots)
        slot.values.resize(static_cast<std::size_t>(width) * band_rows);
    std::vector<std::thread> workers;
    for (unsigned i = 0; i < cores; ++i)
        workers.emplace_back(worker, std::ref(ring), width, height, std::cref(view));

    const bool progress = ::isatty(2) == 1;
    int shown = -1;
    std::vector<std::uint8_t> row(static_cast<std::size_t>(width));
    bool ok = true;
    const auto slots = static_cast<long>(ring.slots.size());
    for (long band = 0; band < ring.bands && ok; ++band) {
        band_slot& slot = ring.slots[static_cast<std::size_t>(band % slots)];
        {
            std::unique_lock<std::mutex> hold(ring.lock);
            ring.changed.wait(hold, [&] { return slot.ready && slot.band == band; });
        }
        const long first = band * band_rows;
        const long rows = std::min<long>(band_rows, height - first);
        for (long r = 0; r < rows && ok; ++r) {
            const std::int16_t* values = slot.values.data() + r * width;
            // The low 8 bits of a value are its colour, as on the screen.
            for (long x = 0; x < width; ++x)
                row[static_cast<std::size_t>(x)] = static_cast<std::uint8_t>(values[x]);
            ok = grv_poster_row(row.data());
        }
        {
            const std::lock_guard<std::mutex> hold(ring.lock);
            slot.ready = false;
            ring.written = band + 1;
            if (!ok) ring.stop = true;
        }
        ring.changed.notify_all();
        if (progress && ok) show_progress(first + rows, height, shown);
    }
    for (std::thread& t : workers) t.join();
    if (!ok) {
        if (progress) std::fputc('\n', stderr);
        return 1;  // the row's failure was reported and the file removed
    }
    return grv_poster_finish() ? 0 : 1;
}
