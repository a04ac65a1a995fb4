// Helpers shared by the fuzz targets: a private working folder, and files
// written from and read back into memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <unistd.h>

namespace fuzz {

// A fresh folder under /tmp, made once per process, for every file a
// target writes.
inline const std::string& work_dir()
{
    static const std::string dir = [] {
        char name[] = "/tmp/velmo-fuzz-XXXXXX";
        if (mkdtemp(name) == nullptr)
            std::abort();
        return std::string(name);
    }();
    return dir;
}

// Programs that use names of the current directory (temp.pal, velmo.rgb)
// run inside the working folder; libFuzzer reads its corpus by relative
// names in between, so the old directory is restored after each run.
inline const std::string& home_dir()
{
    static const std::string home = [] {
        char name[4096];
        if (getcwd(name, sizeof name) == nullptr)
            std::abort();
        return std::string(name);
    }();
    return home;
}

inline void enter_work_dir()
{
    static_cast<void>(home_dir());
    if (chdir(work_dir().c_str()) != 0)
        std::abort();
}

inline void leave_work_dir()
{
    if (chdir(home_dir().c_str()) != 0)
        std::abort();
}

inline void write_file(const std::string& path, const std::uint8_t* data, std::size_t size)
{
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr)
        std::abort();
    if (size > 0 && std::fwrite(data, 1, size, f) != size)
        std::abort();
    if (std::fclose(f) != 0)
        std::abort();
}

// The file's bytes; an absent file reads as no bytes and sets `exists` false.
inline std::vector<std::uint8_t> read_file(const std::string& path, bool* exists = nullptr)
{
    std::vector<std::uint8_t> bytes;
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (exists != nullptr)
        *exists = f != nullptr;
    if (f == nullptr)
        return bytes;
    for (int c = std::fgetc(f); c != EOF; c = std::fgetc(f)) {
        bytes.push_back(static_cast<std::uint8_t>(c));
    }
    std::fclose(f);
    return bytes;
}

// Standard output goes to a file of the working folder, emptied before each
// run, so a target can compare what a program printed.
inline void capture_stdout_begin()
{
    static const bool opened = [] {
        if (std::freopen((work_dir() + "/stdout").c_str(), "w+", stdout) == nullptr)
            std::abort();
        return true;
    }();
    static_cast<void>(opened);
    std::fflush(stdout);
    if (ftruncate(fileno(stdout), 0) != 0)
        std::abort();
    std::rewind(stdout);
}

inline std::string capture_stdout_end()
{
    std::fflush(stdout);
    std::vector<std::uint8_t> bytes = read_file(work_dir() + "/stdout");
    return std::string(bytes.begin(), bytes.end());
}

// A broken expectation: say which, then abort so libFuzzer keeps the input.
[[noreturn]] inline void fail(const char* what)
{
    std::fprintf(stderr, "fuzz check failed: %s\n", what);
    std::abort();
}

}  // namespace fuzz
