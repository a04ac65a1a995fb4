// Where keys come from: a key file (VELMO_KEYS), bytes handed over in
// process, the window, or, headless, standard input. A poll never takes a
// key; a blocking read takes one byte and appends it to the record file.
#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "gravik.h"
#include "gravik_inspect.h"
#include "kit.h"

namespace {

// Exactly one source is active at a time; source_key_waiting and source_read both switch on it, so
// a new source needs a case in each.
enum class key_source { standard_input, window, file, bytes };

key_source source = key_source::standard_input;
bool typeahead = false;

std::FILE* key_file = nullptr;

// Borrowed from the caller of kbd_use_bytes, not copied, so the bytes must stay in place while
// they are the source.
const std::uint8_t* key_bytes = nullptr;
std::size_t key_bytes_count = 0;
std::size_t key_bytes_next = 0;

std::FILE* record_file = nullptr;

// A key of kbd_key_arrives_at_poll: polls_left counts down to its arrival.
bool arrival_armed = false;
unsigned long arrival_polls_left = 0;
std::uint8_t arrival_key = 0;

constexpr std::uint8_t end_of_keys = 'q';

// Peeks by taking one byte and pushing it back, so the next read still gets it. key_file must be
// open.
bool file_has_byte()
{
    const int c = std::getc(key_file);
    if (c == EOF)
        return false;
    std::ungetc(c, key_file);
    return true;
}

bool source_key_waiting()
{
    switch (source) {
    case key_source::standard_input:
        // Looking for a byte with getc could block the drawing, so standard input never reports a
        // waiting key.
        return false;
    case key_source::window:
        return window_byte_waiting();
    case key_source::file:
        // Without typeahead a poll finds nothing even though bytes remain; source_read still takes
        // them one by one.
        return typeahead && file_has_byte();
    case key_source::bytes:
        return typeahead && key_bytes_next < key_bytes_count;
    }
    return false;
}

std::uint8_t source_read()
{
    switch (source) {
    case key_source::standard_input: {
        const int c = std::getc(stdin);
        return c == EOF ? end_of_keys : static_cast<std::uint8_t>(c);
    }
    case key_source::window:
        return window_wait_byte();
    case key_source::file: {
        const int c = std::getc(key_file);
        return c == EOF ? end_of_keys : static_cast<std::uint8_t>(c);
    }
    case key_source::bytes:
        // Once the bytes run out the index stays at the count, so every further read returns 'q'.
        return key_bytes_next < key_bytes_count ? key_bytes[key_bytes_next++] : end_of_keys;
    }
    return end_of_keys;
}

// Closes a key or record file if one is open.
void close_file(std::FILE*& file)
{
    if (file != nullptr)
        std::fclose(file);
    file = nullptr;
}

void record(std::uint8_t key)
{
    if (record_file == nullptr)
        return;
    // Flushing after each key keeps the file complete up to the last key read, even if the program
    // ends abruptly.
    if (std::fputc(key, record_file) == EOF || std::fflush(record_file) != 0) {
        // The session goes on; the user learns that the record is incomplete.
        kit_message("cannot append to the VELMO_RECORD file: %s; recording stops",
                    std::strerror(errno));
        // This also sets record_file to null, so later keys return early and the message appears
        // once.
        close_file(record_file);
    }
}

// An empty variable counts as unset.
const char* environment(const char* name)
{
    const char* value = std::getenv(name);
    return (value != nullptr && value[0] != '\0') ? value : nullptr;
}

}  // namespace

void keys_reset()
{
    close_file(key_file);
    close_file(record_file);
    source = key_source::standard_input;
    typeahead = false;
    key_bytes = nullptr;
    key_bytes_count = key_bytes_next = 0;
    arrival_armed = false;
}

bool keys_open_from_environment()
{
    keys_reset();
    const char* video = environment("VELMO_VIDEO");
    const bool headless = video != nullptr && std::strcmp(video, "headless") == 0;
    // Unset, or any value other than exactly "headless", selects the window.
    source = headless ? key_source::standard_input : key_source::window;

    if (const char* path = environment("VELMO_KEYS")) {
        key_file = std::fopen(path, "rb");
        struct stat st {};
        if (key_file != nullptr && fstat(fileno(key_file), &st) == 0 && S_ISDIR(st.st_mode)) {
            close_file(key_file);  // a folder opens, but has no bytes to read
            // Set after the close, since fclose may change errno and the message below prints it.
            errno = EISDIR;
        }
        if (key_file == nullptr) {
            kit_message("cannot open the key file %s (VELMO_KEYS): %s", path,
                        std::strerror(errno));
            return false;
        }
        source = key_source::file;
        const char* ahead = environment("VELMO_TYPEAHEAD");
        typeahead = ahead != nullptr && std::strcmp(ahead, "1") == 0;
    }
    if (const char* path = environment("VELMO_RECORD")) {
        record_file = std::fopen(path, "ab");
        if (record_file == nullptr) {
            kit_message("cannot open the record file %s (VELMO_RECORD): %s", path,
                        std::strerror(errno));
            // A key file may already be open by now; the reset closes it.
            keys_reset();
            return false;
        }
    }
    return true;
}

bool keys_from_window() { return source == key_source::window; }

bool kbd_key_waiting()
{
    ++kit_counts.key_polls;
    if (window_is_open())
        window_poll_tick();
    if (arrival_armed) {
        // With polls = 3, two polls count down to 1 and the third returns true. The count then
        // rests at 0 and the key stays armed, so later polls are true until a read takes it. 0
        // acts like 1.
        if (arrival_polls_left <= 1) {
            arrival_polls_left = 0;
            return true;
        }
        --arrival_polls_left;
    }
    // A quit request counts as a waiting key, so a polling renderer stops and the next read
    // returns 'q'.
    if (window_quit_requested())
        return true;
    return source_key_waiting();
}

std::uint8_t kbd_read_key()
{
    ++kit_counts.key_reads;
    if (window_is_open())
        window_present();
    std::uint8_t key;
    // An armed key goes first, even if its countdown has not run out, then a quit request, then
    // the source.
    if (arrival_armed) {
        arrival_armed = false;
        key = arrival_key;
    } else if (window_quit_requested()) {
        key = end_of_keys;
    } else {
        key = source_read();
    }
    if (window_is_open())
        window_key_taken();
    record(key);
    return key;
}

void kbd_use_bytes(const std::uint8_t* keys, std::size_t count, bool ahead)
{
    // Only the key file is closed; an open record file goes on recording the injected bytes.
    close_file(key_file);
    source = key_source::bytes;
    typeahead = ahead;
    key_bytes = keys;
    key_bytes_count = keys != nullptr ? count : 0;
    key_bytes_next = 0;
}

void kbd_key_arrives_at_poll(unsigned long polls, std::uint8_t key)
{
    arrival_armed = true;
    arrival_polls_left = polls;
    arrival_key = key;
}
