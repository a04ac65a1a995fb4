// huelist on arbitrary text: the program runs in this process on a file of
// the input's bytes, and its palette, message and status must be exactly
// what a plain reading of the number rule gives.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "common.h"

int huelist_run(int argc, char* argv[]);

namespace {

struct expected {
    std::vector<std::uint8_t> palette;
    std::string message;
    int status;
};

bool is_space(std::uint8_t c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f';
}

// The number rule over the whole text at once: drop carriage returns, stop
// at Ctrl-Z, split at white space, one byte per token for the first 768.
expected reference(const std::uint8_t* data, std::size_t size)
{
    std::vector<std::uint8_t> text;
    for (std::size_t i = 0; i < size && data[i] != 26; ++i) {
        if (data[i] != 13)
            text.push_back(data[i]);
    }
    expected e{{}, "", 0};
    std::size_t i = 0;
    while (e.palette.size() < 768) {
        while (i < text.size() && is_space(text[i]))
            ++i;
        if (i == text.size())
            return {e.palette, "Premature end of file!\n", 1};
        std::size_t end = i;
        while (end < text.size() && !is_space(text[end]))
            ++end;
        bool minus = false;
        std::size_t j = i;
        if (text[j] == '+' || text[j] == '-')
            minus = text[j++] == '-';
        unsigned residue = 0;
        for (; j < end && text[j] >= '0' && text[j] <= '9'; ++j) {
            residue = (residue * 10 + (text[j] - '0')) % 256;
        }
        if (minus)
            residue = (256 - residue) % 256;
        e.palette.push_back(static_cast<std::uint8_t>(residue));
        i = end;
    }
    return e;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string dir = fuzz::work_dir();
    const std::string text = dir + "/numbers.txt";
    const std::string out = dir + "/out.rgb";
    fuzz::write_file(text, data, size);

    std::string a0 = "huelist", a1 = text, a2 = out;
    char* argv[] = {a0.data(), a1.data(), a2.data(), nullptr};
    fuzz::capture_stdout_begin();
    const int status = huelist_run(3, argv);
    const std::string printed = fuzz::capture_stdout_end();

    const expected e = reference(data, size);
    if (status != e.status)
        fuzz::fail("exit status");
    if (printed != e.message)
        fuzz::fail("message");
    if (fuzz::read_file(out) != e.palette)
        fuzz::fail("palette bytes");
    return 0;
}
