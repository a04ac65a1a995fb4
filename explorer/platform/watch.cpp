// The watch: the explorer's callbacks as the kit holds them, asked by the
// backends and the PNG writer. What the answers mean stays with the
// explorer.
#include "gravik.h"
#include "kit.h"

namespace {

bool watching = false;
grv_explorer_watch watched{};

}  // namespace

void grv_watch_explorer(const grv_explorer_watch* watch)
{
    watching = watch != nullptr;
    watched = watching ? *watch : grv_explorer_watch{};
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

int kit_watched_moves(int x, int y, std::uint8_t* keys, int capacity)
{
    return watching ? watched.moves_toward(x, y, keys, capacity) : 0;
}
