/*
 * Turns palette files into colour registers and keeps the palette being shown. At start-up the
 * given colours are shown first, then the list is filled from two folders and sorted; later steps
 * walk that list, load the chosen file and show it. Whatever the source, the unturned colours land
 * in one shared array, and the registers are written from it with the cycling offset applied. The
 * state is static, the read buffer included, so loads must not overlap.
 */
#include "palettes.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string_view>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "colour_cycle.h"
#include "cycling.h"
#include "gravik.h"
#include "palette_formats.h"
#include "palette_list.h"

// VELMO_PALETTE_DIR, the installed palettes folder, comes from the build;
// VELMO_INSTALLED_PALETTES, where the web page puts its palettes, replaces
// it there.
#ifndef VELMO_INSTALLED_PALETTES
#define VELMO_INSTALLED_PALETTES VELMO_PALETTE_DIR
#endif

namespace {

// Palettes are a few kilobytes; a file past this is refused as huemap
// refuses it. Static, so that a step reads no file onto the heap.
constexpr std::size_t largest_file = 1 << 20;
// The extra byte tells a file of exactly the limit, which is accepted, from a longer one without
// reading the rest.
std::array<char, largest_file + 1> file_bytes{};

palette_list list{};
std::array<std::uint8_t, 768> start_rgb{};
std::array<std::uint8_t, 768> current_rgb{};
// Whether the title shows the name of the list's current entry.
bool named = false;
// The installed palettes folder this run found.
std::array<char, 4096> installed{};

// The palettes folder: the one beside the program (a build folder, or an
// unpacked tree), else the one velmo was installed with.
void find_installed_folder()
{
    installed.fill('\0');
    char exe[4096];
    // readlink adds no terminating zero, so one byte is held back for it.
    const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (n > 0) {
        exe[n] = '\0';
        char* slash = std::strrchr(exe, '/');
        if (slash != nullptr) {
            *slash = '\0';
            char beside[4096 + 16];
            std::snprintf(beside, sizeof beside, "%s/palettes", exe);
            struct stat info {};
            if (std::strlen(beside) < installed.size() && stat(beside, &info) == 0 &&
                S_ISDIR(info.st_mode)) {
                std::memcpy(installed.data(), beside, std::strlen(beside));
                return;
            }
        }
    }
    std::snprintf(installed.data(), installed.size(), "%s", VELMO_INSTALLED_PALETTES);
}

void offer_folder(const char* folder, palette_origin origin)
{
    DIR* dir = opendir(folder);
    if (dir == nullptr)
        return;
    while (const dirent* entry = readdir(dir))
        static_cast<void>(palette_list_offer(list, origin, entry->d_name));
    closedir(dir);
}

// Where an entry of the list is read from.
void path_of(const palette_entry& entry, char* path, std::size_t size)
{
    if (entry.origin == palette_origin::installed)
        std::snprintf(path, size, "%s/%s", installed.data(), entry.name.data());
    else
        std::snprintf(path, size, "%s", entry.name.data());
}

}  // namespace

// Writes `rgb` only on success, which lets palette_step pass the palette on show and keep it when
// a file fails.
bool palette_load(const char* path, std::array<std::uint8_t, 768>& rgb, char* why, std::size_t size)
{
    // Without O_NONBLOCK, opening a FIFO that has no writer would wait here, before fstat can
    // refuse it.
    const int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        std::snprintf(why, size, "%s: cannot be read (%s)", path, std::strerror(errno));
        return false;
    }
    struct stat info {};
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        const bool folder = S_ISDIR(info.st_mode);
        close(fd);
        std::snprintf(
            why, size,
            folder ? "%s: is a folder, not a palette" : "%s: is not a plain file, not a palette",
            path);
        return false;
    }
    std::size_t length = 0;
    int error = 0;
    while (length < file_bytes.size()) {
        const ssize_t n = read(fd, file_bytes.data() + length, file_bytes.size() - length);
        if (n < 0 && errno == EINTR)
            continue;
        // Kept aside because close may change errno before the message is made.
        if (n < 0)
            error = errno;
        if (n <= 0)
            break;
        length += static_cast<std::size_t>(n);
    }
    close(fd);
    if (error != 0) {
        std::snprintf(why, size, "%s: cannot be read (%s)", path, std::strerror(error));
        return false;
    }
    if (length > largest_file) {
        std::snprintf(why, size, "%s: is too large for a palette (over 1 MiB)", path);
        return false;
    }
    const palette_read read = read_palette(std::string_view(file_bytes.data(), length));
    if (!read.ok) {
        if (read.line > 0)
            std::snprintf(why, size, "%s line %d: %s", path, read.line, read.reason.data());
        else
            std::snprintf(why, size, "%s: %s", path, read.reason.data());
        return false;
    }
    rgb = read.rgb;
    return true;
}

// The colours are set before palette_show, which reads them, and the list is started before the
// folders are offered, since starting it resets the count.
void palettes_start(const std::array<std::uint8_t, 768>& rgb, const char* name, bool name_it)
{
    start_rgb = rgb;
    current_rgb = rgb;
    named = name_it;
    cycling_start();
    palette_show(0);
    palette_list_start(list, name);
    find_installed_folder();
    offer_folder(installed.data(), palette_origin::installed);
    offer_folder(".", palette_origin::folder);
    palette_list_sort(list);
}

bool palette_given(const char* path, char* why, std::size_t size)
{
    std::array<std::uint8_t, 768> rgb{};
    if (!palette_load(path, rgb, why, size))
        return false;
    start_rgb = rgb;
    current_rgb = rgb;
    // Entry 0 now stands for the given colours, since start_rgb holds them, so stepping round the
    // list comes back to them.
    list.current = 0;
    named = false;
    palette_show(cycling_offset());
    return true;
}

void palette_step(int direction)
{
    // At most count - 1 tries, so unreadable files cannot keep this looping: with 4 entries, three
    // are tried. A list of one does nothing.
    for (int tries = 1; tries < list.count; ++tries) {
        const int at = palette_list_step(list, direction);
        const palette_entry& entry = list.entries[static_cast<std::size_t>(at)];
        if (entry.origin == palette_origin::start) {
            current_rgb = start_rgb;
        } else {
            // Room for the longest folder, 4095 bytes, a slash, a name of 255 and the zero.
            char path[4096 + 2 * palette_name_most];
            path_of(entry, path, sizeof path);
            char why[sizeof path + 200];
            if (!palette_load(path, current_rgb, why, sizeof why)) {
                grv_message("%s; passed over", why);
                continue;
            }
        }
        named = true;
        palette_show(cycling_offset());
        return;
    }
}

void palette_show(int offset)
{
    // The turn goes into a copy, so each offset counts from the unturned palette and turns do not
    // add up.
    std::array<std::uint8_t, 768> shown{};
    cycle_shown(current_rgb, offset, shown);
    for (int i = 0; i < 256; ++i) {
        const auto n = static_cast<std::size_t>(3 * i);
        // Eight-bit values are cut to six bits by dropping the low two: 255 becomes 63 and 130
        // becomes 32.
        grv_write_color_register(static_cast<std::int16_t>(i),
                                 static_cast<std::int16_t>(shown[n] >> 2),
                                 static_cast<std::int16_t>(shown[n + 1] >> 2),
                                 static_cast<std::int16_t>(shown[n + 2] >> 2));
    }
}

const char* palette_title_name()
{
    return named ? list.entries[static_cast<std::size_t>(list.current)].name.data() : nullptr;
}
