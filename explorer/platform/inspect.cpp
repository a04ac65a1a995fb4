// The inspection kit's own part, in gravik_inspect only (velmo's kit has
// none of it): reading the screen, the registers and the call counters, and
// keys injected in process.
#include "gravik_inspect.h"
#include "kit.h"

namespace {

// kbd_use_bytes: the bytes, how many, the next one, whether they count as
// typed ahead.
const std::uint8_t* key_bytes = nullptr;
std::size_t key_bytes_count = 0;
std::size_t key_bytes_next = 0;
bool bytes_typed_ahead = false;

// kbd_use_key_functions; none while bytes are in use.
bool (*poll_function)() = nullptr;
std::uint8_t (*read_function)() = nullptr;

// A key of kbd_key_arrives_at_poll: polls_left counts down to its arrival.
bool arrival_armed = false;
unsigned long arrival_polls_left = 0;
std::uint8_t arrival_key = 0;

}  // namespace

// --- Reading the screen -------------------------------------------------------

const std::uint8_t* grv_screen()
{
    kit_flush();
    return kit_screen.data();
}

std::uint8_t grv_pixel(int x, int y)
{
    kit_flush();
    if (x < 0 || y < 0 || x >= kit_width || y >= kit_height)
        return 0;
    return kit_screen[static_cast<std::size_t>(y) * kit_width + x];
}

grv_rgb6 grv_register(int index)
{
    if (index < 0 || index > 255)
        return {0, 0, 0};
    const auto& reg = kit_registers[static_cast<std::size_t>(index)];
    return {reg[0], reg[1], reg[2]};
}

// --- Counting -----------------------------------------------------------------

grv_call_counts grv_counts() { return kit_counts; }

void grv_reset_counts() { kit_counts = {}; }

// --- Injected keys --------------------------------------------------------------

namespace {

bool inspect_reset()
{
    key_bytes = nullptr;
    key_bytes_count = key_bytes_next = 0;
    bytes_typed_ahead = false;
    arrival_armed = false;
    return poll_function != nullptr;
}

bool inspect_keys_waiting()
{
    if (poll_function != nullptr)
        return poll_function();
    return bytes_typed_ahead && key_bytes_next < key_bytes_count;
}

std::uint8_t inspect_keys_read()
{
    if (read_function != nullptr)
        return read_function();
    return key_bytes_next < key_bytes_count ? key_bytes[key_bytes_next++] : kit_end_of_keys;
}

bool inspect_arrived_at_poll()
{
    if (!arrival_armed)
        return false;
    if (arrival_polls_left <= 1) {
        arrival_polls_left = 0;
        return true;
    }
    --arrival_polls_left;
    return false;
}

bool inspect_read_arrival(std::uint8_t& key)
{
    if (!arrival_armed)
        return false;
    arrival_armed = false;
    key = arrival_key;
    return true;
}

// The keys ask these from the first injection on.
void fill_key_seams()
{
    kit_inspect_keys = {inspect_reset, inspect_arrived_at_poll, inspect_read_arrival,
                        inspect_keys_waiting, inspect_keys_read};
}

}  // namespace

void kbd_use_bytes(const std::uint8_t* keys, std::size_t count, bool typeahead)
{
    fill_key_seams();
    keys_use_injected();
    poll_function = nullptr;
    read_function = nullptr;
    bytes_typed_ahead = typeahead;
    key_bytes = keys;
    key_bytes_count = keys != nullptr ? count : 0;
    key_bytes_next = 0;
}

void kbd_use_key_functions(bool (*poll)(), std::uint8_t (*read)())
{
    kbd_use_bytes(nullptr, 0, false);
    // Both or neither: a poll without a read could not hand its key over.
    if (poll != nullptr && read != nullptr) {
        poll_function = poll;
        read_function = read;
    }
}

void kbd_key_arrives_at_poll(unsigned long polls, std::uint8_t key)
{
    fill_key_seams();
    arrival_armed = true;
    arrival_polls_left = polls;
    arrival_key = key;
}

bool grv_window_wheel(int notches, bool flipped) { return kit_window_wheel(notches, flipped); }
