// The watch: the explorer's callbacks as the kit holds them, asked by the
// backends and the PNG writer. What the answers mean stays with the
// explorer.
#include <array>
#include <chrono>
#include <cstdio>

#include "gravik.h"
#include "kit.h"

namespace {

// While this is false, watched holds only defaults, so each callback is reached only after a test
// of it. colours_tick, palette_file, key_read and address_text may be null and are tested too; the
// others are called as they are, so a watch has to set them.
bool watching = false;
grv_explorer_watch watched{};

// Room for the moves across the largest screen and down it.
std::array<std::uint8_t, 2 * (grv_max_width + grv_max_height) / 5> click_moves{};
// The keys still to be typed are click_moves[click_moves_next] up to, not including,
// click_moves[click_moves_count].
int click_moves_count = 0;
int click_moves_next = 0;

// When the colours are next due, in grv_seconds; idle: not before a key.
double colours_due = 0.0;
bool colours_idle = false;

}  // namespace

double grv_seconds()
{
    if (!kit_in_use->timed)
        return 0.0;
    // The clock starts at the first timed call, so times count from there.
    static const auto start = std::chrono::steady_clock::now();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Gives the seconds until the colours are due, or -1 when nothing is to be waited for. With
// colours_due 4.9 and now 5.0, a tick answering 0.25 sets 5.25 and gives 0.25; asked again at 5.1,
// it gives 0.15 without a tick.
double kit_watched_colours(double now)
{
    if (!watching || watched.colours_tick == nullptr || colours_idle)
        return -1.0;
    if (now >= colours_due) {
        const double next = watched.colours_tick();
        // Written as a negation so that a NaN goes idle like a negative answer.
        if (!(next >= 0.0)) {
            colours_idle = true;
            return -1.0;
        }
        colours_due = now + next;
    }
    return colours_due - now;
}

bool kit_watched_palette(const char* path, char* why, std::size_t size)
{
    if (!watching || watched.palette_file == nullptr) {
        std::snprintf(why, size, "%s: no explorer runs to take it", path);
        return false;
    }
    return watched.palette_file(path, why, size);
}

void kit_watched_key_read()
{
    if (kit_in_use->timed) {
        colours_idle = false;
        // Zero is already past, so the next kit_watched_colours ticks at once.
        colours_due = 0.0;
    } else if (watching && watched.key_read != nullptr) {
        watched.key_read();
    }
}

void grv_watch_explorer(const grv_explorer_watch* watch)
{
    watching = watch != nullptr;
    // A copy, so the caller's struct need not outlive this call.
    watched = watching ? *watch : grv_explorer_watch{};
    colours_due = 0.0;
    colours_idle = false;
}

bool kit_watched_box(kit_box& box)
{
    if (!watching)
        return false;
    watched.box(box.x, box.y, box.scale, box.color);
    return true;
}

bool kit_watched_chunk(const char*& keyword, char* text, std::size_t size)
{
    if (!watching)
        return false;
    keyword = watched.chunk_keyword;
    watched.view_text(text, size);
    return true;
}

bool kit_watched_title(char* text, std::size_t size)
{
    if (!watching)
        return false;
    watched.title_text(kit_width, kit_height, text, size);
    return true;
}

bool kit_watched_address(char* text, std::size_t size)
{
    if (!watching || watched.address_text == nullptr)
        return false;
    watched.address_text(text, size);
    return true;
}

int kit_watched_moves(int x, int y, std::uint8_t* keys, int capacity)
{
    return watching ? watched.moves_toward(x, y, keys, capacity) : 0;
}

void kit_click_at(int x, int y, int clicks_in_series)
{
    // A new click drops whatever moves the previous one had left.
    click_moves_next = 0;
    if (clicks_in_series >= 2) {
        click_moves[0] = 'e';
        click_moves_count = 1;
        return;
    }
    click_moves_count =
        kit_watched_moves(x, y, click_moves.data(), static_cast<int>(click_moves.size()));
}

bool kit_click_move_waiting() { return click_moves_next < click_moves_count; }

// Nothing is checked here: call it only after kit_click_move_waiting says true.
std::uint8_t kit_click_move() { return click_moves[static_cast<std::size_t>(click_moves_next++)]; }

void kit_click_moves_forget() { click_moves_count = click_moves_next = 0; }
