// Helpers that tests of every area share: a temporary folder of the test's
// own, the default view, and a pattern of pixels that no renderer draws.
#pragma once

#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace test_support {

// A fresh folder under the system's temporary folder, removed with what it
// holds when the test ends; only the test and the programs it runs write
// into it.
class scratch {
public:
    scratch()
    {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "velmo-test-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr)
            throw std::runtime_error("mkdtemp failed");
        path_ = pattern;
    }
    ~scratch() { std::filesystem::remove_all(path_); }
    scratch(const scratch&) = delete;
    scratch& operator=(const scratch&) = delete;

    [[nodiscard]] const std::filesystem::path& path() const { return path_; }
    [[nodiscard]] std::string file(const std::string& name) const
    {
        return (path_ / name).string();
    }

    void put(const std::string& name, const std::string& content) const
    {
        std::ofstream out(path_ / name, std::ios::binary);
        out.write(content.data(), static_cast<std::streamsize>(content.size()));
    }
    [[nodiscard]] bool has(const std::string& name) const
    {
        return std::filesystem::exists(path_ / name);
    }

private:
    std::filesystem::path path_;
};

// A copy of a built program that every user may run, in a folder of its
// own, for tests that run a program as another user: the build folder may
// sit where that user cannot reach (a clone in a private folder, as under
// /root or `mktemp -d`).
class reachable_copy {
public:
    explicit reachable_copy(const std::string& program)
        : path_((folder_.path() / std::filesystem::path(program).filename()).string())
    {
        namespace fs = std::filesystem;
        fs::permissions(folder_.path(), fs::perms::owner_all | fs::perms::group_read |
                                            fs::perms::group_exec | fs::perms::others_read |
                                            fs::perms::others_exec);
        fs::copy_file(program, path_);
        fs::permissions(path_, fs::perms::owner_all | fs::perms::group_read |
                                   fs::perms::group_exec | fs::perms::others_read |
                                   fs::perms::others_exec);
    }
    [[nodiscard]] const std::string& path() const { return path_; }

private:
    scratch folder_;
    std::string path_;
};

// A view rectangle as the renderers take it.
struct view {
    double top_x, top_y, bot_x, bot_y;
};
// The view velmo opens with.
inline constexpr view default_view{-2.2, -1.2, 0.6, 1.2};

// One pixel of a pattern that no renderer draws and that never has colour
// 0, so that every pixel left alone is seen to be left alone.
[[nodiscard]] inline std::uint8_t pattern_pixel(int x, int y, unsigned seed)
{
    return static_cast<std::uint8_t>((x * 7 + y * 13 + seed) % 251 + 1);
}

// That pattern on a screen of `width` by `height`, row after row.
[[nodiscard]] inline std::vector<std::uint8_t> pattern(int width, int height, unsigned seed)
{
    std::vector<std::uint8_t> s(static_cast<std::size_t>(width) * height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            s[static_cast<std::size_t>(y) * width + x] = pattern_pixel(x, y, seed);
    return s;
}

}  // namespace test_support
