// The view chunk's text, both ways, and a picture's view read back.
#include "view_text.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "deep_text.h"
#include "gravik_picture.h"
#include "iterations.h"
#include "velmo.h"

// Writes a view as lines of name and value, parses them back, and reads a picture's view and
// palette through that parser. A view is stored either by its four corners or by a deep view's own
// fields, and the parser refuses a mixture. Deep fields go through the deep_text functions instead
// of picture_view, whose corners are then zero. parse_view_text fills its target as it goes, so
// read_picture_view hands it a scratch view and copies that out only after every check has passed.
void view_text(const picture_view& view, char* text, std::size_t size)
{
    if (view.deep)
        return deep_view_text(view, text, size);
    // Stays empty at the default limit, so the %s below adds no line at all.
    char limit[32] = "";
    if (view.iterations != pmax)
        std::snprintf(limit, sizeof limit, "iterations %ld\n", static_cast<long>(view.iterations));
    // Each corner is printed twice, %a first because it loses no bits and is the word
    // parse_view_text reads.
    std::snprintf(text, size,
                  "mode %d\nstyle %d\n%stop_x %a %.17g\ntop_y %a %.17g\nbot_x %a %.17g\n"
                  "bot_y %a %.17g\n",
                  view.mode, view.style, limit, view.top_x, view.top_x, view.top_y, view.top_y,
                  view.bot_x, view.bot_x, view.bot_y, view.bot_y);
}

// On false, view may already hold some of the new values, so a caller that needs the old ones must
// pass a copy.
bool parse_view_text(const char* text, picture_view& view)
{
    // The last name may be left out.
    constexpr int names_count = 7;
    const char* names[names_count] = {"mode",  "style", "top_x",     "top_y",
                                      "bot_x", "bot_y", "iterations"};
    bool seen[names_count] = {};
    bool deep_seen[deep_field_count] = {};
    // Set before the loop, since a text without an iterations line has to give the default.
    view.iterations = pmax;
    const char* p = text;
    while (*p != '\0') {
        const char* end = std::strchr(p, '\n');
        const std::size_t length =
            end != nullptr ? static_cast<std::size_t>(end - p) : std::strlen(p);
        const std::string line(p, length);
        p += length + (end != nullptr ? 1 : 0);
        if (line.empty())
            continue;
        const std::size_t space = line.find(' ');
        if (space == std::string::npos)
            return false;
        const std::string name = line.substr(0, space);
        const char* value = line.c_str() + space + 1;
        // The index picks the parsing below: 0 and 1 are whole numbers, 2 to 5 corners, 6 the
        // iteration limit.
        int which = -1;
        for (int i = 0; i < names_count; ++i)
            if (name == names[i])
                which = i;
        if (which < 0) {
            int deep_which = -1;
            for (int i = 0; i < deep_field_count; ++i)
                if (name == deep_field_names[i])
                    deep_which = i;
            // The value is handed to deep_field_read, not stored in view. The repeat is tested
            // first, so a second line of the same name is not read.
            if (deep_which < 0 || deep_seen[deep_which] || !deep_field_read(deep_which, value))
                return false;
            deep_seen[deep_which] = true;
            continue;
        }
        if (seen[which])
            return false;
        seen[which] = true;
        char* rest = nullptr;
        // strtol reports overflow through errno and does not clear it, so an old error would
        // otherwise refuse a good number.
        errno = 0;
        if (which == 6) {
            // Decimal digits alone, as --iterations takes them.
            const iterations_choice limit = parse_iterations(value);
            if (!limit.ok || limit.automatic)
                return false;
            view.iterations = limit.limit;
            continue;
        }
        if (which < 2) {
            const long number = std::strtol(value, &rest, 10);
            if (rest == value || *rest != '\0' || errno != 0 || number < -32768 || number > 32767)
                return false;
            if (which == 0)
                view.mode = static_cast<std::int16_t>(number);
            else if (number < 0 || number > 2)
                return false;
            else
                view.style = static_cast<std::int16_t>(number);
            continue;
        }
        // The exact form is the first word; the decimal after it is for
        // people and is not read.
        const double number = std::strtod(value, &rest);
        // A space may follow because the decimal copy comes next. A number too large becomes
        // infinite here and is refused by the final isfinite tests.
        if (rest == value || (*rest != '\0' && *rest != ' '))
            return false;
        double* fields[4] = {&view.top_x, &view.top_y, &view.bot_x, &view.bot_y};
        *fields[which - 2] = number;
    }
    // Either the four corners or the deep view's four lines, never both.
    int corners = 0;
    for (int i = 2; i < 6; ++i)
        corners += seen[i] ? 1 : 0;
    int deep = 0;
    for (bool s : deep_seen)
        deep += s ? 1 : 0;
    // Mode and style are required either way. Three corners, or four corners and one deep line,
    // fail here.
    if (!seen[0] || !seen[1] || !((corners == 4 && deep == 0) || (corners == 0 && deep == 4)))
        return false;
    if (deep == 4) {
        deep_fields_done();
        view.deep = true;
        view.top_x = view.top_y = view.bot_x = view.bot_y = 0.0;
        return true;
    }
    // A view that is not a number, or too wide to have a width, is one that
    // no key leaves and no poster draws.
    return std::isfinite(view.top_x) && std::isfinite(view.top_y) && std::isfinite(view.bot_x) &&
           std::isfinite(view.bot_y) && std::isfinite(view.bot_x - view.top_x) &&
           std::isfinite(view.bot_y - view.top_y);
}

// Each failure prints its own message, so a caller need not add one.
bool read_picture_view(const char* path, picture_view& view, std::uint8_t (&palette)[768],
                       bool palette_needed, int* entries)
{
    // Static, so a later call overwrites what an earlier one found; the text and palette are used
    // before returning.
    static grv_picture_found found;
    if (!grv_picture_read(path, view_keyword, found)) {
        grv_message("cannot read the picture %s: %s", path, grv_picture_failure());
        return false;
    }
    // Copied before the view is checked, so palette can change even when the result is false.
    std::memcpy(palette, found.palette, sizeof palette);
    picture_view read{};
    if (found.text == nullptr) {
        grv_message("cannot read the picture %s: it holds no velmo view", path);
        return false;
    }
    // Two views in one picture: neither can be trusted.
    if (found.text_chunks != 1 || !parse_view_text(found.text, read)) {
        grv_message("cannot read the picture %s: its velmo view is damaged", path);
        return false;
    }
    if (palette_needed && found.palette_entries == 0) {
        grv_message("cannot read the picture %s: it has no palette (PLTE) to draw in", path);
        return false;
    }
    // view and entries are set only now, so a refused picture leaves both as they were.
    view = read;
    if (entries != nullptr)
        *entries = found.palette_entries;
    return true;
}
