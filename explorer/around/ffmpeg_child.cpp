// ffmpeg as a child process, started with fork and execv.
#include "ffmpeg_child.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>

namespace {

pid_t child = -1;
int input = -1;                   // the write end of ffmpeg's standard input
std::FILE* ffmpeg_log = nullptr;  // ffmpeg's standard error
char failure[256] = "";

void fail_with(const char* text) { std::snprintf(failure, sizeof failure, "%s", text); }

// The last non-empty line of ffmpeg's log, as the failure; kept as it was
// when the log holds nothing. True when there was one.
bool take_last_log_line()
{
    if (ffmpeg_log == nullptr)
        return false;
    std::fflush(ffmpeg_log);
    std::rewind(ffmpeg_log);
    char line[sizeof failure];
    char last[sizeof failure] = "";
    while (std::fgets(line, sizeof line, ffmpeg_log) != nullptr) {
        const std::size_t length = std::strcspn(line, "\r\n");
        line[length] = '\0';
        if (length > 0)
            std::memcpy(last, line, sizeof last);
    }
    if (last[0] != '\0')
        fail_with(last);
    return last[0] != '\0';
}

// Waits for the child, which is stopped once `stop` is raised; true when
// it ended with status 0.
bool wait_child(bool (*stop)())
{
    int status = 0;
    pid_t got = -1;
    while (true) {
        got = ::waitpid(child, &status, 0);
        if (got >= 0 || errno != EINTR)
            break;
        if (stop != nullptr && stop())
            ::kill(child, SIGKILL);
    }
    child = -1;
    if (got < 0) {
        fail_with(std::strerror(errno));
        return false;
    }
    // ffmpeg logs only errors, and some it survives with status 0 (a
    // trailer it could not write on a full disk): any line is a failure.
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0)
        return !take_last_log_line();
    if (WIFSIGNALED(status))
        std::snprintf(failure, sizeof failure, "ffmpeg ended on signal %d", WTERMSIG(status));
    else
        std::snprintf(failure, sizeof failure, "ffmpeg ended with status %d",
                      WIFEXITED(status) ? WEXITSTATUS(status) : -1);
    (void)take_last_log_line();
    return false;
}

void close_input()
{
    if (input >= 0)
        ::close(input);
    input = -1;
}

void close_log()
{
    if (ffmpeg_log != nullptr)
        std::fclose(ffmpeg_log);
    ffmpeg_log = nullptr;
}

}  // namespace

bool ffmpeg_find(char* found, std::size_t size)
{
    const char* path = std::getenv("PATH");
    if (path == nullptr || *path == '\0')
        return false;
    while (true) {
        const char* end = std::strchr(path, ':');
        const int length =
            end == nullptr ? static_cast<int>(std::strlen(path)) : static_cast<int>(end - path);
        // An empty entry is the current folder, as the shell takes it.
        const int written = length == 0 ? std::snprintf(found, size, "./ffmpeg")
                                        : std::snprintf(found, size, "%.*s/ffmpeg", length, path);
        struct stat info {};
        if (written > 0 && static_cast<std::size_t>(written) < size && ::stat(found, &info) == 0 &&
            S_ISREG(info.st_mode) && ::access(found, X_OK) == 0)
            return true;
        if (end == nullptr)
            return false;
        path = end + 1;
    }
}

bool ffmpeg_start(const char* program, const char* path, video_codec codec, int width, int height,
                  int fps)
{
    failure[0] = '\0';
    char size[32];
    char rate[16];
    std::snprintf(size, sizeof size, "%dx%d", width, height);
    std::snprintf(rate, sizeof rate, "%d", fps);
    // Everything the child needs is made before the fork: velmo's pool may
    // have threads, and a child of a threaded process must not allocate.
    const char* h264[] = {"-c:v",     "libx264", "-preset",   "faster",     "-crf", "18",
                          "-pix_fmt", "yuv420p", "-movflags", "+faststart", "-f",   "mp4"};
    const char* vp9[] = {"-c:v",     "libvpx-vp9", "-crf",      "31",   "-b:v",      "0",
                         "-row-mt",  "1",          "-deadline", "good", "-cpu-used", "4",
                         "-pix_fmt", "yuv420p",    "-f",        "webm"};
    const char* arguments[48] = {"ffmpeg", "-hide_banner", "-nostats", "-loglevel",
                                 "error",  "-f",           "rawvideo", "-pixel_format",
                                 "rgb24",  "-video_size",  size,       "-framerate",
                                 rate,     "-i",           "pipe:0",   "-an"};
    int count = 16;
    const char** codec_arguments = codec == video_codec::h264 ? h264 : vp9;
    const int codec_count = codec == video_codec::h264 ? static_cast<int>(std::size(h264))
                                                       : static_cast<int>(std::size(vp9));
    for (int i = 0; i < codec_count; ++i)
        arguments[count++] = codec_arguments[i];
    arguments[count++] = "-y";
    arguments[count++] = path;
    arguments[count] = nullptr;

    ffmpeg_log = std::tmpfile();
    if (ffmpeg_log == nullptr) {
        fail_with(std::strerror(errno));
        return false;
    }
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) {
        fail_with(std::strerror(errno));
        close_log();
        return false;
    }
    const int null_out = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    const int log_fd = fileno(ffmpeg_log);
    child = ::fork();
    if (child == 0) {
        // Only calls that are safe after a fork from here on.
        ::setpgid(0, 0);
        if (::dup2(ends[0], 0) < 0 || (null_out >= 0 && ::dup2(null_out, 1) < 0) ||
            ::dup2(log_fd, 2) < 0)
            ::_exit(126);
        // velmo ignores SIGPIPE, which ffmpeg would inherit.
        ::signal(SIGPIPE, SIG_DFL);
        ::execv(program, const_cast<char* const*>(arguments));
        ::_exit(127);
    }
    const int fork_error = errno;
    ::close(ends[0]);
    if (null_out >= 0)
        ::close(null_out);
    if (child < 0) {
        fail_with(std::strerror(fork_error));
        ::close(ends[1]);
        close_log();
        return false;
    }
    input = ends[1];
    return true;
}

bool ffmpeg_write(const std::uint8_t* bytes, std::size_t size)
{
    while (size > 0) {
        const ssize_t written = ::write(input, bytes, size);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;  // EPIPE: ffmpeg has stopped
        }
        bytes += written;
        size -= static_cast<std::size_t>(written);
    }
    return true;
}

bool ffmpeg_finish(bool (*stop)())
{
    close_input();
    if (child > 0 && stop != nullptr && stop())
        ::kill(child, SIGKILL);
    const bool ok = child > 0 && wait_child(stop);
    close_log();
    return ok;
}

void ffmpeg_stop()
{
    close_input();
    if (child > 0) {
        ::kill(child, SIGKILL);
        (void)wait_child(nullptr);
    }
    close_log();
}

const char* ffmpeg_failure() { return failure; }
