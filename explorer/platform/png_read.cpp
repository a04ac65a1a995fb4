// Every PNG read (gravik_picture.h): a picture's palette and one text chunk,
// from its header. What the text means is the caller's; every PNG written,
// the screen's and those written row by row, is png.cpp.
#include <fcntl.h>
#include <png.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <csetjmp>
#include <cstdlib>
#include <cstring>
#include <string>

#include "gravik_picture.h"
#include "kit.h"

namespace {

// Why the last call failed, for grv_picture_failure.
char failure[256] = "";

// The text of the chunk last read, kept for the caller until the next read.
std::string read_text;
// The longest chunk libpng may set memory aside for while it reads a
// picture's header.
constexpr png_alloc_size_t picture_chunk_max = 8000000;

void on_png_error(png_structp png, png_const_charp message)
{
    // The reader names what libpng found.
    auto* text = static_cast<char*>(png_get_error_ptr(png));
    if (text != nullptr)
        std::snprintf(text, 128, "%s", message);
    png_longjmp(png, 1);
}

void on_png_warning(png_structp, png_const_charp) {}

}  // namespace

const char* grv_picture_failure() { return failure; }

void kit_picture_failed(const char* format, const char* detail)
{
    std::snprintf(failure, sizeof failure, format, detail);
}

bool grv_picture_read(const char* path, const char* keyword, grv_picture_found& found)
{
    found.text = nullptr;
    found.text_chunks = 0;
    found.palette_entries = 0;
    std::memset(found.palette, 0, sizeof found.palette);
    // Opened without waiting (a FIFO would wait for a writer for ever), then
    // looked at.
    const int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    std::FILE* file = fd >= 0 ? ::fdopen(fd, "rb") : nullptr;
    if (file == nullptr) {
        kit_picture_failed("%s", std::strerror(errno));
        if (fd >= 0)
            ::close(fd);
        return false;
    }
    struct stat info_stat {};
    if (::fstat(fileno(file), &info_stat) != 0 || !S_ISREG(info_stat.st_mode)) {
        std::fclose(file);
        kit_picture_failed("%s", "it is not a plain file");
        return false;
    }
    unsigned char signature[8] = {};
    if (std::fread(signature, 1, 8, file) != 8 || png_sig_cmp(signature, 0, 8) != 0) {
        std::fclose(file);
        kit_picture_failed("%s", "it is not a PNG file");
        return false;
    }
    // Everything the longjmp path touches is static or volatile.
    static char problem[128];
    problem[0] = '\0';
    png_structp png =
        png_create_read_struct(PNG_LIBPNG_VER_STRING, problem, on_png_error, on_png_warning);
    png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
    if (info == nullptr) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        std::fclose(file);
        kit_picture_failed("%s", "out of memory");
        return false;
    }
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        std::fclose(file);
        kit_picture_failed("a damaged PNG (%s)", problem);
        return false;
    }
    // libpng sets aside a chunk's declared length before reading it, so a
    // picture of a few bytes could make it take gigabytes. A chunk beyond
    // the cap is only a warning to libpng unless its "benign" errors count
    // as errors, which they do here: a picture that breaks the format is
    // refused rather than half read. velmo's own chunks are under a
    // kilobyte; libpng's usual cap of 8 MB leaves room for the metadata
    // other programs add.
    png_set_chunk_malloc_max(png, picture_chunk_max);
    png_set_benign_errors(png, 0);
    png_init_io(png, file);
    png_set_sig_bytes(png, 8);
    png_read_info(png, info);

    // velmo writes its chunk before the pixels, so the header is enough.
    png_textp texts = nullptr;
    int count = 0;
    png_get_text(png, info, &texts, &count);
    int which = -1;
    for (int i = 0; i < count; ++i)
        if (std::strcmp(texts[i].key, keyword) == 0) {
            which = i;
            ++found.text_chunks;
        }
    if (which >= 0)
        read_text = texts[which].text;
    png_colorp colours = nullptr;
    int entries = 0;
    if (png_get_PLTE(png, info, &colours, &entries) != 0) {
        for (int i = 0; i < entries && i < 256; ++i) {
            found.palette[3 * i] = colours[i].red;
            found.palette[3 * i + 1] = colours[i].green;
            found.palette[3 * i + 2] = colours[i].blue;
        }
        found.palette_entries = entries;
    }
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(file);
    found.text = which >= 0 ? read_text.c_str() : nullptr;
    return true;
}
