// huegrab: writes the colour table of an 8-bit BMP bitmap, or the first 256
// pixels of a 24-bit one, as a 768-byte palette file.
//
//   huegrab BITMAP [PALETTE]
//
// Only four places of the bitmap are read, by position: the signature at 0
// and 1, the low byte of the bits-per-pixel field at 28, and the table or
// pixels from 54 on. A byte that cannot be read counts as 255.

#include <cstdio>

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
    if (std::fseek(bitmap, to, SEEK_SET) == 0) return;
    for (long skip = from; skip < to && std::fgetc(bitmap) != EOF; ++skip) {}
}

} // namespace

int huegrab_run(int argc, char* argv[])
{
    if (argc < 2) {
        std::puts("Usage: huegrab bitmap [palette]");
        return 1;
    }

    std::FILE* bitmap = std::fopen(argv[1], "rb");
    if (bitmap == nullptr) {
        std::printf("Can't find %s!\n", argv[1]);
        return 1;
    }

    // Only exactly two arguments name the palette; with three or more the
    // extra names are ignored and temp.pal is written.
    const char* name = argc == 3 ? argv[2] : "temp.pal";
    std::FILE* palette = std::fopen(name, "wb");
    if (palette == nullptr) {
        std::fclose(bitmap);
        std::printf("Can't write to %s!\n", name);
        return 1;
    }

    // Freshly opened, the bitmap stands at offset 0.
    int first = next_byte(bitmap);
    int second = next_byte(bitmap);
    if (first != 'B' || second != 'M') {
        std::fclose(bitmap);
        std::fclose(palette);
        std::puts("Not a bitmap!");
        return 1;
    }

    move_to(bitmap, 2, 28);
    int bits = next_byte(bitmap);
    if (bits != 8 && bits != 24) {
        std::fclose(bitmap);
        std::fclose(palette);
        std::puts("8 and 24 bit files only please!");
        return 1;
    }
    if (bits == 24) {
        std::puts("24 bit images don't have a palette.");
        std::puts("I'll just grab the first 256 pixels.");
    }

    // Table entries are blue, green, red, reserved; pixels blue, green, red.
    move_to(bitmap, 29, 54);
    for (int count = 0; count < 256; ++count) {
        int blue = next_byte(bitmap);
        int green = next_byte(bitmap);
        int red = next_byte(bitmap);
        std::fputc(red, palette);
        std::fputc(green, palette);
        std::fputc(blue, palette);
        if (bits == 8) static_cast<void>(next_byte(bitmap));
    }

    std::fclose(bitmap);
    if (std::fclose(palette) != 0) return 255;
    return 0;
}

#ifndef VELMO_TOOL_NO_MAIN
int main(int argc, char* argv[])
{
    return huegrab_run(argc, argv);
}
#endif
