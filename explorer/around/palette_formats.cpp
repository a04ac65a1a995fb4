/*
 * Turns the bytes of a palette file into 256 colours of three bytes each, or into a reason why
 * they cannot be read. read_palette chooses a reader by content: the two named headers first, then
 * map text, then the binary tables, which only their size tells apart. The text readers pull lines
 * through a line_reader and give each colour line to read_colour, which appends to the shared
 * palette_read. A reader succeeds only by reaching fill_by_repeating, which completes the table
 * and sets ok; every earlier return follows a failure recorded with its line, or with 0 when no
 * single line is to blame.
 */
#include "palette_formats.h"

#include <algorithm>
#include <cstdio>

namespace {

constexpr int most_colours = 256;

[[nodiscard]] bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

[[nodiscard]] bool is_digit(char c) { return c >= '0' && c <= '9'; }

[[nodiscard]] bool starts_with(std::string_view text, std::string_view head)
{
    // substr stops at the end of a shorter text, which then simply compares unequal.
    return text.substr(0, head.size()) == head;
}

// Drops a UTF-8 byte order mark, which would otherwise hide the header or the first digit from the
// tests in read_palette.
[[nodiscard]] std::string_view without_bom(std::string_view file)
{
    return starts_with(file, "\xEF\xBB\xBF") ? file.substr(3) : file;
}

[[nodiscard]] std::string_view trimmed(std::string_view line)
{
    while (!line.empty() && is_blank(line.front()))
        line.remove_prefix(1);
    while (!line.empty() && is_blank(line.back()))
        line.remove_suffix(1);
    return line;
}

// Lines end at LF; a CR before it is a blank like any other.
struct line_reader {
    // A view into the caller's bytes, shortened as lines are taken; nothing is copied.
    std::string_view rest;
    int number = 0;
};

[[nodiscard]] bool next_line(line_reader& reader, std::string_view& line)
{
    if (reader.rest.empty())
        return false;
    // Without another LF, find gives npos: the line is all that remains and rest becomes empty, so
    // the next call returns false. An LF at the very end therefore adds no empty line.
    const std::size_t end = reader.rest.find('\n');
    line = reader.rest.substr(0, end);
    reader.rest = end == std::string_view::npos ? std::string_view{} : reader.rest.substr(end + 1);
    ++reader.number;
    return true;
}

// Takes the word off the front of the line, so repeated calls walk through it; an empty word means
// the line has run out.
[[nodiscard]] std::string_view next_word(std::string_view& line)
{
    std::size_t start = 0;
    while (start < line.size() && is_blank(line[start]))
        ++start;
    std::size_t end = start;
    while (end < line.size() && !is_blank(line[end]))
        ++end;
    const std::string_view word = line.substr(start, end - start);
    line.remove_prefix(end);
    return word;
}

void fail(palette_read& read, int line, const char* reason)
{
    read.ok = false;
    read.line = line;
    std::snprintf(read.reason.data(), read.reason.size(), "%s", reason);
}

// A word as it is shown in a reason: at most 24 characters, anything not
// printable as '?'.
void fail_on_word(palette_read& read, int line, std::string_view word, const char* what)
{
    // Room for 24 characters, three dots and the terminator, 28 in all.
    char shown[32];
    std::size_t n = 0;
    for (; n < word.size() && n < 24; ++n) {
        const char c = word[n];
        // A byte of 0x80 or more becomes '?' whether char is signed or not: it is either negative
        // or above 0x7f.
        shown[n] = c >= 0x20 && c < 0x7f ? c : '?';
    }
    if (word.size() > 24) {
        shown[n++] = '.';
        shown[n++] = '.';
        shown[n++] = '.';
    }
    shown[n] = '\0';
    if (word.empty())
        std::snprintf(shown, sizeof shown, "nothing");
    read.ok = false;
    read.line = line;
    std::snprintf(read.reason.data(), read.reason.size(), "%s %s", shown, what);
}

// Three whole numbers 0..255 at the start of a line, anything after them
// ignored. False (with the reason) when the line holds no such colour.
[[nodiscard]] bool read_colour(palette_read& read, int line_number, std::string_view line)
{
    // Collected here first, so that a line failing at its second or third number leaves the table
    // and the count as they were.
    std::array<std::uint8_t, 3> colour{};
    for (int c = 0; c < 3; ++c) {
        const std::string_view word = next_word(line);
        if (word.empty()) {
            char reason[64];
            std::snprintf(reason, sizeof reason, "only %d of the 3 numbers red, green and blue", c);
            fail(read, line_number, reason);
            return false;
        }
        int value = 0;
        for (const char digit : word) {
            // The size is tested before another digit is added, so value never passes 2559. "2560"
            // is refused here, while "256" ends the loop and is caught by the range test below. A
            // sign or a point is no digit and is refused too.
            if (!is_digit(digit) || value > 255) {
                value = -1;
                break;
            }
            value = value * 10 + (digit - '0');
        }
        if (value < 0 || value > 255) {
            fail_on_word(read, line_number, word, "is not a colour value (0 to 255)");
            return false;
        }
        colour[static_cast<std::size_t>(c)] = static_cast<std::uint8_t>(value);
    }
    // The caller must have checked that colours is below 256, or this would write past the table.
    for (std::size_t c = 0; c < 3; ++c)
        read.rgb[static_cast<std::size_t>(3 * read.colours) + c] = colour[c];
    ++read.colours;
    return true;
}

// The file's colours repeated in order over the 256 entries.
void fill_by_repeating(palette_read& read)
{
    // At least one colour must have been read, or i % n would divide by zero. With 3 colours,
    // entry 5 repeats colour 5 % 3 = 2; with 256 the loop does nothing.
    const auto n = static_cast<std::size_t>(read.colours);
    for (std::size_t i = n; i < most_colours; ++i) {
        for (std::size_t c = 0; c < 3; ++c)
            read.rgb[3 * i + c] = read.rgb[3 * (i % n) + c];
    }
    read.ok = true;
}

void read_map(palette_read& read, std::string_view text)
{
    // One colour a line; lines of blanks alone are passed over, and
    // nothing after the 256th colour is looked at.
    read.format = palette_format::map;
    line_reader reader{text};
    std::string_view line;
    // The count is tested before a line is taken, so text after the 256th colour cannot cause a
    // failure. is_map_text has already found a digit, so the first line not blank either gives a
    // colour or fails, and the fill never meets an empty table.
    while (read.colours < most_colours && next_line(reader, line)) {
        if (trimmed(line).empty())
            continue;
        if (!read_colour(read, reader.number, line))
            return;
    }
    fill_by_repeating(read);
}

void read_gimp(palette_read& read, std::string_view text)
{
    read.format = palette_format::gimp;
    line_reader reader{text};
    std::string_view line;
    static_cast<void>(next_line(reader, line));  // "GIMP Palette"
    while (read.colours < most_colours && next_line(reader, line)) {
        const std::string_view seen = trimmed(line);
        // Header fields and comments may stand anywhere among the colours, not just at the top. A
        // colour's name needs no care here, since read_colour ignores what follows the three
        // numbers.
        if (seen.empty() || seen.front() == '#' || starts_with(seen, "Name:") ||
            starts_with(seen, "Columns:"))
            continue;
        if (!read_colour(read, reader.number, line))
            return;
    }
    // A file of header lines alone reaches this point, and the fill cannot work from no colours.
    if (read.colours == 0) {
        fail(read, 0, "is a GIMP palette without a colour");
        return;
    }
    fill_by_repeating(read);
}

void read_jasc(palette_read& read, std::string_view text)
{
    read.format = palette_format::jasc;
    line_reader reader{text};
    std::string_view line;
    static_cast<void>(next_line(reader, line));  // "JASC-PAL"
    if (!next_line(reader, line)) {
        fail(read, 0, "is a JASC palette that ends before its colours");
        return;
    }
    if (trimmed(line) != "0100") {
        fail_on_word(read, reader.number, trimmed(line), "is not the version 0100 of JASC-PAL");
        return;
    }
    if (!next_line(reader, line)) {
        fail(read, 0, "is a JASC palette that ends before its colours");
        return;
    }
    // Counts past 256 read the first 256 colours; the count only grows
    // as far as telling that.
    const std::string_view count_text = trimmed(line);
    // An empty line starts at -1, so it is refused below along with 0 and anything that is not all
    // digits.
    int count = count_text.empty() ? -1 : 0;
    for (const char digit : count_text) {
        if (!is_digit(digit)) {
            count = -1;
            break;
        }
        // Held at 2560, so the next step reaches 25609 at most and a count of any length cannot
        // overflow.
        count = std::min(count * 10 + (digit - '0'), 10 * most_colours);
    }
    if (count < 1) {
        fail_on_word(read, reader.number, count_text, "is not a colour count (1 or more)");
        return;
    }
    const int wanted = count < most_colours ? count : most_colours;
    while (read.colours < wanted && next_line(reader, line)) {
        if (trimmed(line).empty())
            continue;
        if (!read_colour(read, reader.number, line))
            return;
    }
    // A short file is a failure here, where map text would just be repeated, because it
    // contradicts its own count.
    if (read.colours < wanted) {
        char reason[80];
        // The count is a view with no terminator of its own, so its length is passed along, cut to
        // 20 characters to fit the reason.
        std::snprintf(reason, sizeof reason, "ends after %d of the %.*s colours it announces",
                      read.colours, static_cast<int>(std::min<std::size_t>(count_text.size(), 20)),
                      count_text.data());
        fail(read, 0, reason);
        return;
    }
    fill_by_repeating(read);
}

// The rule that keeps a 768- or 772-byte text from being read as binary.
[[nodiscard]] bool is_map_text(std::string_view text, bool whole_file_is_text)
{
    // Only a file of 768 or 772 bytes is searched for control bytes: one such byte, a 0 for
    // example, marks it as binary. For other sizes the first character that is not blank decides
    // alone.
    if (whole_file_is_text) {
        for (const char c : text) {
            const auto byte = static_cast<unsigned char>(c);
            if (byte < 0x20 && c != '\t' && c != '\r' && c != '\n')
                return false;
        }
    }
    for (const char c : text) {
        if (!is_blank(c) && c != '\n')
            return is_digit(c);
    }
    return false;
}

void read_binary(palette_read& read, std::string_view file)
{
    int count = most_colours;
    read.format = palette_format::raw;
    if (file.size() == 772) {
        read.format = palette_format::act_counted;
        // The count is stored high byte first: 1 and 0 make 256, 0 and 16 make 16. The casts keep
        // a byte above 127 from turning negative where char is signed.
        count = static_cast<unsigned char>(file[768]) * 256 + static_cast<unsigned char>(file[769]);
        if (count < 1 || count > most_colours) {
            char reason[80];
            std::snprintf(reason, sizeof reason,
                          "is an Adobe colour table of %d colours (1 to 256 are possible)", count);
            fail(read, 0, reason);
            return;
        }
    }
    for (std::size_t i = 0; i < static_cast<std::size_t>(3 * count); ++i)
        read.rgb[i] = static_cast<std::uint8_t>(file[i]);
    read.colours = count;
    fill_by_repeating(read);
}

}  // namespace

palette_read read_palette(std::string_view file)
{
    palette_read read;
    if (file.empty()) {
        fail(read, 0, "is empty");
        return read;
    }
    const std::string_view text = without_bom(file);
    // Measured on the whole file, byte order mark included, and read_binary gets the whole file
    // too, since in a binary table those bytes are colours.
    const bool fixed_size = file.size() == 768 || file.size() == 772;
    if (starts_with(text, "GIMP Palette")) {
        read_gimp(read, text);
    } else if (starts_with(text, "JASC-PAL")) {
        read_jasc(read, text);
    } else if (is_map_text(text, fixed_size)) {
        read_map(read, text);
    } else if (fixed_size) {
        read_binary(read, file);
    } else {
        fail(read, 0,
             "is not a palette (map text, GIMP or JASC palette, Adobe colour table or 768 "
             "bytes)");
    }
    return read;
}

const char* palette_format_name(palette_format format)
{
    switch (format) {
    case palette_format::map:
        return "map text";
    case palette_format::gimp:
        return "GIMP palette";
    case palette_format::jasc:
        return "JASC palette";
    case palette_format::raw:
        return "768-byte palette";
    case palette_format::act_counted:
        return "Adobe colour table";
    case palette_format::none:
        break;
    }
    return "no palette";
}
