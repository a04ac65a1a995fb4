#include "palette_file.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

std::FILE* open_input(const char* name)
{
    std::FILE* input = std::fopen(name, "rb");
    if (input == nullptr)
        return nullptr;
    struct stat info {};
    if (fstat(fileno(input), &info) != 0 || S_ISDIR(info.st_mode)) {
        std::fclose(input);
        return nullptr;
    }
    return input;
}

palette_target open_target(const char* name)
{
    // Opening a FIFO waits for its reader, as writing to one always has.
    palette_target target;
    target.fd = open(name, O_WRONLY | O_CLOEXEC);
    if (target.fd >= 0 || errno != ENOENT)
        return target;
    target.fd = open(name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    target.created = target.fd >= 0;
    if (target.fd < 0 && errno == EEXIST) {
        // A symbolic link to nothing yet: the file it names is made. A file
        // that appeared meanwhile is opened like any existing one.
        struct stat link {};
        target.created = lstat(name, &link) == 0 && S_ISLNK(link.st_mode);
        target.fd = open(name, O_WRONLY | O_CLOEXEC | (target.created ? O_CREAT : 0), 0666);
        target.created = target.created && target.fd >= 0;
    }
    return target;
}

bool is_input(const palette_target& target, std::FILE* input)
{
    struct stat out {};
    struct stat in {};
    return fstat(target.fd, &out) == 0 && fstat(fileno(input), &in) == 0 && S_ISREG(out.st_mode) &&
           out.st_dev == in.st_dev && out.st_ino == in.st_ino;
}

namespace {

[[nodiscard]] bool names_file(const std::string& path, const struct stat& file)
{
    struct stat named {};
    return lstat(path.c_str(), &named) == 0 && named.st_dev == file.st_dev &&
           named.st_ino == file.st_ino;
}

}  // namespace

void abandon_target(palette_target& target, const char* name)
{
    if (target.created) {
        // Removed by the name it was made under, or, made through a
        // symbolic link, by the path the system knows it by; never a file
        // another program put there meanwhile.
        struct stat made {};
        if (fstat(target.fd, &made) == 0) {
            char real[4096];
            const std::string link = "/proc/self/fd/" + std::to_string(target.fd);
            const ssize_t n = readlink(link.c_str(), real, sizeof real - 1);
            if (names_file(name, made)) {
                unlink(name);
            } else if (n > 0 && names_file(std::string(real, static_cast<std::size_t>(n)), made)) {
                unlink(std::string(real, static_cast<std::size_t>(n)).c_str());
            }
        }
    }
    close(target.fd);
    target.fd = -1;
}

std::FILE* begin_writing(palette_target& target)
{
    struct stat info {};
    if (fstat(target.fd, &info) == 0 && S_ISREG(info.st_mode)) {
        static_cast<void>(ftruncate(target.fd, 0));
    }
    std::FILE* stream = fdopen(target.fd, "wb");
    if (stream == nullptr)
        close(target.fd);
    target.fd = -1;
    return stream;
}

bool info_option(int argc, char* argv[], const char* help_text, const char* program)
{
    if (argc < 2)
        return false;
    if (std::strcmp(argv[1], "--help") == 0) {
        std::fputs(help_text, stdout);
        return true;
    }
    if (std::strcmp(argv[1], "--version") == 0) {
        std::printf("%s (velmo) %s\n", program, VELMO_VERSION);
        return true;
    }
    return false;
}
