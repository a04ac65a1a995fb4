// Picture files (gravik_picture.h): reading a PNG's palette and one text
// chunk, and pictures written row by row. The text is the caller's; the
// kit's own pictures of the screen are png.cpp, which adds its chunk with
// kit_png_put_text.
#include <png.h>
#include <sys/stat.h>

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

void failed(const char* format, const char* detail = "")
{
    std::snprintf(failure, sizeof failure, format, detail);
}

// The text of the chunk last read, kept for the caller until the next read.
std::string read_text;
// The longest chunk libpng may set memory aside for while it reads a
// picture's header.
constexpr png_alloc_size_t picture_chunk_max = 8000000;

void on_png_error(png_structp png, png_const_charp message)
{
    // The reader names what libpng found; the writers name the errno.
    auto* text = static_cast<char*>(png_get_error_ptr(png));
    if (text != nullptr)
        std::snprintf(text, 128, "%s", message);
    png_longjmp(png, 1);
}

void on_png_warning(png_structp, png_const_charp) {}

// --- Pictures written row by row ---------------------------------------------

struct poster_sink {
    std::FILE* file;
    int error;  // errno of the first failed write, 0 if none
};

void sink_write(png_structp png, png_bytep data, png_size_t length)
{
    auto* sink = static_cast<poster_sink*>(png_get_io_ptr(png));
    if (std::fwrite(data, 1, length, sink->file) != length) {
        sink->error = errno != 0 ? errno : EIO;
        png_error(png, "write failed");
    }
}

void sink_flush(png_structp) {}

png_structp poster_png = nullptr;
png_infop poster_info = nullptr;
poster_sink poster{nullptr, 0};

// Frees libpng's state and ends the file: put in place when `keep` and all
// went well, else removed. The errno of what failed, or 0.
int poster_end(bool keep)
{
    if (poster_png != nullptr)
        png_destroy_write_struct(&poster_png, &poster_info);
    poster_png = nullptr;
    poster_info = nullptr;
    if (poster.file == nullptr)
        return 0;
    std::FILE* file = poster.file;
    poster.file = nullptr;
    return png_end_file(file, keep ? poster.error : (poster.error != 0 ? poster.error : ECANCELED));
}

void poster_failed(const char* what)
{
    const int error = poster.error;
    poster_end(false);
    failed("%s", error != 0 ? std::strerror(error) : what);
}

}  // namespace

const char* grv_picture_failure() { return failure; }

void kit_png_put_text(png_structp png, png_infop info, const char* keyword, const char* text)
{
    // libpng copies the text when it is set.
    png_text chunk{};
    chunk.compression = PNG_TEXT_COMPRESSION_NONE;
    chunk.key = const_cast<char*>(keyword);
    chunk.text = const_cast<char*>(text);
    chunk.text_length = std::strlen(text);
    png_set_text(png, info, &chunk, 1);
}

bool grv_picture_read(const char* path, const char* keyword, grv_picture_found& found)
{
    found.text = nullptr;
    found.palette_entries = 0;
    std::memset(found.palette, 0, sizeof found.palette);
    std::FILE* file = std::fopen(path, "rb");
    if (file == nullptr) {
        failed("%s", std::strerror(errno));
        return false;
    }
    struct stat info_stat {};
    if (::fstat(fileno(file), &info_stat) != 0 || !S_ISREG(info_stat.st_mode)) {
        std::fclose(file);
        failed("it is not a plain file");
        return false;
    }
    unsigned char signature[8] = {};
    if (std::fread(signature, 1, 8, file) != 8 || png_sig_cmp(signature, 0, 8) != 0) {
        std::fclose(file);
        failed("it is not a PNG file");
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
        failed("out of memory");
        return false;
    }
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        std::fclose(file);
        failed("a damaged PNG (%s)", problem);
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
        if (std::strcmp(texts[i].key, keyword) == 0)
            which = i;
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

bool grv_rows_open(const char* path, std::uint32_t width, std::uint32_t height,
                   const std::uint8_t (&palette)[768], const char* keyword, const char* text)
{
    grv_rows_abandon();
    poster.error = 0;
    poster.file = png_begin_file(path, poster.error);
    if (poster.file == nullptr) {
        poster_failed("");
        return false;
    }
    poster_png =
        png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, on_png_error, on_png_warning);
    poster_info = poster_png != nullptr ? png_create_info_struct(poster_png) : nullptr;
    if (poster_info == nullptr) {
        poster_failed("out of memory");
        return false;
    }
    if (setjmp(png_jmpbuf(poster_png))) {
        poster_failed("the PNG encoder failed");
        return false;
    }
    png_set_write_fn(poster_png, &poster, sink_write, sink_flush);
    png_set_IHDR(poster_png, poster_info, width, height, 8, PNG_COLOR_TYPE_PALETTE,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_color colours[256];
    for (int i = 0; i < 256; ++i)
        colours[i] = {palette[3 * i], palette[3 * i + 1], palette[3 * i + 2]};
    png_set_PLTE(poster_png, poster_info, colours, 256);
    kit_png_put_text(poster_png, poster_info, keyword, text);
    png_write_info(poster_png, poster_info);
    return true;
}

bool grv_rows_put(const std::uint8_t* pixels)
{
    if (poster_png == nullptr) {
        failed("no picture is being written");
        return false;
    }
    if (setjmp(png_jmpbuf(poster_png))) {
        poster_failed("the PNG encoder failed");
        return false;
    }
    png_write_row(poster_png, pixels);
    return true;
}

bool grv_rows_finish()
{
    if (poster_png == nullptr) {
        failed("no picture is being written");
        return false;
    }
    if (setjmp(png_jmpbuf(poster_png))) {
        poster_failed("the PNG encoder failed");
        return false;
    }
    png_write_end(poster_png, poster_info);
    const int error = poster_end(true);
    if (error != 0) {
        failed("%s", std::strerror(error));
        return false;
    }
    return true;
}

void grv_rows_abandon() { poster_end(false); }
