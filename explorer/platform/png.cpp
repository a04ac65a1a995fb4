// The screen as an indexed PNG: colour type 3, bit depth 8, a PLTE of all 256
// registers widened from 6 to 8 bits, each pixel its colour index. Every
// write, the flush and the close are checked; a file is removed after a
// failure only when it is a regular file that this call created, so that a
// failed write to a device never deletes the device node.
#include <png.h>
#include <sys/stat.h>

#include <cerrno>
#include <csetjmp>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include "gravik_inspect.h"
#include "kit.h"

namespace {

struct png_sink {
    std::FILE* file;
    int error;  // errno of the first failed write or flush, 0 if none
};

void sink_write(png_structp png, png_bytep data, png_size_t length)
{
    auto* sink = static_cast<png_sink*>(png_get_io_ptr(png));
    if (std::fwrite(data, 1, length, sink->file) != length) {
        sink->error = errno != 0 ? errno : EIO;
        png_error(png, "write failed");
    }
}

void sink_flush(png_structp png)
{
    auto* sink = static_cast<png_sink*>(png_get_io_ptr(png));
    if (std::fflush(sink->file) != 0) {
        sink->error = errno != 0 ? errno : EIO;
        png_error(png, "flush failed");
    }
}

void on_png_error(png_structp png, png_const_charp)
{
    png_longjmp(png, 1);
}

void on_png_warning(png_structp, png_const_charp) {}

// Encodes the screen into the sink; false when libpng or a write failed.
// Kept free of objects with destructors, since libpng leaves by longjmp.
bool encode(png_sink* sink)
{
    png_structp png =
        png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, on_png_error, on_png_warning);
    if (png == nullptr)
        return false;
    png_infop info = png_create_info_struct(png);
    if (info == nullptr) {
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_set_write_fn(png, sink, sink_write, sink_flush);
    png_set_IHDR(png, info, static_cast<png_uint_32>(kit_width),
                 static_cast<png_uint_32>(kit_height), 8, PNG_COLOR_TYPE_PALETTE,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_color palette[256];
    for (int i = 0; i < 256; ++i) {
        const auto& reg = kit_registers[static_cast<std::size_t>(i)];
        palette[i].red = static_cast<png_byte>((reg[0] << 2) | (reg[0] >> 4));
        palette[i].green = static_cast<png_byte>((reg[1] << 2) | (reg[1] >> 4));
        palette[i].blue = static_cast<png_byte>((reg[2] << 2) | (reg[2] >> 4));
    }
    png_set_PLTE(png, info, palette, 256);
    png_write_info(png, info);
    for (int y = 0; y < kit_height; ++y)
        png_write_row(png, &kit_screen[static_cast<std::size_t>(y) * kit_width]);
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return true;
}

}  // namespace

bool png_write_stream(std::FILE* file, const char* path)
{
    png_sink sink{file, 0};
    errno = 0;
    bool ok = encode(&sink);
    if (ok && std::fflush(file) != 0) {
        sink.error = errno != 0 ? errno : EIO;
        ok = false;
    }
    if (std::fclose(file) != 0 && ok) {
        sink.error = errno != 0 ? errno : EIO;
        ok = false;
    }
    if (!ok)
        kit_message("cannot write the picture %s: %s", path,
                    sink.error != 0 ? std::strerror(sink.error) : "the PNG encoder failed");
    return ok;
}

bool grv_write_png(const char* path)
{
    if (kit_width == 0) {
        kit_message("cannot write the picture %s: no display mode is set", path);
        return false;
    }
    struct stat before{};
    const bool existed = ::lstat(path, &before) == 0;
    std::FILE* file = std::fopen(path, "wb");
    if (file == nullptr) {
        kit_message("cannot write the picture %s: %s", path, std::strerror(errno));
        return false;
    }
    struct stat opened{};
    const bool created_regular =
        !existed && ::fstat(fileno(file), &opened) == 0 && S_ISREG(opened.st_mode);
    if (png_write_stream(file, path))
        return true;
    if (created_regular)
        ::unlink(path);
    return false;
}

void png_write_numbered()
{
    if (kit_width == 0)
        return;
    char name[32];
    for (int n = 1; n < 1000000; ++n) {
        std::snprintf(name, sizeof name, "velmo-%d.png", n);
        // O_EXCL takes the first unused number without a race.
        const int fd = ::open(name, O_WRONLY | O_CREAT | O_EXCL, 0666);
        if (fd < 0) {
            if (errno == EEXIST)
                continue;
            kit_message("cannot write the picture %s: %s", name, std::strerror(errno));
            return;
        }
        std::FILE* file = ::fdopen(fd, "wb");
        if (file == nullptr) {
            kit_message("cannot write the picture %s: %s", name, std::strerror(errno));
            ::close(fd);
            ::unlink(name);
            return;
        }
        if (png_write_stream(file, name))
            kit_message("wrote the picture %s", name);
        else
            ::unlink(name);
        return;
    }
    kit_message("cannot write a picture: every name velmo-N.png is taken");
}
