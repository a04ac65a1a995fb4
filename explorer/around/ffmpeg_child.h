// ffmpeg as a child process: raw frames (8-bit red, green, blue, row after
// row) on its standard input, an MP4 (H.264, yuv420p) or a WebM (VP9) file
// out. It is started with an argument vector, never through a shell, in a
// process group of its own, so that a Ctrl-C at the terminal reaches
// velmo alone, which then decides what happens to the file. Its messages go
// to a log of its own, whose last line is what a failure says.
#pragma once

#include <cstddef>
#include <cstdint>

enum class video_codec : std::int16_t { h264 = 0, vp9 = 1 };

// Looks for an executable ffmpeg in the folders of PATH; its full name
// into `found`. False when there is none.
[[nodiscard]] bool ffmpeg_find(char* found, std::size_t size);

// Starts `program` encoding width x height frames at `fps` into `path`
// (which it overwrites). False, with why in ffmpeg_failure(), when it
// cannot be started.
[[nodiscard]] bool ffmpeg_start(const char* program, const char* path, video_codec codec, int width,
                                int height, int fps);

// Hands ffmpeg `size` bytes; false once ffmpeg has stopped reading (it
// failed or was stopped). Safe from one thread other than the starter.
[[nodiscard]] bool ffmpeg_write(const std::uint8_t* bytes, std::size_t size);

// Ends the input and waits for ffmpeg: true when it finished the file,
// ending with status 0 and no error logged (it logs only errors).
// Once `stop` says so (a signal asked the program to end) ffmpeg is stopped
// instead.
[[nodiscard]] bool ffmpeg_finish(bool (*stop)());

// Stops ffmpeg at once and waits for it; the file it wrote is the
// caller's to remove.
void ffmpeg_stop();

// Why ffmpeg failed: the last line it wrote, or what went wrong in starting
// or waiting for it.
[[nodiscard]] const char* ffmpeg_failure();
