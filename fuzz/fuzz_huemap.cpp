// huemap on arbitrary bytes: the program runs in this process on a file of
// the input's bytes, and its palette, status and message must be what a
// plain re-reading of the formats gives, written apart from
// palette_formats: the whole file split into lines and words first, then
// judged. A palette that was there before a refused file must still hold
// its old bytes.
#include <cstddef>
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "common.h"

int huemap_run(int argc, char* argv[]);

namespace {

struct expected {
    bool ok = false;
    int line = 0;  // the line a refusal names, 0 for the whole file
    std::vector<std::uint8_t> rgb;
};

using words = std::vector<std::string>;

words split_words(const std::string& line)
{
    words found;
    std::string word;
    for (const char c : line + " ") {
        if (c == ' ' || c == '\t' || c == '\r') {
            if (!word.empty())
                found.push_back(word);
            word.clear();
        } else {
            word += c;
        }
    }
    return found;
}

std::vector<std::string> split_lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::string line;
    for (const char c : text) {
        if (c == '\n') {
            lines.push_back(line);
            line.clear();
        } else {
            line += c;
        }
    }
    if (!line.empty())
        lines.push_back(line);
    return lines;
}

// A colour value: digits only, 0 to 255 once leading zeros are gone.
int value_of(const std::string& word)
{
    if (word.empty() || word.find_first_not_of("0123456789") != std::string::npos)
        return -1;
    const std::string digits = word.substr(std::min(word.find_first_not_of('0'), word.size()));
    if (digits.size() > 3)
        return -1;
    const int v = digits.empty() ? 0 : std::stoi(digits);
    return v <= 255 ? v : -1;
}

// The colour at the start of a line's words, appended; false when there
// is none.
bool take_colour(const words& w, std::vector<std::uint8_t>& colours)
{
    if (w.size() < 3)
        return false;
    for (int c = 0; c < 3; ++c) {
        const int v = value_of(w[static_cast<std::size_t>(c)]);
        if (v < 0)
            return false;
        colours.push_back(static_cast<std::uint8_t>(v));
    }
    return true;
}

expected filled(std::vector<std::uint8_t> colours)
{
    expected e;
    e.ok = true;
    const std::size_t n = colours.size();
    for (std::size_t i = 0; i < 768; ++i)
        e.rgb.push_back(colours[i % n]);
    return e;
}

bool blank(const std::string& line) { return split_words(line).empty(); }

bool starts(const std::string& s, const std::string& head) { return s.rfind(head, 0) == 0; }

std::string trim(const std::string& s)
{
    const auto first = s.find_first_not_of(" \t\r");
    if (first == std::string::npos)
        return "";
    return s.substr(first, s.find_last_not_of(" \t\r") - first + 1);
}

// Colour lines from `from` on (0-based), `skip` telling lines that hold
// none, until `wanted` colours; with `all`, fewer are a refusal.
expected colour_lines(const std::vector<std::string>& lines, std::size_t from, int wanted,
                      bool (*skip)(const std::string&), bool all)
{
    std::vector<std::uint8_t> colours;
    for (std::size_t i = from; i < lines.size() && static_cast<int>(colours.size()) < 3 * wanted;
         ++i) {
        if (skip(lines[i]))
            continue;
        if (!take_colour(split_words(lines[i]), colours))
            return {false, static_cast<int>(i) + 1, {}};
    }
    if (colours.empty() || (all && static_cast<int>(colours.size()) < 3 * wanted))
        return {false, 0, {}};
    return filled(colours);
}

expected reference(const std::string& file)
{
    if (file.empty())
        return {};
    const std::string text = starts(file, "\xEF\xBB\xBF") ? file.substr(3) : file;
    const std::vector<std::string> lines = split_lines(text);
    if (starts(text, "GIMP Palette")) {
        // Any count of colours up to 256; at least one.
        const auto skip = [](const std::string& line) {
            const std::string t = trim(line);
            return t.empty() || t[0] == '#' || starts(t, "Name:") || starts(t, "Columns:");
        };
        std::vector<std::uint8_t> colours;
        for (std::size_t i = 1; i < lines.size() && colours.size() < 768; ++i) {
            if (skip(lines[i]))
                continue;
            if (!take_colour(split_words(lines[i]), colours))
                return {false, static_cast<int>(i) + 1, {}};
        }
        return colours.empty() ? expected{} : filled(colours);
    }
    if (starts(text, "JASC-PAL")) {
        if (lines.size() < 2)
            return {};
        if (trim(lines[1]) != "0100")
            return {false, 2, {}};
        if (lines.size() < 3)
            return {};
        const std::string count = trim(lines[2]);
        if (count.empty() || count.find_first_not_of("0123456789") != std::string::npos ||
            count.find_first_not_of('0') == std::string::npos)
            return {false, 3, {}};
        const std::string digits = count.substr(count.find_first_not_of('0'));
        const int wanted = digits.size() > 3 ? 256 : std::min(256, std::stoi(digits));
        return colour_lines(lines, 3, wanted, blank, true);
    }
    bool has_control = false;
    for (const char c : text)
        has_control |= static_cast<unsigned char>(c) < 0x20 && c != '\t' && c != '\r' && c != '\n';
    const auto first = text.find_first_not_of(" \t\r\n");
    const bool digit_first = first != std::string::npos && text[first] >= '0' && text[first] <= '9';
    const bool fixed = file.size() == 768 || file.size() == 772;
    if (digit_first && !(fixed && has_control))
        return colour_lines(lines, 0, 256, blank, false);
    if (!fixed)
        return {};
    std::size_t count = 256;
    if (file.size() == 772) {
        count =
            static_cast<unsigned char>(file[768]) * 256u + static_cast<unsigned char>(file[769]);
        if (count == 0 || count > 256)
            return {};
    }
    return filled(std::vector<std::uint8_t>(file.begin(), file.begin() + 3 * count));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string dir = fuzz::work_dir();
    const std::string in = dir + "/in";
    const std::string out = dir + "/out.pal";
    fuzz::write_file(in, data, size);
    // Every other input meets a palette that is there already.
    const bool existing = size % 2 == 1;
    const std::vector<std::uint8_t> old(768, 'o');
    std::remove(out.c_str());
    if (existing)
        fuzz::write_file(out, old.data(), old.size());

    std::string a0 = "huemap", a1 = in, a2 = out;
    char* argv[] = {a0.data(), a1.data(), a2.data(), nullptr};
    fuzz::capture_stdout_begin();
    const int status = huemap_run(3, argv);
    const std::string printed = fuzz::capture_stdout_end();

    const expected e = reference(std::string(reinterpret_cast<const char*>(data), size));
    bool there = false;
    const std::vector<std::uint8_t> left = fuzz::read_file(out, &there);
    if (status != (e.ok ? 0 : 1))
        fuzz::fail("exit status");
    if (e.ok) {
        if (!printed.empty())
            fuzz::fail("a message after success");
        if (left != e.rgb)
            fuzz::fail("palette bytes");
        return 0;
    }
    const std::string head = e.line > 0 ? in + " line " + std::to_string(e.line) + ": " : in + ": ";
    if (printed.rfind(head, 0) != 0 || printed.find('\n') != printed.size() - 1)
        fuzz::fail("message");
    if (there != existing || (existing && left != old))
        fuzz::fail("the palette was not kept");
    return 0;
}
