// Views that travel with their pictures: the text chunk that every PNG of
// velmo carries, reading a picture's view and palette back, and posters
// written row by row. The watched state itself is watch.cpp.
//
// The chunk is a tEXt chunk with the keyword "velmo view", six lines of
// "name value": mode, style, then top_x, top_y, bot_x, bot_y, each as a
// hexadecimal floating-point number (exact: it is what is read back) and
// after it the same double in decimal, for people.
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

#include "gravik.h"
#include "kit.h"

namespace {

constexpr const char* view_keyword = "velmo view";
constexpr int view_text_size = 512;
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

// Parses the chunk's text; false when a line is missing, malformed or out of
// range. Names may come in any order; each must come once.
bool parse_view_text(const char* text, grv_view& view)
{
    const char* names[6] = {"mode", "style", "top_x", "top_y", "bot_x", "bot_y"};
    bool seen[6] = {};
    const char* p = text;
    while (*p != '\0') {
        const char* end = std::strchr(p, '\n');
        const std::size_t length =
            end != nullptr ? static_cast<std::size_t>(end - p) : std::strlen(p);
        const std::string line(p, length);
        p += length + (end != nullptr ? 1 : 0);
        if (line.empty())
            continue;
        const std::size_t space = line.find(' ');
        if (space == std::string::npos)
            return false;
        const std::string name = line.substr(0, space);
        const char* value = line.c_str() + space + 1;
        int which = -1;
        for (int i = 0; i < 6; ++i)
            if (name == names[i])
                which = i;
        if (which < 0 || seen[which])
            return false;
        seen[which] = true;
        char* rest = nullptr;
        errno = 0;
        if (which < 2) {
            const long number = std::strtol(value, &rest, 10);
            if (rest == value || *rest != '\0' || errno != 0 || number < -32768 || number > 32767)
                return false;
            if (which == 0)
                view.mode = static_cast<std::int16_t>(number);
            else if (number < 0 || number > 2)
                return false;
            else
                view.style = static_cast<std::int16_t>(number);
            continue;
        }
        // The exact form is the first word; the decimal after it is for
        // people and is not read.
        const double number = std::strtod(value, &rest);
        if (rest == value || (*rest != '\0' && *rest != ' '))
            return false;
        double* fields[4] = {&view.top_x, &view.top_y, &view.bot_x, &view.bot_y};
        *fields[which - 2] = number;
    }
    for (bool s : seen)
        if (!s)
            return false;
    return true;
}

// --- Posters -------------------------------------------------------------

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
std::string poster_path;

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

// The poster's progress bar may be on the terminal's last line: the
// message takes that line's place.
void poster_message(const char* why)
{
    if (::isatty(2) == 1)
        std::fputs("\r\033[K", stderr);
    kit_message("cannot write the poster %s: %s", poster_path.c_str(), why);
}

void poster_failed(const char* what)
{
    const int error = poster.error;
    poster_end(false);
    poster_message(error != 0 ? std::strerror(error) : what);
}

}  // namespace

void kit_png_put_view(png_structp png, png_infop info, const grv_view& view)
{
    // libpng copies the text when it is set.
    char text[view_text_size];
    kit_view_text(view, text, sizeof text);
    png_text chunk{};
    chunk.compression = PNG_TEXT_COMPRESSION_NONE;
    chunk.key = const_cast<char*>(view_keyword);
    chunk.text = text;
    chunk.text_length = std::strlen(text);
    png_set_text(png, info, &chunk, 1);
}

bool grv_read_picture(const char* path, grv_view& view, std::uint8_t (&palette)[768],
                      bool palette_needed)
{
    std::FILE* file = std::fopen(path, "rb");
    if (file == nullptr) {
        kit_message("cannot read the picture %s: %s", path, std::strerror(errno));
        return false;
    }
    struct stat info_stat {};
    if (::fstat(fileno(file), &info_stat) != 0 || !S_ISREG(info_stat.st_mode)) {
        std::fclose(file);
        kit_message("cannot read the picture %s: it is not a plain file", path);
        return false;
    }
    unsigned char signature[8] = {};
    if (std::fread(signature, 1, 8, file) != 8 || png_sig_cmp(signature, 0, 8) != 0) {
        std::fclose(file);
        kit_message("cannot read the picture %s: it is not a PNG file", path);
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
        kit_message("cannot read the picture %s: out of memory", path);
        return false;
    }
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        std::fclose(file);
        kit_message("cannot read the picture %s: a damaged PNG (%s)", path, problem);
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

    // The view is written before the pixels, so the header is enough.
    png_textp texts = nullptr;
    int count = 0;
    png_get_text(png, info, &texts, &count);
    int found = -1;
    for (int i = 0; i < count; ++i)
        if (std::strcmp(texts[i].key, view_keyword) == 0)
            found = i;
    grv_view read{};
    const bool has_view = found >= 0 && parse_view_text(texts[found].text, read);
    std::memset(palette, 0, sizeof palette);
    png_colorp colours = nullptr;
    int entries = 0;
    if (png_get_PLTE(png, info, &colours, &entries) != 0) {
        for (int i = 0; i < entries && i < 256; ++i) {
            palette[3 * i] = colours[i].red;
            palette[3 * i + 1] = colours[i].green;
            palette[3 * i + 2] = colours[i].blue;
        }
    }
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(file);
    if (found < 0) {
        kit_message("cannot read the picture %s: it holds no velmo view", path);
        return false;
    }
    if (!has_view) {
        kit_message("cannot read the picture %s: its velmo view is damaged", path);
        return false;
    }
    if (palette_needed && entries == 0) {
        kit_message("cannot read the picture %s: it has no palette (PLTE) to draw in", path);
        return false;
    }
    view = read;
    return true;
}

bool grv_poster_open(const char* path, std::uint32_t width, std::uint32_t height,
                     const std::uint8_t (&palette)[768], const grv_view& view)
{
    grv_poster_abandon();
    poster_path = path;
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
    kit_png_put_view(poster_png, poster_info, view);
    png_write_info(poster_png, poster_info);
    return true;
}

bool grv_poster_row(const std::uint8_t* pixels)
{
    if (poster_png == nullptr)
        return false;
    if (setjmp(png_jmpbuf(poster_png))) {
        poster_failed("the PNG encoder failed");
        return false;
    }
    png_write_row(poster_png, pixels);
    return true;
}

bool grv_poster_finish()
{
    if (poster_png == nullptr)
        return false;
    if (setjmp(png_jmpbuf(poster_png))) {
        poster_failed("the PNG encoder failed");
        return false;
    }
    png_write_end(poster_png, poster_info);
    const int error = poster_end(true);
    if (error != 0) {
        poster_message(std::strerror(error));
        return false;
    }
    return true;
}

void grv_poster_abandon() { poster_end(false); }
