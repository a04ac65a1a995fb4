// huemap: turns the palette files users already have (.map text, GIMP
// .gpl, JASC .pal, Adobe .act, velmo's own 768 bytes) into a 768-byte
// palette file.
//
//   huemap FILE PALETTE
//
// The format is told by FILE's content, never its name; palette_formats
// (shared with velmo and the web page) reads it. PALETTE is emptied only
// once FILE has been read whole and accepted.

#include <cerrno>
#include <cstring>
#include <string>

#include <sys/stat.h>

#include "palette_file.h"
#include "palette_formats.h"

namespace {

// Palettes are a few kilobytes; a device that never ends (/dev/zero) or a
// picture given by mistake is refused after this much.
constexpr std::size_t largest_file = 1 << 20;

constexpr const char* help_text =
    "Usage: huemap FILE PALETTE\n"
    "Write the colours of FILE as the 768-byte palette file PALETTE. FILE's format\n"
    "is told by its content, never by its name:\n"
    "  GIMP palette   first line \"GIMP Palette\"; Name:, Columns:, # and empty lines\n"
    "                 are skipped, every other line is R G B and an optional name\n"
    "  JASC palette   \"JASC-PAL\", \"0100\", the colour count, then R G B lines\n"
    "  map text       one colour a line, three whole numbers 0 to 255 separated by\n"
    "                 spaces or tabs, anything after them ignored; empty lines are\n"
    "                 skipped and lines after the 256th colour are not read\n"
    "  768 bytes      256 red, green, blue triples (velmo's own, or Adobe .act)\n"
    "  772 bytes      Adobe .act with its colour count and transparent index\n"
    "A file of 768 or 772 bytes is map text when it holds no control character\n"
    "but tabs and line ends, and starts with a digit.\n"
    "\n"
    "Fewer than 256 colours are repeated in order to fill 256 (entry i takes the\n"
    "file's colour i mod n), so escape counts go on through the same colours.\n"
    "After more than 256 colours, the first 256 count.\n"
    "\n"
    "A run that fails says why in one line (for text, with the line number) and\n"
    "leaves PALETTE as it was, or absent.\n"
    "\n"
    "      --help     display this help and exit\n"
    "      --version  output version information and exit\n"
    "\n"
    "Exit status: 0 on success, 1 after a message, 255 if PALETTE could not be completed.\n";

}  // namespace

int huemap_run(int argc, char* argv[])
{
    if (info_option(argc, argv, help_text, "huemap"))
        return 0;
    if (argc != 3) {
        std::puts("Usage: huemap FILE PALETTE");
        return 1;
    }
    const char* file_name = argv[1];
    const char* palette_name = argv[2];

    std::FILE* input = open_input(file_name);
    if (input == nullptr) {
        const int why = errno;
        struct stat info {};
        if (stat(file_name, &info) == 0 && S_ISDIR(info.st_mode)) {
            std::printf("%s: is a folder, not a palette\n", file_name);
        } else {
            std::printf("%s: cannot be read (%s)\n", file_name, std::strerror(why));
        }
        return 1;
    }

    // The palette is opened without emptying it; every way out before the
    // colours are accepted leaves it as it was (or removes it again).
    palette_target target = open_target(palette_name);
    if (target.fd < 0) {
        std::printf("%s: cannot be written (%s)\n", palette_name, std::strerror(errno));
        std::fclose(input);
        return 1;
    }
    if (is_input(target, input)) {
        std::fclose(input);
        abandon_target(target, palette_name);
        std::printf("%s: is the file being read\n", palette_name);
        return 1;
    }

    std::string bytes;
    char chunk[4096];
    for (std::size_t n;
         bytes.size() <= largest_file && (n = std::fread(chunk, 1, sizeof chunk, input)) > 0;) {
        bytes.append(chunk, n);
    }
    const bool unreadable = std::ferror(input) != 0;
    const int why = errno;
    std::fclose(input);
    if (unreadable || bytes.size() > largest_file) {
        abandon_target(target, palette_name);
        if (unreadable) {
            std::printf("%s: cannot be read (%s)\n", file_name, std::strerror(why));
        } else {
            std::printf("%s: is too large for a palette (over 1 MiB)\n", file_name);
        }
        return 1;
    }

    const palette_read read = read_palette(bytes);
    if (!read.ok) {
        abandon_target(target, palette_name);
        if (read.line > 0) {
            std::printf("%s line %d: %s\n", file_name, read.line, read.reason.data());
        } else {
            std::printf("%s: %s\n", file_name, read.reason.data());
        }
        return 1;
    }

    std::FILE* palette = begin_writing(target);
    if (palette == nullptr) {
        std::printf("%s: cannot be written (%s)\n", palette_name, std::strerror(errno));
        return 1;
    }
    const std::size_t written = std::fwrite(read.rgb.data(), 1, read.rgb.size(), palette);
    // The close is where a full disk shows: status 255 and no message, as
    // huelist and huegrab end then.
    const bool closed = std::fclose(palette) == 0;
    if (written != read.rgb.size() || !closed)
        return 255;
    return 0;
}

#ifndef VELMO_TOOL_NO_MAIN
int main(int argc, char* argv[]) { return huemap_run(argc, argv); }
#endif
