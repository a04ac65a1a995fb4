// Helpers shared by the kit's tests: a headless screen of a chosen mode with
// every environment variable of the kit under the test's control, and a
// private temporary folder.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "gravik_inspect.h"

inline void clear_kit_environment()
{
    for (const char* name : {"VELMO_VIDEO", "VELMO_KEYS", "VELMO_TYPEAHEAD", "VELMO_RECORD",
                             "VELMO_SNAPSHOT"})
        unsetenv(name);
    setenv("VELMO_VIDEO", "headless", 1);
}

// A headless screen of `mode`; fails the test if grv_init refuses.
inline void start_headless(std::int16_t mode)
{
    clear_kit_environment();
    ASSERT_EQ(grv_init(mode), 0);
}

// A folder of the test's own under TMPDIR (or /tmp); remove_made() deletes
// only the files the test named through path().
struct temp_folder {
    std::string dir;
    std::vector<std::string> made;

    temp_folder()
    {
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base != nullptr && *base ? base : "/tmp") +
                              "/gravik-test-XXXXXX";
        std::vector<char> buffer(pattern.begin(), pattern.end());
        buffer.push_back('\0');
        if (mkdtemp(buffer.data()) != nullptr)
            dir = buffer.data();
    }
    ~temp_folder()
    {
        for (const auto& name : made)
            std::remove(name.c_str());
        if (!dir.empty())
            rmdir(dir.c_str());
    }
    std::string path(const std::string& name)
    {
        made.push_back(dir + "/" + name);
        return made.back();
    }
};

inline void write_file(const std::string& path, const std::string& bytes)
{
    std::FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr) << path;
    ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), f), bytes.size());
    ASSERT_EQ(std::fclose(f), 0);
}

inline std::string read_file(const std::string& path)
{
    std::string bytes;
    if (std::FILE* f = std::fopen(path.c_str(), "rb")) {
        int c;
        while ((c = std::getc(f)) != EOF)
            bytes.push_back(static_cast<char>(c));
        std::fclose(f);
    }
    return bytes;
}
