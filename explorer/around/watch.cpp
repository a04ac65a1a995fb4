// The watch's callbacks, read on the drawing thread between commands and
// while a renderer polls: they only read the explorer's state.
#include "watch.h"

#include <cstdio>
#include <cstring>

#include "cycling.h"
#include "deep_text.h"
#include "deep_mode.h"
#include "gravik.h"
#include "mouse.h"
#include "palettes.h"
#include "proportions.h"
#include "readouts.h"
#include "view_link.h"
#include "view_text.h"

namespace {

const explorer_state* watched = nullptr;
std::int16_t watched_mode = 0;

picture_view watched_view()
{
    return {watched_mode,   style_type,     watched->top_x,  watched->top_y,
            watched->bot_x, watched->bot_y, iteration_limit, deep_view_drawn};
}

void watched_view_text(char* text, std::size_t size) { view_text(watched_view(), text, size); }

// Keeping proportions is a way of zooming, not part of the view: the title
// says so, the view's chunk does not.
void watched_title(int width, int height, char* text, std::size_t size)
{
    title_text(watched_view(), width, height, text, size);
    // A palette chosen on the command line or by [ and ] is named too.
    if (const char* palette = palette_title_name()) {
        const std::size_t used = std::strlen(text);
        if (used + 1 < size)
            std::snprintf(text + used, size - used, " - palette %s", palette);
    }
    if (proportions_kept) {
        const std::size_t used = std::strlen(text);
        if (used + 1 < size)
            std::snprintf(text + used, size - used, " - proportions kept");
    }
}

// A deep view's link carries the deep view, every bit; the corners are only
// the doubles nearest it.
void watched_address(char* text, std::size_t size)
{
    if (deep_view_drawn)
        (void)deep_link_text(watched_view(), text, size);
    else
        view_link(watched_view(), text, size);
}

int watched_moves(int x, int y, std::uint8_t* keys, int capacity)
{
    return moves_toward(*watched, x, y, keys, capacity);
}

void watched_box(int& x, int& y, int& scale, int& color)
{
    x = watched->b_x;
    y = watched->b_y;
    scale = watched->scale;
    color = watched->color;
}

}  // namespace

void watch_explorer(const explorer_state& state, std::int16_t mode)
{
    watched = &state;
    watched_mode = mode;
    const grv_explorer_watch watch{view_keyword,     watched_view_text, watched_title,
                                   watched_moves,    watched_box,       cycling_tick,
                                   cycling_key_read, palette_given,     watched_address};
    grv_watch_explorer(&watch);
}

void unwatch_explorer()
{
    grv_watch_explorer(nullptr);
    watched = nullptr;
}
