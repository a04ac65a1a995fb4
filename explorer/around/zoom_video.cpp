// Zoom videos, as zoom_video.h describes them. Rows of all the frames are
// one stream for the worker pool (a unit is one row of one frame), a few
// rows ahead of the writer, which turns each row into the frame's PNG or
// into the frame's colours for ffmpeg. A writer thread hands finished
// frames to ffmpeg while the next ones are evaluated, so the encoder and
// the evaluation overlap; memory stays a few frames whatever the length.
#include "zoom_video.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "colour_cycle.h"
#include "deep_mode.h"
#include "deep_zoom_path.h"
#include "ffmpeg_child.h"
#include "gravik_picture.h"
#include "iterations.h"
#include "point_batch.h"
#include "pool.h"
#include "velmo.h"
#include "view_text.h"
#include "zoom_path.h"

namespace {

constexpr const char* usage =
    "usage: velmo --zoom-video TO.png SECONDS OUT [--from FROM.png] [--size WxH] [--fps N] "
    "[--cycle STEPS]";

constexpr long most_side = 65535;       // a PNG frame's, as a poster's
constexpr long most_video_side = 8192;  // what the encoders take at every level
constexpr int most_fps = 240;
constexpr double most_seconds = 36000.0;
constexpr long most_frames = 10000000;

enum class out_form : std::int16_t { folder = 0, mp4 = 1, webm = 2 };

// What the command line asks for, checked.
struct video_plan {
    const char* to_path = nullptr;
    const char* from_path = nullptr;
    const char* out = nullptr;
    out_form form = out_form::folder;
    picture_view from{};
    picture_view to{};
    std::array<std::uint8_t, 768> palette{};
    long width = 1280;
    long height = 720;
    int fps = 30;
    int cycle = 0;
    long frames = 0;
    int digits = 5;  // of a frame's number in its PNG's name
    char ffmpeg[4096] = "";
    // OUT's folder and name, and the temporary beside it
    char parent[4096] = "";
    char base[4096] = "";
    std::string temporary;
    // FROM or TO is a deep view: the path is deep_zoom_path.h's.
    bool deep = false;
};

video_plan plan;
zoom_video_timing timing{};

// Ctrl-C, a hang-up or a termination (the kit's catcher, as for a
// poster): the writer stops at the next row.
void catch_interrupts()
{
    grv_catch_end_signals();
    // ffmpeg ending early shows as a failed write, not as a signal.
    signal(SIGPIPE, SIG_IGN);
}

bool progress_shown = false;

void clear_progress()
{
    if (progress_shown)
        std::fputs("\r\033[K", stderr);
    progress_shown = false;
}

// A bar on standard error while it is a terminal: frames done and the time
// left at the pace so far.
void show_progress(long done, long total, double elapsed)
{
    if (::isatty(2) != 1)
        return;
    char bar[31];
    const long filled = done * 30 / total;
    for (long i = 0; i < 30; ++i)
        bar[i] = i < filled ? '#' : '.';
    bar[30] = '\0';
    const long left = static_cast<long>(
        std::lround(elapsed / static_cast<double>(done) * static_cast<double>(total - done)));
    std::fprintf(stderr, "\rvelmo: zoom video [%s] %ld/%ld frames, %ld:%02ld left", bar, done,
                 total, left / 60, left % 60);
    progress_shown = true;
    if (done == total) {
        std::fputc('\n', stderr);
        progress_shown = false;
    }
    std::fflush(stderr);
}

[[nodiscard]] bool ends_with(const char* text, const char* end)
{
    const std::size_t length = std::strlen(text);
    const std::size_t end_length = std::strlen(end);
    return length >= end_length && strcasecmp(text + length - end_length, end) == 0;
}

// A whole number in [least, most], in plain decimal with an optional sign.
[[nodiscard]] bool parse_whole(const char* text, long least, long most, long& value)
{
    const char* p = text;
    bool negative = false;
    if (*p == '-' || *p == '+') {
        negative = *p == '-';
        ++p;
    }
    if (*p < '0' || *p > '9')
        return false;
    long magnitude = 0;
    for (; *p >= '0' && *p <= '9'; ++p)
        if (magnitude <= 1000000000L)
            magnitude = magnitude * 10 + (*p - '0');
    if (*p != '\0')
        return false;
    value = negative ? -magnitude : magnitude;
    return value >= least && value <= most;
}

// Seconds: digits with at most one decimal point, greater than 0.
[[nodiscard]] bool parse_seconds(const char* text, double& seconds)
{
    int digits = 0;
    int points = 0;
    for (const char* p = text; *p != '\0'; ++p) {
        if (*p >= '0' && *p <= '9')
            ++digits;
        else if (*p == '.')
            ++points;
        else
            return false;
    }
    if (digits == 0 || points > 1)
        return false;
    seconds = std::strtod(text, nullptr);
    return seconds > 0.0 && seconds <= most_seconds;
}

[[nodiscard]] bool folder_is_empty(const char* path)
{
    DIR* folder = ::opendir(path);
    if (folder == nullptr)
        return false;
    bool empty = true;
    while (const dirent* entry = ::readdir(folder)) {
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0) {
            empty = false;
            break;
        }
    }
    ::closedir(folder);
    return empty;
}

// OUT's folder and last name, trailing slashes left out; false when too long.
[[nodiscard]] bool split_out(const char* out)
{
    std::size_t length = std::strlen(out);
    while (length > 1 && out[length - 1] == '/')
        --length;
    std::size_t slash = length;
    while (slash > 0 && out[slash - 1] != '/')
        --slash;
    const std::size_t base_length = length - slash;
    if (base_length >= sizeof plan.base || slash >= sizeof plan.parent)
        return false;
    std::memcpy(plan.base, out + slash, base_length);
    plan.base[base_length] = '\0';
    if (slash == 0) {
        std::strcpy(plan.parent, ".");
    } else {
        // The folder keeps its one slash when it is the root.
        const std::size_t parent_length = slash == 1 ? 1 : slash - 1;
        std::memcpy(plan.parent, out, parent_length);
        plan.parent[parent_length] = '\0';
    }
    return true;
}

// Which kind of OUT, and whether it may be made; one line when not.
[[nodiscard]] bool choose_out(const char* out)
{
    if (*out == '\0') {
        grv_message("the video's name is empty");
        return false;
    }
    struct stat info {};
    const bool exists = ::stat(out, &info) == 0;
    if (exists && S_ISDIR(info.st_mode)) {
        plan.form = out_form::folder;
        if (!folder_is_empty(out)) {
            grv_message("cannot make the video %s: the folder is not empty", out);
            return false;
        }
    } else if (ends_with(out, "/")) {
        plan.form = out_form::folder;
        if (exists || errno != ENOENT) {
            grv_message("cannot make the video %s: %s", out,
                        exists ? "it is not a folder" : std::strerror(errno));
            return false;
        }
    } else if (ends_with(out, ".mp4") || ends_with(out, ".webm")) {
        plan.form = ends_with(out, ".mp4") ? out_form::mp4 : out_form::webm;
        if (exists && !S_ISREG(info.st_mode)) {
            grv_message("cannot make the video %s: it is not a plain file", out);
            return false;
        }
        if (exists && ::access(out, W_OK) != 0) {
            grv_message("cannot make the video %s: %s", out, std::strerror(errno));
            return false;
        }
    } else {
        grv_message("the video %s must end in .mp4 or .webm, or name a folder for PNG frames", out);
        return false;
    }
    if (!split_out(out)) {
        grv_message("cannot make the video %s: %s", out, std::strerror(ENAMETOOLONG));
        return false;
    }
    if (plan.base[0] == '\0' || std::strcmp(plan.base, ".") == 0 ||
        std::strcmp(plan.base, "..") == 0) {
        grv_message("cannot make the video %s: it names no file or folder of its own", out);
        return false;
    }
    return true;
}

// The options after TO SECONDS OUT, each once; one line on the first wrong.
[[nodiscard]] bool read_options(int argc, char** argv, const char*& size, const char*& fps,
                                const char*& cycle)
{
    const char* names[4] = {"--from", "--size", "--fps", "--cycle"};
    const char** values[4] = {&plan.from_path, &size, &fps, &cycle};
    for (int i = 5; i < argc; i += 2) {
        int which = -1;
        for (int n = 0; n < 4; ++n)
            if (std::strcmp(argv[i], names[n]) == 0)
                which = n;
        if (which < 0) {
            grv_message("unknown option %s; %s", argv[i], usage);
            return false;
        }
        if (i + 1 >= argc) {
            grv_message("the option %s needs a value; %s", argv[i], usage);
            return false;
        }
        if (*values[which] != nullptr) {
            grv_message("the option %s is given twice", argv[i]);
            return false;
        }
        *values[which] = argv[i + 1];
    }
    return true;
}

// Everything checked before anything is rendered or written.
[[nodiscard]] bool make_plan(int argc, char** argv)
{
    plan = video_plan{};
    if (argc < 5) {
        grv_message("%s", usage);
        return false;
    }
    plan.to_path = argv[2];
    plan.out = argv[4];
    const char* size = nullptr;
    const char* fps = nullptr;
    const char* cycle = nullptr;
    if (!read_options(argc, argv, size, fps, cycle))
        return false;
    double seconds = 0.0;
    if (!parse_seconds(argv[3], seconds)) {
        grv_message(
            "the video's length must be a number of seconds above 0 and up to %.0f, "
            "such as 10 or 2.5, not \"%s\"",
            most_seconds, argv[3]);
        return false;
    }
    if (!choose_out(plan.out))
        return false;
    const bool video = plan.form != out_form::folder;
    if (size != nullptr) {
        const long most = video ? most_video_side : most_side;
        if (!parse_picture_size(size, plan.width, plan.height)) {
            grv_message("the frame size must be WIDTHxHEIGHT, such as 1280x720, not \"%s\"", size);
            return false;
        }
        if (plan.width < 2 || plan.height < 2 || plan.width > most || plan.height > most) {
            grv_message("the frame size %s is not possible: each side is 2 to %ld pixels", size,
                        most);
            return false;
        }
        // yuv420p halves both sides for colour.
        if (video && (plan.width % 2 != 0 || plan.height % 2 != 0)) {
            grv_message("the frame size %s is not possible in a video: each side must be even",
                        size);
            return false;
        }
    }
    long number = 0;
    if (fps != nullptr) {
        if (!parse_whole(fps, 1, most_fps, number)) {
            grv_message(
                "the frame rate must be a whole number of 1 to %d frames a second, not "
                "\"%s\"",
                most_fps, fps);
            return false;
        }
        plan.fps = static_cast<int>(number);
    }
    if (cycle != nullptr) {
        if (!parse_whole(cycle, -cycle_registers, cycle_registers, number)) {
            grv_message(
                "the colour cycle must be a whole number of -%d to %d registers a frame, "
                "not \"%s\"",
                cycle_registers, cycle_registers, cycle);
            return false;
        }
        plan.cycle = static_cast<int>(number);
    }
    const double frames = std::round(seconds * plan.fps);
    if (frames < 2.0 || frames > static_cast<double>(most_frames)) {
        grv_message(
            "a video of %s seconds at %d frames a second has %.0f frames; it needs 2 to "
            "%ld",
            argv[3], plan.fps, frames, most_frames);
        return false;
    }
    plan.frames = static_cast<long>(frames);
    for (long last = plan.frames - 1; last >= 100000; last /= 10)
        ++plan.digits;
    if (!threads_from_environment())
        return false;

    std::uint8_t palette[768];
    if (!read_picture_view(plan.to_path, plan.to, palette, true))
        return false;
    std::memcpy(plan.palette.data(), palette, sizeof palette);
    // Reading FROM's deep view replaces TO's as the held one.
    if (plan.to.deep)
        deep_zoom_keep_end(1);
    if (plan.from_path != nullptr) {
        if (!read_picture_view(plan.from_path, plan.from, palette, false))
            return false;
        if (plan.from.deep)
            deep_zoom_keep_end(0);
    } else {
        // The view the explorer starts on.
        plan.from.top_x = -2.2;
        plan.from.top_y = -1.2;
        plan.from.bot_x = 0.6;
        plan.from.bot_y = 1.2;
    }
    plan.deep = plan.to.deep || plan.from.deep;
    const char* deep_end = plan.to.deep ? plan.to_path : plan.from_path;
    if (plan.deep && !deep_mode_built()) {
        grv_message(
            "cannot zoom to or from the deep view of %s: this velmo was built without "
            "MPFR (libmpfr-dev)",
            deep_end);
        return false;
    }
    const int deep_path =
        plan.deep ? deep_zoom_start(plan.from, plan.to, plan.width, plan.height) : 0;
    if (deep_path == 2) {
        grv_message(
            "cannot zoom to or from the deep view of %s at %ldx%ld: its pixels would be finer "
            "than 2^-1015",
            deep_end, plan.width, plan.height);
        return false;
    }
    if (plan.deep ? deep_path != 0 : !zoom_possible(plan.from, plan.to)) {
        grv_message(
            "cannot zoom from %s to %s: a view is empty, flipped against the other or "
            "not finite",
            plan.from_path != nullptr ? plan.from_path : "the default view", plan.to_path);
        return false;
    }
    if (video && !ffmpeg_find(plan.ffmpeg, sizeof plan.ffmpeg)) {
        grv_message(
            "cannot make the video %s: ffmpeg is not installed (the Debian package "
            "ffmpeg); a folder as OUT gives PNG frames without it",
            plan.out);
        return false;
    }
    return true;
}

// The temporary beside OUT that becomes OUT when the video is done; made
// now, so that an OUT that cannot be written is said before rendering.
[[nodiscard]] bool make_temporary()
{
    std::string name = std::string(plan.parent) + "/." + plan.base + ".velmo-XXXXXX";
    std::vector<char> pattern(name.begin(), name.end());
    pattern.push_back('\0');
    if (plan.form == out_form::folder) {
        if (::mkdtemp(pattern.data()) == nullptr) {
            grv_message("cannot make the video %s: %s", plan.out, std::strerror(errno));
            return false;
        }
    } else {
        const int fd = ::mkstemp(pattern.data());
        if (fd < 0) {
            grv_message("cannot make the video %s: %s", plan.out, std::strerror(errno));
            return false;
        }
        // The permissions any new file gets.
        const mode_t mask = ::umask(0);
        ::umask(mask);
        (void)::fchmod(fd, 0666 & ~mask);
        ::close(fd);
    }
    plan.temporary = pattern.data();
    return true;
}

std::string frame_path(const std::string& folder, long k)
{
    char name[32];
    std::snprintf(name, sizeof name, "/frame-%0*ld.png", plan.digits, k);
    return folder + name;
}

// The temporary and what it holds, after a failure.
void remove_temporary(long frames_written)
{
    if (plan.temporary.empty())
        return;
    if (plan.form == out_form::folder) {
        for (long k = 0; k < frames_written; ++k)
            ::unlink(frame_path(plan.temporary, k).c_str());
        ::rmdir(plan.temporary.c_str());
    } else {
        ::unlink(plan.temporary.c_str());
    }
    plan.temporary.clear();
}

// --- Each frame's view and limit -------------------------------------------------

// Frame k's view, at its limit: TO's (or the one --iterations gives) on
// every frame, or under "--iterations auto" the rule's for the frame's own
// width, so that a frame is the poster --render draws of it.
// On a deep path the frame's view is computed once, when its job starts,
// and a deep frame becomes the held view.
picture_view frame_view(long k)
{
    picture_view view = plan.deep ? deep_zoom_frame(k, plan.frames)
                                  : zoom_frame_view(plan.from, plan.to, k, plan.frames);
    if (plan.deep)
        view.iterations = plan.to.iterations;
    if (iterations_automatic())
        view.iterations =
            auto_iteration_limit(view.deep ? deep_held_width() : view.bot_x - view.top_x);
    return view;
}

// --- The rows on the pool -----------------------------------------------------

constexpr int store_rows = ahead_window + 2;
std::vector<std::int16_t> store;
long job_first_frame = 0;
// The one frame of a job on a deep path.
picture_view job_view{};

void evaluate_unit(int unit)
{
    const long k = job_first_frame + unit / plan.height;
    const int row = static_cast<int>(unit % plan.height);
    const picture_view view = plan.deep ? job_view : frame_view(k);
    std::int16_t* values =
        store.data() + static_cast<std::ptrdiff_t>(unit % store_rows) * plan.width;
    point_poster_row(0, static_cast<int>(plan.width), row, static_cast<int>(plan.width - 1),
                     static_cast<int>(plan.height - 1), view.top_x, view.top_y, view.bot_x,
                     view.bot_y, values);
}

// --- Frames to ffmpeg ---------------------------------------------------------

// Finished frames wait in slots for the writer thread: the evaluation runs
// on while ffmpeg takes the frame before.
constexpr int frame_slots = 3;
std::vector<std::uint8_t> slots[frame_slots];
std::mutex slot_lock;
std::condition_variable slot_changed;
int slots_filled = 0;  // frames waiting, taken in order from slot_next_out
int slot_next_out = 0;
bool slots_closed = false;
std::atomic<bool> encoder_failed{false};

void hand_frames_to_ffmpeg()
{
    const std::size_t frame_bytes = static_cast<std::size_t>(plan.width * plan.height * 3);
    while (true) {
        int slot = 0;
        {
            std::unique_lock<std::mutex> hold(slot_lock);
            slot_changed.wait(hold, [] { return slots_filled > 0 || slots_closed; });
            if (slots_filled == 0)
                return;
            slot = slot_next_out;
        }
        const bool ok = ffmpeg_write(slots[slot].data(), frame_bytes);
        {
            std::lock_guard<std::mutex> hold(slot_lock);
            --slots_filled;
            slot_next_out = (slot_next_out + 1) % frame_slots;
        }
        slot_changed.notify_all();
        if (!ok) {
            encoder_failed = true;
            return;
        }
    }
}

// Waits until a slot is free (or the encoder failed, or a signal came).
void wait_for_free_slot()
{
    std::unique_lock<std::mutex> hold(slot_lock);
    while (slots_filled == frame_slots && !encoder_failed && !grv_end_requested())
        slot_changed.wait_for(hold, std::chrono::milliseconds(50));
}

void hand_over_slot()
{
    {
        std::lock_guard<std::mutex> hold(slot_lock);
        ++slots_filled;
    }
    slot_changed.notify_all();
}

void close_slots()
{
    {
        std::lock_guard<std::mutex> hold(slot_lock);
        slots_closed = true;
    }
    slot_changed.notify_all();
}

[[nodiscard]] double seconds_since(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Why the run ended early, for the one line.
enum class stop_reason : std::int16_t { none = 0, interrupted = 1, frame = 2, encoder = 3 };

// Renders every frame into its PNG or into ffmpeg. Returns why it stopped
// early, none when every frame is out; frames_written counts finished PNGs.
stop_reason render_frames(long& frames_written)
{
    const bool folder = plan.form == out_form::folder;
    const long height = plan.height;
    const long width = plan.width;
    const auto started = std::chrono::steady_clock::now();
    std::vector<std::uint8_t> row(static_cast<std::size_t>(width));
    std::array<std::uint8_t, 768> shown{};
    std::uint8_t frame_palette[768];
    int slot_in = 0;
    std::uint8_t* rgb = nullptr;
    store.assign(static_cast<std::size_t>(store_rows) * static_cast<std::size_t>(width), 0);
    const long frames_per_job = std::max(1L, static_cast<long>(ahead_most_units) / height);
    for (long first = 0; first < plan.frames;) {
        // The evaluator's limit is the program's: a job holds frames of one
        // limit, set while the pool is idle between jobs. On a deep path a
        // job is one frame, whose view (and reference orbit) is the held
        // one while it is drawn.
        if (plan.deep) {
            job_view = frame_view(first);
            deep_view_drawn = job_view.deep;
        }
        const std::int32_t limit = plan.deep ? job_view.iterations : frame_view(first).iterations;
        long job_frames = 1;
        while (!plan.deep && job_frames < std::min(frames_per_job, plan.frames - first) &&
               frame_view(first + job_frames).iterations == limit)
            ++job_frames;
        iteration_limit = limit;
        job_first_frame = first;
        const int units = static_cast<int>(job_frames * height);
        ahead_start(units, evaluate_unit);
        for (int unit = 0; unit < units; ++unit) {
            const long k = first + unit / height;
            const long y = unit % height;
            stop_reason stop = stop_reason::none;
            if (grv_end_requested())
                stop = stop_reason::interrupted;
            else if (encoder_failed)
                stop = stop_reason::encoder;
            if (stop != stop_reason::none) {
                ahead_stop();
                return stop;
            }
            if (y == 0) {
                // Frame k's colours: the palette turned by its cycle.
                cycle_shown(plan.palette, static_cast<int>((k * plan.cycle) % cycle_registers),
                            shown);
                if (folder) {
                    std::memcpy(frame_palette, shown.data(), sizeof frame_palette);
                    char text[view_text_size];
                    view_text(plan.deep ? job_view : frame_view(k), text, sizeof text);
                    if (!grv_rows_open(frame_path(plan.temporary, k).c_str(),
                                       static_cast<std::uint32_t>(width),
                                       static_cast<std::uint32_t>(height), frame_palette,
                                       view_keyword, text)) {
                        ahead_stop();
                        return stop_reason::frame;
                    }
                } else {
                    const auto wait_start = std::chrono::steady_clock::now();
                    wait_for_free_slot();
                    timing.waiting_for_encoder += seconds_since(wait_start);
                    if (encoder_failed || grv_end_requested()) {
                        ahead_stop();
                        return grv_end_requested() ? stop_reason::interrupted
                                                   : stop_reason::encoder;
                    }
                    rgb = slots[slot_in].data();
                }
            }
            const auto wait_start = std::chrono::steady_clock::now();
            ahead_wait(unit);
            timing.waiting_for_rows += seconds_since(wait_start);
            const std::int16_t* values = store.data() + (unit % store_rows) * width;
            // The low 8 bits of a value are its colour, as on the screen.
            if (folder) {
                for (long x = 0; x < width; ++x)
                    row[static_cast<std::size_t>(x)] = static_cast<std::uint8_t>(values[x]);
                if (!grv_rows_put(row.data())) {
                    ahead_stop();
                    return stop_reason::frame;
                }
            } else {
                std::uint8_t* out = rgb + y * width * 3;
                for (long x = 0; x < width; ++x) {
                    const auto colour =
                        static_cast<std::size_t>(static_cast<std::uint8_t>(values[x]));
                    out[3 * x] = shown[3 * colour];
                    out[3 * x + 1] = shown[3 * colour + 1];
                    out[3 * x + 2] = shown[3 * colour + 2];
                }
            }
            if (y == height - 1) {
                if (folder) {
                    if (!grv_rows_finish()) {
                        ahead_stop();
                        return stop_reason::frame;
                    }
                    frames_written = k + 1;
                } else {
                    hand_over_slot();
                    slot_in = (slot_in + 1) % frame_slots;
                }
                show_progress(k + 1, plan.frames, seconds_since(started));
            }
        }
        ahead_stop();
        first += job_frames;
    }
    return stop_reason::none;
}

// Puts the finished temporary in OUT's place: the file on the disk first.
[[nodiscard]] bool put_in_place()
{
    const std::string target = std::string(plan.parent) + "/" + plan.base;
    if (plan.form != out_form::folder) {
        const int fd = ::open(plan.temporary.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0 || ::fsync(fd) != 0) {
            const int error = errno;
            if (fd >= 0)
                ::close(fd);
            errno = error;
            return false;
        }
        ::close(fd);
    }
    if (::rename(plan.temporary.c_str(), target.c_str()) != 0)
        return false;
    plan.temporary.clear();
    return true;
}

}  // namespace

zoom_video_timing last_zoom_video_timing() { return timing; }

int zoom_video(int argc, char** argv)
{
    timing = zoom_video_timing{};
    if (!make_plan(argc, argv))
        return 1;
    // Every frame in TO's style.
    style_type = plan.to.style;
    // The iteration limit: every frame at TO's, or at the one --iterations
    // gives, or under "auto" each frame at the rule's for its width
    // (frame_view); every frame's view carries its limit.
    plan.to.iterations =
        iterations_at_start(true, plan.to.iterations, plan.to.bot_x - plan.to.top_x);
    catch_interrupts();
    if (!make_temporary())
        return 1;
    const auto started = std::chrono::steady_clock::now();
    const bool folder = plan.form == out_form::folder;
    std::thread writer;
    if (!folder) {
        const video_codec codec = plan.form == out_form::mp4 ? video_codec::h264 : video_codec::vp9;
        if (!ffmpeg_start(plan.ffmpeg, plan.temporary.c_str(), codec, static_cast<int>(plan.width),
                          static_cast<int>(plan.height), plan.fps)) {
            grv_message("cannot start ffmpeg for the video %s: %s", plan.out, ffmpeg_failure());
            remove_temporary(0);
            return 1;
        }
        for (auto& slot : slots)
            slot.assign(static_cast<std::size_t>(plan.width * plan.height * 3), 0);
        slots_filled = 0;
        slot_next_out = 0;
        slots_closed = false;
        encoder_failed = false;
        writer = std::thread(hand_frames_to_ffmpeg);
    }
    long frames_written = 0;
    stop_reason stop = render_frames(frames_written);
    if (!folder) {
        close_slots();
        const auto finish_start = std::chrono::steady_clock::now();
        if (stop == stop_reason::interrupted) {
            ffmpeg_stop();  // the writer's write fails, and it ends
            writer.join();
        } else {
            // The writer ends when every frame is handed over, or has
            // already ended on ffmpeg's failure, which ffmpeg then tells.
            writer.join();
            const bool finished = ffmpeg_finish(grv_end_requested) && !encoder_failed;
            if (grv_end_requested())
                stop = stop_reason::interrupted;
            else if (!finished)
                stop = stop_reason::encoder;
        }
        timing.finishing = seconds_since(finish_start);
        for (auto& slot : slots)
            std::vector<std::uint8_t>().swap(slot);
    }
    std::vector<std::int16_t>().swap(store);
    // The next picture of this process is drawn in doubles unless it says.
    if (plan.deep) {
        deep_view_drawn = false;
        deep_zoom_end();
    }
    timing.total = seconds_since(started);
    timing.frames = plan.frames;
    clear_progress();
    switch (stop) {
    case stop_reason::interrupted:
        grv_rows_abandon();
        remove_temporary(frames_written);
        grv_message("the video %s was interrupted; nothing is written", plan.out);
        return 1;
    case stop_reason::frame:
        grv_message("cannot write the video %s: %s", plan.out, grv_picture_failure());
        remove_temporary(frames_written);
        return 1;
    case stop_reason::encoder:
        grv_message("ffmpeg failed to make the video %s: %s", plan.out,
                    ffmpeg_failure()[0] != '\0' ? ffmpeg_failure() : "it stopped taking frames");
        remove_temporary(frames_written);
        return 1;
    case stop_reason::none:
        break;
    }
    if (!put_in_place()) {
        grv_message("cannot write the video %s: %s", plan.out, std::strerror(errno));
        remove_temporary(frames_written);
        return 1;
    }
    return 0;
}
