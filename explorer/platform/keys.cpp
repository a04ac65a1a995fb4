// Where keys come from: a key file named by VELMO_KEYS (typed ahead only
// with VELMO_TYPEAHEAD=1), keys that the inspection kit injects, or else the
// backend's own keyboard; the record file every key read is appended to;
// and the keyboard's entry points. A poll never takes a key; a blocking
// read takes one byte.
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

}  // namespace

kit_key_seams kit_inspect_keys{};

// --- Key sources -------------------------------------------------------------

bool keys_waiting(const kit_backend& own, bool ask_backend)
{
    switch (source) {
    case key_source::backend:
        return ask_backend && backend_byte_waiting(own);
    case key_source::file:
        return typeahead && file_has_byte();
    case key_source::injected:
        return kit_inspect_keys.waiting != nullptr && kit_inspect_keys.waiting();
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
        return c == EOF ? kit_end_of_keys : static_cast<std::uint8_t>(c);
    }
    case key_source::injected:
        if (kit_inspect_keys.read != nullptr)
            return kit_inspect_keys.read();
        break;
    }
    return kit_end_of_keys;
}

void keys_record(std::uint8_t key)
{
    if (record_file == nullptr)
        return;
    if (std::fputc(key, record_file) == EOF || std::fflush(record_file) != 0) {
        // The session goes on; the user learns that the record is incomplete.
        grv_message("cannot append to the VELMO_RECORD file: %s; recording stops",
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
    if (kit_inspect_keys.reset != nullptr && kit_inspect_keys.reset())
        source = key_source::injected;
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
            grv_message("cannot open the key file %s (VELMO_KEYS): %s", path, std::strerror(errno));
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
            grv_message("cannot open the record file %s (VELMO_RECORD): %s", path,
                        std::strerror(errno));
            keys_reset();
            return false;
        }
        // Every key read would be appended where the keys come from, so the
        // keys would never end.
        const int record_fd = fileno(record_file);
        if (key_file != nullptr && same_file(fileno(key_file), record_fd)) {
            grv_message(
                "the record file %s (VELMO_RECORD) is the key file %s (VELMO_KEYS); "
                "each key would be read again",
                path, kit_environment("VELMO_KEYS"));
            keys_reset();
            return false;
        }
        if (key_file == nullptr && keys_from_standard_input && same_file(0, record_fd)) {
            grv_message(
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

bool kbd_key_waiting()
{
    kit_count(&grv_call_counts::key_polls);
    const kit_backend* in_use = kit_in_use;
    const bool ask = backend_asked(*in_use);
    const bool quit = ask && backend_poll(*in_use);
    if (kit_inspect_keys.arrived_at_poll != nullptr && kit_inspect_keys.arrived_at_poll())
        return true;
    if (quit || signals_end_requested())
        return true;
    return keys_waiting(*in_use, ask);
}

std::uint8_t kbd_read_key()
{
    kit_count(&grv_call_counts::key_reads);
    kit_flush();
    const kit_backend* in_use = kit_in_use;
    in_use->present();
    std::uint8_t key = kit_end_of_keys;
    bool armed_key = false;  // a test's key armed to arrive comes first
    if (kit_inspect_keys.read_arrival != nullptr)
        armed_key = kit_inspect_keys.read_arrival(key);
    if (!armed_key && !backend_quit_requested(*in_use) && !signals_end_requested())
        key = keys_read(*in_use);
    in_use->key_taken();
    keys_record(key);
    kit_watched_key_read();
    return key;
}
