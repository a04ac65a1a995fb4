// Zoom videos: a 1280x720 video at 30 frames a second from the default view
// to a view 1e-10 wide on the edge of the seahorse valley at the limit 4096
// (the deep picture's), to H.264 through
// ffmpeg, beside the posters (`velmo --render`) of the same frames, so that
// the video's time is compared with the sum of its frames' poster times.
// The counters say where the video's writer waited: for rows being
// evaluated (the pool's pace), for the encoder to take a frame (the
// encoder's pace), and for ffmpeg to finish after the last frame.
//
// The argument is the video's length in seconds; 10 is the full video,
// shorter ones keep a shared machine free (same path, fewer frames).
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "gravik.h"
#include "gravik_picture.h"
#include "velmo.h"
#include "view_text.h"
#include "zoom_video.h"

namespace {

namespace fs = std::filesystem;

constexpr double deep_x = -0.7436438870372;
constexpr double deep_y = 0.1318259042042;
constexpr double deep_width = 1e-10;

// A folder of the benchmark's own, with the deep view's picture in it.
struct bench_folder {
    std::string path;
    bench_folder()
    {
        std::string pattern = (fs::temp_directory_path() / "velmo-bench-video-XXXXXX").string();
        if (::mkdtemp(pattern.data()) != nullptr)
            path = pattern;
    }
    ~bench_folder()
    {
        if (!path.empty())
            fs::remove_all(path);
    }
    std::string file(const std::string& name) const { return path + "/" + name; }
};

bool put_deep_picture(const std::string& path)
{
    const double height = deep_width * 720 / 1280;
    const picture_view view{1,
                            0,
                            deep_x - deep_width / 2,
                            deep_y - height / 2,
                            deep_x + deep_width / 2,
                            deep_y + height / 2,
                            4096};
    char text[view_text_size];
    view_text(view, text, sizeof text);
    std::uint8_t palette[768];
    for (int i = 0; i < 768; ++i)
        palette[i] = static_cast<std::uint8_t>(i * 37);
    if (!grv_rows_open(path.c_str(), 2, 2, palette, view_keyword, text))
        return false;
    const std::uint8_t row[2] = {1, 2};
    return grv_rows_put(row) && grv_rows_put(row) && grv_rows_finish();
}

int run_velmo(std::vector<std::string> words)
{
    words.insert(words.begin(), "velmo");
    std::vector<char*> argv;
    for (auto& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    return velmo_main(static_cast<std::int16_t>(argv.size() - 1), argv.data());
}

void zoom_video_mp4(benchmark::State& state)
{
    bench_folder folder;
    const std::string seconds = std::to_string(state.range(0));
    if (folder.path.empty() || !put_deep_picture(folder.file("deep.png"))) {
        state.SkipWithError("no picture of the deep view");
        return;
    }
    zoom_video_timing timing{};
    for (auto _ : state) {
        if (run_velmo({"--zoom-video", folder.file("deep.png"), seconds, folder.file("zoom.mp4"),
                       "--size", "1280x720"}) != 0) {
            state.SkipWithError("the video failed");
            return;
        }
        timing = last_zoom_video_timing();
    }
    const double frames = static_cast<double>(timing.frames);
    state.counters["frames"] = frames;
    state.counters["s_per_frame"] = timing.total / frames;
    state.counters["waiting_rows_share"] = timing.waiting_for_rows / timing.total;
    state.counters["waiting_encoder_share"] = timing.waiting_for_encoder / timing.total;
    state.counters["finishing_share"] = timing.finishing / timing.total;
}

// The same frames as PNGs (the folder form), then each frame's poster: the
// posters' time alone is measured.
void zoom_video_frames_as_posters(benchmark::State& state)
{
    bench_folder folder;
    const std::string seconds = std::to_string(state.range(0));
    if (folder.path.empty() || !put_deep_picture(folder.file("deep.png")) ||
        run_velmo({"--zoom-video", folder.file("deep.png"), seconds, folder.file("frames/"),
                   "--size", "1280x720"}) != 0) {
        state.SkipWithError("no frames");
        return;
    }
    const zoom_video_timing png_frames = last_zoom_video_timing();
    std::vector<std::string> frames;
    for (const auto& entry : fs::directory_iterator(folder.file("frames")))
        frames.push_back(entry.path().string());
    for (auto _ : state) {
        for (const std::string& frame : frames) {
            if (run_velmo({"--render", frame, "1280x720", folder.file("poster.png")}) != 0) {
                state.SkipWithError("a poster failed");
                return;
            }
        }
    }
    state.counters["frames"] = static_cast<double>(frames.size());
    state.counters["png_frames_s_per_frame"] =
        png_frames.total / static_cast<double>(png_frames.frames);
}

}  // namespace

BENCHMARK(zoom_video_mp4)->Arg(10)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();
BENCHMARK(zoom_video_frames_as_posters)
    ->Arg(10)
    ->Unit(benchmark::kSecond)
    ->Iterations(1)
    ->UseRealTime();
