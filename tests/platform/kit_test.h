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
#include "test_support.h"

inline void clear_kit_environment()
{
    for (const char* name :
         {"VELMO_VIDEO", "VELMO_KEYS", "VELMO_TYPEAHEAD", "VELMO_RECORD", "VELMO_SNAPSHOT"})
        unsetenv(name);
    setenv("VELMO_VIDEO", "headless", 1);
}

// A headless screen of `mode`; fails the test if grv_init refuses.
inline void start_headless(std::int16_t mode)
{
    clear_kit_environment();
    ASSERT_EQ(grv_init(mode), 0);
}

// A folder of the test's own, removed with what it holds at the end: the
// shared scratch folder, with paths as strings.
struct temp_folder {
    test_support::scratch folder;
    std::string dir = folder.path().string();
    std::string path(const std::string& name) const { return folder.file(name); }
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
