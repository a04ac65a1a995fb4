// Zoom videos: `velmo --zoom-video TO.png SECONDS OUT [--from FROM.png]
// [--size WxH] [--fps N] [--cycle STEPS]` zooms from FROM's view (the
// default view without it) to TO's in SECONDS seconds at N frames a second
// (30), each frame WxH (1280x720) in TO's style and palette, along the
// path of zoom_path.h. OUT ending in .mp4 is H.264, in .webm VP9, both made
// by a child ffmpeg; OUT naming a folder (or ending in /) gets numbered PNG
// frames, each carrying its view. --cycle turns the palette by STEPS
// registers a frame, as colour cycling does.
//
// Every frame is the poster of its view: the same evaluation, one stream of
// rows on the worker pool that runs on across the frames' edges, so no core
// waits at the end of a frame.
#pragma once

// Run by start-up instead of the explorer; returns the exit status.
int zoom_video(int argc, char** argv);

// Where the last video's time went, for the benchmarks: all of it, the
// writer waiting for rows being evaluated, waiting for the encoder to take
// a frame, and waiting for it to finish after the last frame.
struct zoom_video_timing {
    double total;
    double waiting_for_rows;
    double waiting_for_encoder;
    double finishing;
    long frames;
};
[[nodiscard]] zoom_video_timing last_zoom_video_timing();
