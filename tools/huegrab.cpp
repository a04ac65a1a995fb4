// huegrab: writes the colour table of an 8-bit BMP bitmap, or the first 256
// pixels of a 24-bit one, as a 768-byte palette file.
//
//   huegrab BITMAP [PALETTE]
//
// Only five places of the bitmap are read, by position: the signature at 0
// and 1, the information header's size at 14, the low byte of the
// bits-per-pixel field (at 24 after the 12-byte OS/2 header, at 28 after
// every other), and the table or pixels right after the headers. A byte
// that cannot be read counts as 255.

#include <cstdio>

#include "palette_file.h"

namespace {

// The next byte, or 255 beyond the end of the file.
[[nodiscard]] int next_byte(std::FILE* bitmap)
{
    int c = std::fgetc(bitmap);
    return c == EOF ? 255 : c;
}

// Moves forward from offset `from` to offset `to`. A bitmap that cannot be
// positioned (a pipe) is read forward instead, so it gives the same bytes.
void move_to(std::FILE* bitmap, long from, long to)
{
    if (std::fseek(bitmap, to, SEEK_SET) == 0)
        return;
    for (long skip = from; skip < to && std::fgetc(bitmap) != EOF; ++skip) {
    }
}

// The 12-byte header of OS/2 bitmaps keeps the bit count at 24 and is
// followed by a table of 3-byte entries; every other header keeps it at 28.
constexpr unsigned long os2_header_size = 12;

// The table (8 bits) or the pixels (24 bits) follow the information
// header. Today's programs write the 108- and 124-byte headers, OS/2 ones
// the 12-byte header; any other size is taken for the classic 40-byte one,
// so older files read as always.
[[nodiscard]] long data_offset(unsigned long header_size)
{
    const bool known = header_size == os2_header_size || header_size == 108 || header_size == 124;
    return known ? 14 + static_cast<long>(header_size) : 54;
}

constexpr const char* help_text =
    "Usage: huegrab BITMAP [PALETTE]\n"
    "Write the colour table of an 8-bit BMP bitmap as a palette file, PALETTE or,\n"
    "without it, temp.pal. A 24-bit bitmap has no colour table: its first 256\n"
    "pixels become the palette, and two notices say so. A rejected bitmap leaves\n"
    "the palette file as it was.\n"
    "\n"
    "      --help     display this help and exit\n"
    "      --version  output version information and exit\n"
    "\n"
    "Exit status: 0 on success, 1 after a message, 255 if the palette could not be completed.\n";

}  // namespace

int huegrab_run(int argc, char* argv[])
{
    if (info_option(argc, argv, help_text, "huegrab"))
        return 0;
    if (argc < 2) {
        std::puts("Usage: huegrab bitmap [palette]");
        return 1;
    }

    std::FILE* bitmap = open_input(argv[1]);
    if (bitmap == nullptr) {
        std::printf("Can't find %s!\n", argv[1]);
        return 1;
    }

    // Only exactly two arguments name the palette; with three or more the
    // extra names are ignored and temp.pal is written. It is tested for
    // writing before the bitmap is looked at, but emptied only once the
    // bitmap is accepted.
    const char* name = argc == 3 ? argv[2] : "temp.pal";
    palette_target target = open_target(name);
    if (target.fd < 0) {
        std::fclose(bitmap);
        std::printf("Can't write to %s!\n", name);
        return 1;
    }
    if (is_input(target, bitmap)) {
        std::fclose(bitmap);
        abandon_target(target, name);
        std::printf("Can't write to %s: it is the bitmap being read!\n", name);
        return 1;
    }

    // Freshly opened, the bitmap stands at offset 0.
    int first = next_byte(bitmap);
    int second = next_byte(bitmap);
    if (first != 'B' || second != 'M') {
        std::fclose(bitmap);
        abandon_target(target, name);
        std::puts("Not a bitmap!");
        return 1;
    }

    // Every read lies further on than the one before, so a pipe gives the
    // same bytes as a file.
    move_to(bitmap, 2, 14);
    unsigned long header_size = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        header_size |= static_cast<unsigned long>(next_byte(bitmap)) << shift;
    }
    const bool os2 = header_size == os2_header_size;
    const long bits_at = os2 ? 24 : 28;
    move_to(bitmap, 18, bits_at);
    int bits = next_byte(bitmap);
    if (bits != 8 && bits != 24) {
        std::fclose(bitmap);
        abandon_target(target, name);
        std::puts("8 and 24 bit files only please!");
        return 1;
    }
    std::FILE* palette = begin_writing(target);
    if (palette == nullptr) {
        std::fclose(bitmap);
        std::printf("Can't write to %s!\n", name);
        return 1;
    }
    if (bits == 24) {
        std::puts("24 bit images don't have a palette.");
        std::puts("I'll just grab the first 256 pixels.");
    }

    // Table entries are blue, green, red and (but in OS/2 tables) reserved;
    // pixels blue, green, red.
    move_to(bitmap, bits_at + 1, data_offset(header_size));
    for (int count = 0; count < 256; ++count) {
        int blue = next_byte(bitmap);
        int green = next_byte(bitmap);
        int red = next_byte(bitmap);
        std::fputc(red, palette);
        std::fputc(green, palette);
        std::fputc(blue, palette);
        if (bits == 8 && !os2)
            static_cast<void>(next_byte(bitmap));
    }

    std::fclose(bitmap);
    if (std::fclose(palette) != 0)
        return 255;
    return 0;
}

#ifndef VELMO_TOOL_NO_MAIN
int main(int argc, char* argv[]) { return huegrab_run(argc, argv); }
#endif
