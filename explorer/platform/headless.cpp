// The headless backend, which needs no device, and what every backend shares
// with it: where keys come from (a key file named by VELMO_KEYS, keys that
// the inspection kit injects, or else the backend's own keyboard, headless
// standard input), the record file, and the snapshot at the end. A poll never takes
// a key; a blocking read takes one byte and appends it to the record file.
#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "gravik.h"
#include "gravik_inspect.h"
#include "kit.h"

namespace {

enum class key_source { backend, file, injected };

key_source source = key_source::backend;
bool typeahead = false;

std::FILE* key_file = nullptr;

std::FILE* record_file = nullptr;

constexpr std::uint8_t end_of_keys = 'q';

bool file_has_byte()
{
    const int c = std::getc(key_file);
    if (c == EOF)
        return false;
    std::ungetc(c, key_file);
    return true;
}

// Closes a key or record file if one is open.
void close_file(std::FILE*& file)
{
    if (file != nullptr)
        std::fclose(file);
    file = nullptr;
}

// --- The headless backend ----------------------------------------------------

bool headless_open() { return true; }
void headless_nothing() {}

std::uint8_t standard_input_read()
{
    const int c = std::getc(stdin);
    return c == EOF ? end_of_keys : static_cast<std::uint8_t>(c);
}

}  // namespace

const kit_backend headless_backend{.open = headless_open,
                                   .close = headless_nothing,
                                   .poll = nullptr,
                                   .present = headless_nothing,
                                   .key_taken = headless_nothing,
                                   .quit_requested = nullptr,
                                   .byte_waiting = nullptr,
                                   .read_byte = standard_input_read};

// --- Key sources -------------------------------------------------------------

bool keys_waiting(const kit_backend& own, bool ask_backend)
{
    switch (source) {
    case key_source::backend:
        return ask_backend && backend_byte_waiting(own);
    case key_source::file:
        return typeahead && file_has_byte();
    case key_source::injected:
        if constexpr (kit_inspect)
            return inspect_keys_waiting();
        break;
    }
    return false;
}

std::uint8_t keys_read(const kit_backend& own)
{
    switch (source) {
    case key_source::backend:
        return own.read_byte();
    case key_source::file: {
        const int c = std::getc(key_file);
        return c == EOF ? end_of_keys : static_cast<std::uint8_t>(c);
    }
    case key_source::injected:
        if constexpr (kit_inspect)
            return inspect_keys_read();
        break;
    }
    return end_of_keys;
}

void keys_record(std::uint8_t key)
{
    if (record_file == nullptr)
        return;
    if (std::fputc(key, record_file) == EOF || std::fflush(record_file) != 0) {
        // The session goes on; the user learns that the record is incomplete.
        kit_message("cannot append to the VELMO_RECORD file: %s; recording stops",
                    std::strerror(errno));
        close_file(record_file);
    }
}

void keys_reset()
{
    signals_key_descriptor(-1);  // before its number can be taken again
    close_file(key_file);
    close_file(record_file);
    source = key_source::backend;
    typeahead = false;
    if constexpr (kit_inspect) {
        if (inspect_reset())
            source = key_source::injected;
    }
}

namespace {

// Whether two open files are one file (through links, or under two names).
bool same_file(int fd, int other)
{
    struct stat a {
    }, b{};
    return fstat(fd, &a) == 0 && fstat(other, &b) == 0 && a.st_dev == b.st_dev &&
           a.st_ino == b.st_ino;
}

}  // namespace

bool keys_open_from_environment(bool keys_from_standard_input)
{
    keys_reset();
    if (const char* path = kit_environment("VELMO_KEYS")) {
        key_file = std::fopen(path, "rb");
        struct stat st {};
        if (key_file != nullptr && fstat(fileno(key_file), &st) == 0 && S_ISDIR(st.st_mode)) {
            close_file(key_file);  // a folder opens, but has no bytes to read
            errno = EISDIR;
        }
        if (key_file == nullptr) {
            kit_message("cannot open the key file %s (VELMO_KEYS): %s", path, std::strerror(errno));
            return false;
        }
        source = key_source::file;
        const char* ahead = kit_environment("VELMO_TYPEAHEAD");
        typeahead = ahead != nullptr && std::strcmp(ahead, "1") == 0;
    }
    if (key_file != nullptr)
        signals_key_descriptor(fileno(key_file));
    else if (keys_from_standard_input)
        signals_key_descriptor(0);
    if (const char* path = kit_environment("VELMO_RECORD")) {
        record_file = std::fopen(path, "ab");
        if (record_file == nullptr) {
            kit_message("cannot open the record file %s (VELMO_RECORD): %s", path,
                        std::strerror(errno));
            keys_reset();
            return false;
        }
        // Every key read would be appended where the keys come from, so the
        // keys would never end.
        const int record_fd = fileno(record_file);
        if (key_file != nullptr && same_file(fileno(key_file), record_fd)) {
            kit_message(
                "the record file %s (VELMO_RECORD) is the key file %s (VELMO_KEYS); "
                "each key would be read again",
                path, kit_environment("VELMO_KEYS"));
            keys_reset();
            return false;
        }
        if (key_file == nullptr && keys_from_standard_input && same_file(0, record_fd)) {
            kit_message(
                "the record file %s (VELMO_RECORD) is standard input, where the keys "
                "come from; each key would be read again",
                path);
            keys_reset();
            return false;
        }
    }
    return true;
}

void keys_use_injected()
{
    signals_key_descriptor(-1);
    close_file(key_file);
    source = key_source::injected;
}

bool snapshot_check()
{
    const char* path = kit_environment("VELMO_SNAPSHOT");
    if (path == nullptr)
        return true;
    const int error = png_check_target(path);
    if (error != 0)
        kit_message("cannot write the picture %s (VELMO_SNAPSHOT): %s", path, std::strerror(error));
    return error == 0;
}

bool snapshot_write()
{
    const char* path = kit_environment("VELMO_SNAPSHOT");
    return path == nullptr || grv_write_png(path);
}
