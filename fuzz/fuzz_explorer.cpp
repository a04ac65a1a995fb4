// The whole explorer on the headless screen, started as a user starts it:
// an optional argument, the menu's standard input, a velmo.rgb of one of
// four kinds and a key file read with or without typeahead, all from the
// input. Start-up's outcome (menu or not, exit status) must follow from the
// argument and the menu input; the command loop checks its own invariants
// before every key and the renderers' results are checked on the way out.
//
// Input: flags, argument length, menu length, the argument, the menu input,
// then the keys.
//   flags bit 0: typeahead (every key counts as typed before start)
//   flags bit 1: an argument is given
//   flags bit 2: the argument is the mode digit 1 + (flags >> 5) % 5
//   flags bits 3-4: velmo.rgb is 768 bytes, empty, 3 bytes, or missing
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "common.h"
#include "velmo.h"

namespace {

constexpr const char* menu_text =
    "\n1: 640x400\n2: 640x480\n3: 800x600\n4: 1024x768\n5: 1280x1024\n\n";

// Without typeahead every picture is drawn in full, so few keys per input.
constexpr std::size_t max_keys_default = 6;
constexpr std::size_t max_keys_typeahead = 4000;

std::uint8_t byte_at(const std::uint8_t* data, std::size_t size, std::size_t i)
{
    return i < size ? data[i] : 0;
}

// "%d" as the menu reads it: the long conversion (its largest or smallest
// value beyond its range), kept in 16 bits; no digits keep 0.
std::int16_t menu_number(const std::string& text)
{
    return static_cast<std::int16_t>(std::strtol(text.c_str(), nullptr, 10));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    setenv("VELMO_VIDEO", "headless", 1);
    setenv("VELMO_KEYS", (fuzz::work_dir() + "/keys").c_str(), 1);
    unsetenv("VELMO_RECORD");
    unsetenv("VELMO_SNAPSHOT");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string dir = fuzz::work_dir();
    const std::uint8_t flags = byte_at(data, size, 0);
    const std::size_t arg_len = byte_at(data, size, 1) % 16;
    const std::size_t menu_len = byte_at(data, size, 2) % 48;
    std::size_t at = size < 3 ? size : 3;
    const auto take = [&](std::size_t n) {
        const std::size_t end = at + n < size ? at + n : size;
        std::string s(reinterpret_cast<const char*>(data) + at, end - at);
        at = end;
        return s;
    };
    std::string argument = take(arg_len);
    const std::string menu = take(menu_len);
    const bool typeahead = (flags & 1) != 0;
    const std::size_t keys = size - at;
    const std::size_t max_keys = typeahead ? max_keys_typeahead : max_keys_default;
    fuzz::write_file(dir + "/keys", data + at, keys < max_keys ? keys : max_keys);
    fuzz::write_file(dir + "/menu", reinterpret_cast<const std::uint8_t*>(menu.data()),
                     menu.size());
    if (typeahead)
        setenv("VELMO_TYPEAHEAD", "1", 1);
    else
        unsetenv("VELMO_TYPEAHEAD");

    const int palette_kind = (flags >> 3) & 3;
    std::vector<std::uint8_t> palette;
    if (palette_kind == 0)
        for (int i = 0; i < 768; ++i)
            palette.push_back(static_cast<std::uint8_t>(i * 37));
    if (palette_kind == 2)
        palette = {10, 20, 30};
    std::remove((dir + "/velmo.rgb").c_str());
    if (palette_kind != 3)
        fuzz::write_file(dir + "/velmo.rgb", palette.data(), palette.size());

    const bool has_argument = (flags & 2) != 0;
    if ((flags & 4) != 0)
        argument = std::string(1, static_cast<char>('1' + (flags >> 5) % 5));
    argument = argument.c_str();  // an argument ends at its first NUL
    std::string name = "velmo";
    char* argv[] = {name.data(), argument.data(), nullptr};
    if (!has_argument)
        argv[1] = nullptr;

    if (std::freopen((dir + "/menu").c_str(), "rb", stdin) == nullptr)
        std::abort();
    fuzz::capture_stdout_begin();
    fuzz::enter_work_dir();
    const int status = velmo_main(has_argument ? 2 : 1, argv);
    fuzz::leave_work_dir();
    const std::string printed = fuzz::capture_stdout_end();

    // --palette alone lacks its FILE: refused in one line, before the menu.
    if (has_argument && argument == "--palette") {
        if (status != 1 || printed != "Usage: velmo --palette FILE [MODE [PICTURE.png]]\n")
            fuzz::fail("--palette without a file");
        return 0;
    }

    std::int16_t mode = 0;
    if (has_argument) {
        mode = static_cast<std::int16_t>(std::strtol(argument.c_str(), nullptr, 10));
        if (mode < 1 || mode > 5)
            mode = 0;
    }
    // A place option alone lacks its values: one line, status 1, no menu.
    if (has_argument && (argument == "--at" || argument == "--view")) {
        if (status != 1 || !printed.empty())
            fuzz::fail("a place option without its values");
        return 0;
    }
    const bool menu_shown = mode == 0;
    if (menu_shown)
        mode = menu_number(menu);
    const auto small = static_cast<std::int16_t>(mode + 3);
    const bool refused = small == 0 || static_cast<std::int16_t>(2 * small) == 0;
    const int expected_status = refused || palette_kind == 3 ? 1 : 0;

    if (status != expected_status)
        fuzz::fail("exit status");
    if ((printed.rfind(menu_text, 0) == 0) != menu_shown)
        fuzz::fail("menu shown or not");
    return 0;
}
