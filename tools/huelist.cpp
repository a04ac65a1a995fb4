// huelist: turns a text of 768 decimal numbers into a 768-byte palette file.
//
//   huelist TEXT PALETTE
//
// The text is read as DOS text: carriage returns are dropped and a Ctrl-Z
// ends it. Tokens are streamed a character at a time, so a token of any
// length is one number and nothing is buffered.

#include <cstdio>

#include "palette_file.h"

namespace {

constexpr int carriage_return = 13;
constexpr int ctrl_z = 26;

// One character of DOS text, or EOF once the file or a Ctrl-Z ends it.
// `ended` keeps a Ctrl-Z final: bytes behind it are never looked at.
[[nodiscard]] int dos_getc(std::FILE* fp, bool& ended)
{
    while (!ended) {
        int c = std::fgetc(fp);
        if (c == EOF || c == ctrl_z) {
            ended = true;
        } else if (c != carriage_return) {
            return c;
        }
    }
    return EOF;
}

[[nodiscard]] bool is_space(int c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f';
}

constexpr const char* help_text =
    "Usage: huelist TEXT PALETTE\n"
    "Write the first 768 numbers of TEXT, one byte each, as the palette file PALETTE:\n"
    "the red, green and blue of colour 0, then of colour 1, up to colour 255.\n"
    "\n"
    "Numbers may be laid out in any way; carriage returns are dropped and a\n"
    "Ctrl-Z ends the text. Each word is one number: an optional sign, then its\n"
    "leading digits, modulo 256 (300 is 44, -1 is 255, 12abc is 12, abc is 0).\n"
    "A run that cannot read TEXT leaves PALETTE as it was.\n"
    "\n"
    "      --help     display this help and exit\n"
    "      --version  output version information and exit\n"
    "\n"
    "Exit status: 0 on success, 1 after a message, 255 if PALETTE could not be completed.\n";

}  // namespace

int huelist_run(int argc, char* argv[])
{
    if (info_option(argc, argv, help_text, "huelist"))
        return 0;

    // Both opens come before either is tested; a missing name counts as a
    // file that cannot be opened. The palette is emptied only once the
    // text is known to be there and to be another file.
    std::FILE* fp = argc > 1 ? open_input(argv[1]) : nullptr;
    palette_target target = argc > 2 ? open_target(argv[2]) : palette_target{};
    if (fp == nullptr || target.fd < 0) {
        if (fp != nullptr)
            std::fclose(fp);
        if (target.fd >= 0)
            abandon_target(target, argv[2]);
        std::puts("Can't find files!");
        return 1;
    }
    if (is_input(target, fp)) {
        std::fclose(fp);
        abandon_target(target, argv[2]);
        std::printf("Can't write to %s: it is the text being read!\n", argv[2]);
        return 1;
    }
    std::FILE* fpp = begin_writing(target);
    if (fpp == nullptr) {
        std::fclose(fp);
        std::puts("Can't find files!");
        return 1;
    }

    bool ended = false;
    for (int count = 0; count < 256; ++count) {
        for (int count2 = 0; count2 < 3; ++count2) {
            int c = dos_getc(fp, ended);
            while (is_space(c))
                c = dos_getc(fp, ended);
            if (c == EOF) {
                std::fclose(fp);
                std::fclose(fpp);
                std::puts("Premature end of file!");
                return 1;
            }

            // The number rule: one optional sign, then the leading digits;
            // the residue mod 256 is kept digit by digit so it never grows.
            bool minus = false;
            if (c == '+' || c == '-') {
                minus = c == '-';
                c = dos_getc(fp, ended);
            }
            unsigned residue = 0;
            while (c >= '0' && c <= '9') {
                residue = (residue * 10 + static_cast<unsigned>(c - '0')) % 256;
                c = dos_getc(fp, ended);
            }
            // The rest of the token is read and ignored; the white space
            // that ends it is the one the next number skips first.
            while (c != EOF && !is_space(c))
                c = dos_getc(fp, ended);
            if (minus)
                residue = (256 - residue) % 256;

            std::fputc(static_cast<int>(residue), fpp);
        }
    }

    std::fclose(fp);
    if (std::fclose(fpp) != 0)
        return 255;
    return 0;
}

#ifndef VELMO_TOOL_NO_MAIN
int main(int argc, char* argv[]) { return huelist_run(argc, argv); }
#endif
