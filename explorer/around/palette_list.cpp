/*
 * Holds the names of the palettes to step through, with entry 0 kept for the start palette. The
 * list is first reset to that entry, then offered names one by one, which are filtered on the name
 * alone, and sorted once before stepping. All state lives in the caller's list, and nothing here
 * opens a file.
 */
#include "palette_list.h"

#include <algorithm>
#include <cstring>

namespace {

[[nodiscard]] char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

// Only the name's side is lowered, so the ending passed in must be lower case already.
[[nodiscard]] bool ends_with_any_case(std::string_view name, std::string_view end)
{
    if (name.size() < end.size())
        return false;
    const std::string_view tail = name.substr(name.size() - end.size());
    for (std::size_t i = 0; i < end.size(); ++i) {
        if (lower(tail[i]) != end[i])
            return false;
    }
    return true;
}

[[nodiscard]] bool is_palette_name(std::string_view name)
{
    for (const std::string_view end : {".map", ".gpl", ".pal", ".act", ".rgb"}) {
        if (ends_with_any_case(name, end))
            return true;
    }
    return false;
}

[[nodiscard]] std::string_view name_of(const palette_entry& entry) { return {entry.name.data()}; }

// Does not check the length: callers keep names to 255 bytes, which leaves the zero that name_of
// needs at the end.
void put(palette_entry& entry, palette_origin origin, std::string_view name)
{
    entry.origin = origin;
    entry.name.fill('\0');
    std::memcpy(entry.name.data(), name.data(), name.size());
}

}  // namespace

void palette_list_start(palette_list& list, std::string_view start_name)
{
    list.count = 1;
    list.current = 0;
    put(list.entries[0], palette_origin::start, start_name.substr(0, palette_name_most));
}

bool palette_list_offer(palette_list& list, palette_origin origin, std::string_view name)
{
    // The dot rule also drops the . and .. entries of a folder listing.
    if (origin == palette_origin::start || list.count >= palette_list_most || name.empty() ||
        name.size() > palette_name_most || name.front() == '.' ||
        name.find('/') != std::string_view::npos || name.find('\0') != std::string_view::npos)
        return false;
    if (origin == palette_origin::installed && !name.ends_with(".rgb"))
        return false;
    if (origin == palette_origin::folder &&
        (!is_palette_name(name) || (list.count > 0 && name == name_of(list.entries[0]))))
        return false;
    put(list.entries[static_cast<std::size_t>(list.count)], origin, name);
    ++list.count;
    return true;
}

void palette_list_sort(palette_list& list)
{
    if (list.count < 2)
        return;
    std::sort(list.entries.begin() + 1, list.entries.begin() + list.count,
              [](const palette_entry& a, const palette_entry& b) {
                  if (a.origin != b.origin)
                      return a.origin < b.origin;
                  return name_of(a) < name_of(b);
              });
    list.current = 0;
}

int palette_list_step(palette_list& list, int direction)
{
    if (list.count > 0) {
        // Going back adds count - 1 to keep the remainder from turning negative: with 5 entries,
        // back from 0 gives (0 + 4) % 5 = 4.
        const int step = direction < 0 ? list.count - 1 : 1;
        list.current = (list.current + step) % list.count;
    }
    return list.current;
}
