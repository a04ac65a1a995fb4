// Runs a built program as a user does, for the bad-input audit: in a folder
// of its own, with chosen environment variables, standard input fed from
// bytes, standard output and standard error captured, and a time limit after
// which it is killed and counted as hung. After every run the device nodes
// that tests write to must still be the devices they were (tests run as
// root, and a program that removes a failed output could delete them).
#pragma once

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "test_support.h"

namespace audit {

using bytes = std::string;

struct outcome {
    bytes out, err;
    int status = -1;    // exit status; -1 when killed by a signal
    int signal = 0;     // the signal that killed it, 0 if none
    bool hung = false;  // still running at the time limit, then killed
};

struct options {
    std::vector<std::string> args;
    bytes input;
    // Variables to set (a value) or to remove (no value); VELMO_* variables
    // not named here are removed, VELMO_VIDEO is headless unless named.
    std::map<std::string, std::optional<std::string>> env;
    int seconds = 60;
    bool as_nobody = false;  // run as user and group 65534
    // A full disk without root: no file may grow beyond this many bytes
    // (0: no limit), and SIGXFSZ is ignored, so writes fail with EFBIG.
    long file_size_limit = 0;
    // Standard input read from this file in place of `input` (empty: `input`).
    std::string input_file;
    // Standard input stays open after `input`, until the program ends.
    bool keep_input_open = false;
    // `input` is written only once standard output holds this text.
    bytes input_after;
    // Called now and then while the program runs, with its process id, until
    // it returns true: to signal it at a chosen point.
    std::function<bool(pid_t)> while_running;
};

inline bool char_device(const char* path, dev_t rdev)
{
    struct stat info {};
    return stat(path, &info) == 0 && S_ISCHR(info.st_mode) && info.st_rdev == rdev;
}

// /dev/null, /dev/zero and /dev/full are what every Linux system has.
inline void expect_devices_intact()
{
    EXPECT_TRUE(char_device("/dev/null", makedev(1, 3))) << "/dev/null damaged";
    EXPECT_TRUE(char_device("/dev/zero", makedev(1, 5))) << "/dev/zero damaged";
    EXPECT_TRUE(char_device("/dev/full", makedev(1, 7))) << "/dev/full damaged";
}

inline outcome run(const std::string& program, const std::filesystem::path& folder,
                   const options& o)
{
    signal(SIGPIPE, SIG_IGN);
    int in[2], out[2], err[2];
    if (pipe(in) != 0 || pipe(out) != 0 || pipe(err) != 0)
        throw std::runtime_error("pipe");
    std::vector<std::string> words{program};
    words.insert(words.end(), o.args.begin(), o.args.end());
    std::vector<char*> argv;
    for (auto& w : words)
        argv.push_back(w.data());
    argv.push_back(nullptr);

    // User nobody runs a copy that user can reach.
    std::optional<test_support::reachable_copy> copy;
    if (o.as_nobody)
        copy.emplace(program);
    const std::string& run_program = copy ? copy->path() : program;
    const pid_t child = fork();
    if (child < 0)
        throw std::runtime_error("fork");
    if (child == 0) {
        if (o.input_file.empty()) {
            dup2(in[0], 0);
        } else {
            const int file = open(o.input_file.c_str(), O_RDONLY);
            if (file < 0 || dup2(file, 0) != 0)
                _exit(123);
            close(file);
        }
        dup2(out[1], 1);
        dup2(err[1], 2);
        for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]})
            close(fd);
        for (const char* v : {"VELMO_KEYS", "VELMO_TYPEAHEAD", "VELMO_RECORD", "VELMO_SNAPSHOT"})
            unsetenv(v);
        setenv("VELMO_VIDEO", "headless", 1);
        for (const auto& [name, value] : o.env) {
            if (value)
                setenv(name.c_str(), value->c_str(), 1);
            else
                unsetenv(name.c_str());
        }
        if (chdir(folder.c_str()) != 0)
            _exit(126);
        if (o.as_nobody && (setgid(65534) != 0 || setuid(65534) != 0))
            _exit(125);
        if (o.file_size_limit > 0) {
            signal(SIGXFSZ, SIG_IGN);  // stays ignored across exec
            const rlimit limit{static_cast<rlim_t>(o.file_size_limit),
                               static_cast<rlim_t>(o.file_size_limit)};
            if (setrlimit(RLIMIT_FSIZE, &limit) != 0)
                _exit(124);
        }
        execv(run_program.c_str(), argv.data());
        _exit(127);
    }
    close(in[0]);
    close(out[1]);
    close(err[1]);
    fcntl(in[1], F_SETFL, O_NONBLOCK);

    outcome r;
    std::size_t fed = 0;
    bool input_open = !o.input.empty();  // bytes of `input` still to be written
    if (!input_open && !o.keep_input_open) {
        close(in[1]);
        in[1] = -1;
    }
    bool watching = static_cast<bool>(o.while_running);
    timespec start{};
    clock_gettime(CLOCK_MONOTONIC, &start);
    bool out_open = true, err_open = true;
    while (out_open || err_open) {
        timespec now{};
        clock_gettime(CLOCK_MONOTONIC, &now);
        const long left_ms = o.seconds * 1000L - ((now.tv_sec - start.tv_sec) * 1000L +
                                                  (now.tv_nsec - start.tv_nsec) / 1000000L);
        if (left_ms <= 0) {
            r.hung = true;
            kill(child, SIGKILL);
            break;
        }
        pollfd fds[3] = {
            {out_open ? out[0] : -1, POLLIN, 0},
            {err_open ? err[0] : -1, POLLIN, 0},
            {input_open && r.out.find(o.input_after) != bytes::npos ? in[1] : -1, POLLOUT, 0}};
        const long wait_ms = watching ? 20 : 200;
        if (::poll(fds, 3, static_cast<int>(left_ms < wait_ms ? left_ms : wait_ms)) < 0)
            continue;
        if (watching)
            watching = !o.while_running(child);
        char chunk[4096];
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || fds[i].revents == 0)
                continue;
            const ssize_t n = read(fds[i].fd, chunk, sizeof chunk);
            if (n > 0)
                (i == 0 ? r.out : r.err).append(chunk, static_cast<std::size_t>(n));
            else
                (i == 0 ? out_open : err_open) = false;
        }
        if (input_open && fds[2].revents != 0) {
            const ssize_t n = write(in[1], o.input.data() + fed, o.input.size() - fed);
            if (n > 0)
                fed += static_cast<std::size_t>(n);
            if (n < 0 || fed == o.input.size()) {
                input_open = false;
                if (!o.keep_input_open) {
                    close(in[1]);
                    in[1] = -1;
                }
            }
        }
    }
    if (in[1] >= 0)
        close(in[1]);
    close(out[0]);
    close(err[0]);
    int wait_status = 0;
    waitpid(child, &wait_status, 0);
    r.status = WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : -1;
    r.signal = WIFSIGNALED(wait_status) ? WTERMSIG(wait_status) : 0;
    expect_devices_intact();
    return r;
}

// The shared scratch folder, open to every user (for the runs as nobody),
// removed with all it holds at the end.
struct folder {
    test_support::scratch made;
    std::filesystem::path path = made.path();
    folder() { std::filesystem::permissions(path, std::filesystem::perms::all); }

    void put(const std::string& name, const bytes& content) const
    {
        std::ofstream f(path / name, std::ios::binary);
        f.write(content.data(), static_cast<std::streamsize>(content.size()));
    }
    [[nodiscard]] std::optional<bytes> get(const std::string& name) const
    {
        std::ifstream f(path / name, std::ios::binary);
        if (!f)
            return std::nullopt;
        return bytes(std::istreambuf_iterator<char>(f), {});
    }
    [[nodiscard]] std::string at(const std::string& name) const { return (path / name).string(); }
    // The names in the folder, so that a test sees what a run left behind.
    [[nodiscard]] std::set<std::string> names() const
    {
        std::set<std::string> all;
        for (const auto& entry : std::filesystem::directory_iterator(path))
            all.insert(entry.path().filename().string());
        return all;
    }
};

// Writes `content` into the FIFO `path` from a child process, which waits
// for a reader and gives up after `seconds`.
inline pid_t feed_fifo(const std::string& path, const bytes& content, int seconds = 30)
{
    const pid_t child = fork();
    if (child == 0) {
        alarm(static_cast<unsigned>(seconds));
        const int fd = open(path.c_str(), O_WRONLY);
        if (fd < 0)
            _exit(1);
        for (std::size_t done = 0; done < content.size();) {
            const ssize_t n = write(fd, content.data() + done, content.size() - done);
            if (n <= 0)
                _exit(1);
            done += static_cast<std::size_t>(n);
        }
        close(fd);
        _exit(0);
    }
    return child;
}

// Reads the FIFO `path` to its end from a child process; the bytes arrive
// in the file `into`.
inline pid_t drain_fifo(const std::string& path, const std::string& into, int seconds = 30)
{
    const pid_t child = fork();
    if (child == 0) {
        alarm(static_cast<unsigned>(seconds));
        const int fd = open(path.c_str(), O_RDONLY);
        const int to = open(into.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd < 0 || to < 0)
            _exit(1);
        char chunk[4096];
        for (ssize_t n; (n = read(fd, chunk, sizeof chunk)) > 0;)
            if (write(to, chunk, static_cast<std::size_t>(n)) != n)
                _exit(1);
        _exit(0);
    }
    return child;
}

inline int reap(pid_t child)
{
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace audit
