// huegrab on arbitrary bitmaps: the program runs in this process on a file
// of the input's bytes, with one, two or three arguments, and its palette,
// messages and status must be exactly what the five read positions give.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "common.h"

int huegrab_run(int argc, char* argv[]);

namespace {

struct expected {
    std::vector<std::uint8_t> palette;
    std::string message;
    int status;
};

// Every byte beyond the end reads as 255.
int byte_at(const std::uint8_t* data, std::size_t size, std::size_t offset)
{
    return offset < size ? data[offset] : 255;
}

expected reference(const std::uint8_t* data, std::size_t size)
{
    if (byte_at(data, size, 0) != 'B' || byte_at(data, size, 1) != 'M') {
        return {{}, "Not a bitmap!\n", 1};
    }
    const int bits = byte_at(data, size, 28);
    if (bits != 8 && bits != 24)
        return {{}, "8 and 24 bit files only please!\n", 1};
    expected e{{}, "", 0};
    if (bits == 24) {
        e.message = "24 bit images don't have a palette.\nI'll just grab the first 256 pixels.\n";
    }
    // A 108- or 124-byte information header puts the table after it.
    std::uint32_t header_size = 0;
    for (std::size_t i = 0; i < 4; ++i) {
        header_size |= static_cast<std::uint32_t>(byte_at(data, size, 14 + i)) << (8 * i);
    }
    const std::size_t start = header_size == 108 || header_size == 124 ? 14 + header_size : 54;
    const std::size_t stride = bits == 8 ? 4 : 3;
    for (std::size_t entry = 0; entry < 256; ++entry) {
        const std::size_t at = start + entry * stride;
        e.palette.push_back(static_cast<std::uint8_t>(byte_at(data, size, at + 2)));
        e.palette.push_back(static_cast<std::uint8_t>(byte_at(data, size, at + 1)));
        e.palette.push_back(static_cast<std::uint8_t>(byte_at(data, size, at)));
    }
    return e;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string dir = fuzz::work_dir();
    const std::string bitmap = dir + "/in.bmp";
    const std::string named = dir + "/out.pal";
    const std::string temp = dir + "/temp.pal";
    fuzz::write_file(bitmap, data, size);
    std::remove(named.c_str());
    std::remove(temp.c_str());

    // Two arguments name the palette; one or three write temp.pal. The
    // choice comes from the input so that every way is explored.
    const int argc = size > 0 ? 2 + data[size - 1] % 3 : 3;
    std::string a0 = "huegrab", a1 = bitmap, a2 = named, a3 = "ignored";
    char* argv[] = {a0.data(), a1.data(), a2.data(), a3.data(), nullptr};
    argv[argc] = nullptr;
    fuzz::capture_stdout_begin();
    fuzz::enter_work_dir();
    const int status = huegrab_run(argc, argv);
    fuzz::leave_work_dir();
    const std::string printed = fuzz::capture_stdout_end();

    const expected e = reference(data, size);
    if (status != e.status)
        fuzz::fail("exit status");
    if (printed != e.message)
        fuzz::fail("messages");
    bool named_exists = false, temp_exists = false;
    const std::vector<std::uint8_t> named_bytes = fuzz::read_file(named, &named_exists);
    const std::vector<std::uint8_t> temp_bytes = fuzz::read_file(temp, &temp_exists);
    // A rejected bitmap leaves no palette behind; the other name is never
    // touched.
    const bool written = e.status == 0;
    if (argc == 3 ? (named_exists != written || temp_exists)
                  : (named_exists || temp_exists != written)) {
        fuzz::fail("palette file name");
    }
    if ((argc == 3 ? named_bytes : temp_bytes) != e.palette)
        fuzz::fail("palette bytes");
    return 0;
}
