// Runs a built converter as a user does: in a folder of its own, with the
// given arguments, its standard output and exit status captured. Byte
// strings stand for file contents throughout.
#pragma once

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "test_support.h"

namespace tool_run {

using bytes = std::string;

// Stands for a folder in a listing.
inline const bytes folder_mark = "<folder>";

struct outcome {
    bytes out;
    int status = -1;
};

// The shared scratch folder (tests/support/test_support.h), which also
// takes folders and lists what a run left. Only this test and the program
// it runs ever write into it.
class scratch {
public:
    [[nodiscard]] const std::filesystem::path& path() const { return made_.path(); }

    void put(const std::string& name, const bytes& content) const
    {
        if (content == folder_mark) {
            std::filesystem::create_directory(path() / name);
            return;
        }
        std::ofstream file(path() / name, std::ios::binary);
        file.write(content.data(), static_cast<std::streamsize>(content.size()));
    }

    // Every entry of the folder, files with their bytes.
    [[nodiscard]] std::map<std::string, bytes> listing() const
    {
        std::map<std::string, bytes> found;
        for (const auto& entry : std::filesystem::directory_iterator(path())) {
            const std::string name = entry.path().filename().string();
            if (entry.is_directory()) {
                found[name] = folder_mark;
            } else {
                std::ifstream file(entry.path(), std::ios::binary);
                found[name] = bytes(std::istreambuf_iterator<char>(file), {});
            }
        }
        return found;
    }

private:
    test_support::scratch made_;
};

// Runs `program` with `args` in `folder`; `input` is fed to its standard
// input through a pipe. With `user` set, the program runs under that user
// id (and group id), so that permissions hold even when the tests run as
// root.
inline outcome run(const std::string& program, const std::vector<std::string>& args,
                   const std::filesystem::path& folder, const bytes& input = {},
                   std::optional<uid_t> user = std::nullopt)
{
    signal(SIGPIPE, SIG_IGN);
    int out_pipe[2];
    int in_pipe[2];
    if (pipe(out_pipe) != 0 || pipe(in_pipe) != 0)
        throw std::runtime_error("pipe failed");

    // Another user runs a copy that user can reach.
    std::optional<test_support::reachable_copy> copy;
    if (user)
        copy.emplace(program);
    const std::string& run_program = copy ? copy->path() : program;
    std::vector<std::string> words{program};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);

    const pid_t child = fork();
    if (child < 0)
        throw std::runtime_error("fork failed");
    if (child == 0) {
        dup2(in_pipe[0], 0);
        dup2(out_pipe[1], 1);
        close(in_pipe[0]);
        close(in_pipe[1]);
        close(out_pipe[0]);
        close(out_pipe[1]);
        if (user && (setgid(*user) != 0 || setuid(*user) != 0))
            _exit(125);
        if (chdir(folder.c_str()) != 0)
            _exit(126);
        execv(run_program.c_str(), argv.data());
        _exit(127);
    }
    close(in_pipe[0]);
    close(out_pipe[1]);
    // Inputs are small enough for the pipe's buffer, so writing first
    // cannot wait on the child's output.
    for (std::size_t done = 0; done < input.size();) {
        const ssize_t n = write(in_pipe[1], input.data() + done, input.size() - done);
        if (n <= 0)
            break;
        done += static_cast<std::size_t>(n);
    }
    close(in_pipe[1]);

    outcome result;
    char chunk[4096];
    for (ssize_t n; (n = read(out_pipe[0], chunk, sizeof chunk)) > 0;) {
        result.out.append(chunk, static_cast<std::size_t>(n));
    }
    close(out_pipe[0]);
    int wait_status = 0;
    waitpid(child, &wait_status, 0);
    result.status = WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : -1;
    return result;
}

// Tests write to /dev/full as root: it must still be the device afterwards.
inline bool dev_full_is_device()
{
    struct stat info {};
    return stat("/dev/full", &info) == 0 && S_ISCHR(info.st_mode);
}

// One case of a table: the folder before, the command, and what must be
// seen and left behind.
struct file_case {
    std::string name;
    std::map<std::string, bytes> before;
    std::vector<std::string> args;
    bytes out;
    int status = 0;
    std::map<std::string, bytes> after;
    bytes input{};
};

inline void check_case(const std::string& program, const file_case& c)
{
    scratch folder;
    for (const auto& [name, content] : c.before)
        folder.put(name, content);
    const outcome result = run(program, c.args, folder.path(), c.input);
    EXPECT_EQ(result.out, c.out);
    EXPECT_EQ(result.status, c.status);
    const auto left = folder.listing();
    EXPECT_EQ(left.size(), c.after.size());
    for (const auto& [name, content] : c.after) {
        auto found = left.find(name);
        if (found == left.end()) {
            ADD_FAILURE() << name << " is missing";
            continue;
        }
        EXPECT_EQ(found->second.size(), content.size()) << name;
        EXPECT_TRUE(found->second == content) << name << " differs";
    }
    for (const auto& [name, content] : left) {
        if (c.after.count(name) == 0)
            ADD_FAILURE() << name << " was left behind";
    }
}

// Cases are named in test output by their name alone, not their bytes.
inline void PrintTo(const file_case& c, std::ostream* os) { *os << c.name; }

inline std::string case_name(const testing::TestParamInfo<file_case>& info)
{
    return info.param.name;
}

}  // namespace tool_run
