// Every PNG the kit writes (reading is png_read.cpp): the screen as an
// indexed PNG (colour type 3, bit depth 8, a PLTE of all 256 registers
// widened from 6 to 8 bits, each pixel its colour index, and, while the
// explorer is watched, the watch's text chunk) for F12 and the VELMO_SNAPSHOT
// picture; and pictures of any size written row by row (gravik_picture.h).
//
// Every picture reaches its name through png_write_file: the bytes go to a
// new file in the target's folder, which is renamed over the target only
// after every write, the flush, the sync and the close succeeded, so a full
// disk or a killed program never leaves a truncated picture where a good one
// was. Devices and FIFOs have nothing to lose and cannot be renamed over;
// they are written in place.
#include <png.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <climits>
#include <csetjmp>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include "frame.h"
#include "gravik_inspect.h"
#include "gravik_picture.h"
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

void on_png_error(png_structp png, png_const_charp) { png_longjmp(png, 1); }

void on_png_warning(png_structp, png_const_charp) {}

// Encodes the picture into the sink; false when libpng or a write failed.
// Kept free of objects with destructors, since libpng leaves by longjmp.
bool encode(png_sink* sink, const png_picture* picture)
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
    png_set_IHDR(png, info, static_cast<png_uint_32>(picture->width),
                 static_cast<png_uint_32>(picture->height), 8, PNG_COLOR_TYPE_PALETTE,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_color palette[256];
    for (int i = 0; i < 256; ++i) {
        const auto& reg = (*picture->registers)[static_cast<std::size_t>(i)];
        palette[i].red = frame_widen(reg[0]);
        palette[i].green = frame_widen(reg[1]);
        palette[i].blue = frame_widen(reg[2]);
    }
    png_set_PLTE(png, info, palette, 256);
    const char* keyword = nullptr;
    char text[kit_chunk_text_size];
    if (kit_watched_chunk(keyword, text, sizeof text))
        kit_png_put_text(png, info, keyword, text);
    png_write_info(png, info);
    for (int y = 0; y < picture->height; ++y)
        png_write_row(png, picture->pixels + static_cast<std::size_t>(y) * picture->width);
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return true;
}

// Encodes into the open stream and closes it, syncing it first when
// `sync` is set; 0, or the errno of the first failure (EIO when libpng
// itself failed).
int write_stream(std::FILE* file, const png_picture& picture, bool sync)
{
    png_sink sink{file, 0};
    errno = 0;
    bool ok = encode(&sink, &picture);
    if (!ok && sink.error == 0)
        sink.error = EIO;
    if (ok && std::fflush(file) != 0) {
        sink.error = errno != 0 ? errno : EIO;
        ok = false;
    }
    // A file system without sync (EINVAL) has nothing more to wait for.
    if (ok && sync && ::fsync(fileno(file)) != 0 && errno != EINVAL) {
        sink.error = errno;
        ok = false;
    }
    if (std::fclose(file) != 0 && ok) {
        sink.error = errno != 0 ? errno : EIO;
        ok = false;
    }
    return ok ? 0 : sink.error;
}

// Where a picture named `path` goes.
struct picture_target {
    char name[PATH_MAX];  // the file that is replaced, links followed
    char temporary[PATH_MAX];
    bool in_place;  // a device or FIFO, written as it is
    bool replaces;  // a regular file is there; its mode and owner are kept
    struct stat old;
};

// A link to a file that is not there yet: `name` becomes the path the
// chain of links ends at, so that the picture is made there and the links
// stay. 0, or why the links cannot be followed.
int follow_dangling_links(char (&name)[PATH_MAX])
{
    for (int hops = 0; hops < 40; ++hops) {
        struct stat link {};
        if (::lstat(name, &link) != 0 || !S_ISLNK(link.st_mode))
            return 0;
        char to[PATH_MAX];
        const ssize_t n = ::readlink(name, to, sizeof to - 1);
        if (n <= 0)
            return n < 0 ? errno : ENOENT;
        to[n] = '\0';
        // A relative link is read from the link's own folder.
        const char* slash = std::strrchr(name, '/');
        const int folder =
            to[0] == '/' || slash == nullptr ? 0 : static_cast<int>(slash - name) + 1;
        char next[PATH_MAX];
        if (std::snprintf(next, sizeof next, "%.*s%s", folder, name, to) >=
            static_cast<int>(sizeof next))
            return ENAMETOOLONG;
        std::strcpy(name, next);
    }
    return ELOOP;
}

// Fills `target` for `path`; 0, or why no picture can go there.
int find_target(const char* path, picture_target& target)
{
    if (std::strlen(path) >= sizeof target.name)
        return ENAMETOOLONG;
    target.in_place = target.replaces = false;
    std::strcpy(target.name, path);
    if (::stat(path, &target.old) == 0) {
        if (S_ISDIR(target.old.st_mode))
            return EISDIR;
        if (!S_ISREG(target.old.st_mode)) {
            target.in_place = true;
            return ::faccessat(AT_FDCWD, path, W_OK, AT_EACCESS) == 0 ? 0 : errno;
        }
        // The new file goes beside the real one, so that a link to the
        // picture stays a link.
        if (::realpath(path, target.name) == nullptr)
            return errno;
        // A picture that the user may not write is not replaced behind
        // their back.
        if (::faccessat(AT_FDCWD, target.name, W_OK, AT_EACCESS) != 0)
            return errno;
        target.replaces = true;
    } else if (errno != ENOENT) {
        return errno;
    } else if (const int error = follow_dangling_links(target.name)) {
        return error;
    }
    // The temporary file: hidden, in the same folder, so that the rename
    // stays on one file system.
    const char* slash = std::strrchr(target.name, '/');
    const int folder_length = slash == nullptr ? 0 : static_cast<int>(slash - target.name) + 1;
    if (std::snprintf(target.temporary, sizeof target.temporary, "%.*s.velmo-%ld.tmp",
                      folder_length, target.name,
                      static_cast<long>(::getpid())) >= static_cast<int>(sizeof target.temporary))
        return ENAMETOOLONG;
    kit_remove_stale_temporaries(target.name, folder_length);
    return 0;
}

// Creates the temporary file of `target` with the permissions that a new
// file gets (or the old file's), as a write-only descriptor; -1 with errno.
int create_temporary(picture_target& target)
{
    // A name left by an earlier run of the same process id is not ours:
    // it stays, and another name is taken.
    const std::size_t end = std::strlen(target.temporary) - 4;  // before ".tmp"
    for (int attempt = 0; attempt < 100; ++attempt) {
        if (attempt > 0 &&
            std::snprintf(target.temporary + end, sizeof target.temporary - end, "-%d.tmp",
                          attempt) >= static_cast<int>(sizeof target.temporary - end))
            return errno = ENAMETOOLONG, -1;
        const int fd = ::open(target.temporary, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            if (target.replaces) {
                // Best effort: only root may give a file away.
                if (::fchown(fd, target.old.st_uid, target.old.st_gid) != 0) {
                }
                if (::fchmod(fd, target.old.st_mode & 07777) != 0) {
                }
            }
            return fd;
        }
        if (errno != EEXIST)
            return -1;
    }
    return errno = EEXIST, -1;
}

}  // namespace

int png_check_target(const char* path)
{
    picture_target target;
    if (const int error = find_target(path, target))
        return error;
    if (target.in_place)
        return 0;
    // Creating the very file a write creates is the one test that holds
    // for every user, root included, and every file system.
    const int fd = create_temporary(target);
    if (fd < 0)
        return errno;
    ::close(fd);
    ::unlink(target.temporary);
    return 0;
}

bool png_write_file(const char* path, const png_picture& picture)
{
    picture_target target;
    int error = find_target(path, target);
    if (error == 0 && target.in_place) {
        std::FILE* file = std::fopen(target.name, "wb");
        error = file == nullptr ? errno : write_stream(file, picture, false);
    } else if (error == 0) {
        const int fd = create_temporary(target);
        std::FILE* file = fd < 0 ? nullptr : ::fdopen(fd, "wb");
        if (file == nullptr) {
            error = errno;
            if (fd >= 0)
                ::close(fd);
        } else {
            error = write_stream(file, picture, true);
        }
        if (error == 0 && ::rename(target.temporary, target.name) != 0)
            error = errno;
        if (error != 0 && fd >= 0)
            ::unlink(target.temporary);
    }
    if (error != 0)
        grv_message("cannot write the picture %s: %s", path, std::strerror(error));
    return error == 0;
}

png_picture png_screen_picture()
{
    kit_flush();
    return png_picture{kit_width, kit_height, kit_screen.data(), &kit_registers};
}

bool grv_write_png(const char* path)
{
    if (kit_width == 0) {
        grv_message("cannot write the picture %s: no display mode is set", path);
        return false;
    }
    return png_write_file(path, png_screen_picture());
}

const char* png_write_numbered()
{
    if (kit_width == 0)
        return nullptr;
    static char name[32];
    for (int n = 1; n < 1000000; ++n) {
        std::snprintf(name, sizeof name, "velmo-%d.png", n);
        // O_EXCL takes the first unused number without a race; the empty
        // file holds the name while the picture is written beside it.
        const int fd = ::open(name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0) {
            if (errno == EEXIST)
                continue;
            grv_message("cannot write the picture %s: %s", name, std::strerror(errno));
            return nullptr;
        }
        ::close(fd);
        if (png_write_file(name, png_screen_picture())) {
            grv_message("wrote the picture %s", name);
            return name;
        }
        ::unlink(name);
        return nullptr;
    }
    grv_message("cannot write a picture: every name velmo-N.png is taken");
    return nullptr;
}

namespace {

// The one picture written bit by bit (a poster), between begin and end.
picture_target streamed;
bool streamed_renamed = false;  // written under the temporary name

}  // namespace

std::FILE* png_begin_file(const char* path, int& error)
{
    error = find_target(path, streamed);
    if (error != 0)
        return nullptr;
    streamed_renamed = !streamed.in_place;
    if (streamed.in_place) {
        std::FILE* file = std::fopen(streamed.name, "wb");
        error = file == nullptr ? errno : 0;
        return file;
    }
    const int fd = create_temporary(streamed);
    std::FILE* file = fd < 0 ? nullptr : ::fdopen(fd, "wb");
    if (file == nullptr) {
        error = errno;
        if (fd >= 0) {
            ::close(fd);
            ::unlink(streamed.temporary);
        }
    }
    return file;
}

int png_end_file(std::FILE* file, int error)
{
    if (error == 0 && std::fflush(file) != 0)
        error = errno != 0 ? errno : EIO;
    if (error == 0 && streamed_renamed && ::fsync(fileno(file)) != 0 && errno != EINVAL)
        error = errno;
    if (std::fclose(file) != 0 && error == 0)
        error = errno != 0 ? errno : EIO;
    if (error == 0 && streamed_renamed && ::rename(streamed.temporary, streamed.name) != 0)
        error = errno;
    if (error != 0 && streamed_renamed)
        ::unlink(streamed.temporary);
    return error;
}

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

namespace {

// --- Pictures written row by row ---------------------------------------------

struct poster_sink {
    std::FILE* file;
    int error;  // errno of the first failed write, 0 if none
};

void rows_sink_write(png_structp png, png_bytep data, png_size_t length)
{
    auto* sink = static_cast<poster_sink*>(png_get_io_ptr(png));
    if (std::fwrite(data, 1, length, sink->file) != length) {
        sink->error = errno != 0 ? errno : EIO;
        png_error(png, "write failed");
    }
}

void rows_sink_flush(png_structp) {}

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
    kit_picture_failed("%s", error != 0 ? std::strerror(error) : what);
}

}  // namespace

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
    png_set_write_fn(poster_png, &poster, rows_sink_write, rows_sink_flush);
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
        kit_picture_failed("no picture is being written");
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
        kit_picture_failed("no picture is being written");
        return false;
    }
    if (setjmp(png_jmpbuf(poster_png))) {
        poster_failed("the PNG encoder failed");
        return false;
    }
    png_write_end(poster_png, poster_info);
    const int error = poster_end(true);
    if (error != 0) {
        kit_picture_failed("%s", std::strerror(error));
        return false;
    }
    return true;
}

void grv_rows_abandon() { poster_end(false); }
