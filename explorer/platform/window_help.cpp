// The F1 overlay (window_help.h).
#include "window_help.h"

#include <SDL_ttf.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "kit.h"

namespace {

// Draws a centred text panel over the window while a shown flag is set. The text is rendered once
// into a cached texture, and later frames only copy it. A change of font size or of title drops
// that texture, and the next visible draw builds it again. The texture belongs to the renderer
// that made it, so every draw needs the same renderer, and closing has to come before that
// renderer is destroyed.
bool help_shown = false;
TTF_Font* help_font = nullptr;
int help_font_size = 0;
// Latched when SDL_ttf or the font fails to load, so the message appears once rather than on every
// frame; help_close clears it.
bool help_font_missing = false;
SDL_Texture* help_texture = nullptr;
int help_width = 0;
int help_height = 0;

void destroy_help_texture()
{
    if (help_texture != nullptr)
        SDL_DestroyTexture(help_texture);
    help_texture = nullptr;
}

// The key list (key_list.cpp), made again when the window's size asks for
// another font size.
// The title last set, for the list's last lines.
char help_view[4096] = {};
constexpr int view_line_length = 72;
constexpr const char* help_font_path = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf";

}  // namespace

void help_draw(SDL_Renderer* renderer, int out_w, int out_h)
{
    if (!help_shown || help_font_missing)
        return;
    if (TTF_WasInit() == 0 && TTF_Init() != 0) {
        help_font_missing = true;
        grv_message("F1 cannot show the key list: %s", TTF_GetError());
        return;
    }
    // The font follows the window height within 8 to 28: 720 gives 20, 1080 gives 30 and is held
    // at 28, 200 gives 5 and is raised to 8.
    const int size = std::clamp(out_h / 36, 8, 28);
    if (help_font == nullptr || help_font_size != size) {
        if (help_font != nullptr)
            TTF_CloseFont(help_font);
        help_font = TTF_OpenFont(help_font_path, size);
        help_font_size = size;
        destroy_help_texture();
        if (help_font == nullptr) {
            help_font_missing = true;
            grv_message("F1 cannot show the key list: no font %s (%s)", help_font_path,
                        TTF_GetError());
            return;
        }
    }
    if (help_texture == nullptr) {
        // Line by line, each measured, into one surface.
        // The key list, then the view's whole title in lines of at most
        // view_line_length characters.
        char lines[sizeof help_view + sizeof help_view / view_line_length + 2048];
        int used = std::snprintf(lines, sizeof lines, "%s\n", kit_key_list);
        // Each piece takes its own newline first, so the first one, coming after the list's
        // closing newline, leaves a blank line between list and title. A title of 100 characters
        // becomes pieces of 72 and 28.
        for (const char* p = help_view; *p != '\0' && used < static_cast<int>(sizeof lines) - 2;) {
            const int n = std::min(static_cast<int>(std::strlen(p)), view_line_length);
            used += std::snprintf(lines + used, sizeof lines - static_cast<std::size_t>(used),
                                  "\n%.*s", n, p);
            p += n;
        }
        const int skip = TTF_FontLineSkip(help_font);
        int width = 1, count = 0;
        // Newlines become terminators here, leaving count strings back to back; the drawing loop
        // below relies on that to step by strlen + 1.
        for (char* line = lines; line != nullptr; ++count) {
            char* end = std::strchr(line, '\n');
            if (end != nullptr)
                *end = '\0';
            int w = 0, h = 0;
            if (TTF_SizeUTF8(help_font, line, &w, &h) == 0)
                width = std::max(width, w);
            line = end != nullptr ? end + 1 : nullptr;
        }
        SDL_Surface* text =
            SDL_CreateRGBSurfaceWithFormat(0, width, skip * count, 32, SDL_PIXELFORMAT_ARGB8888);
        if (text == nullptr)
            return;
        SDL_FillRect(text, nullptr, 0);
        const char* line = lines;
        for (int i = 0; i < count; ++i, line += std::strlen(line) + 1) {
            // SDL_ttf refuses text of zero width, so an empty line is drawn as one space.
            SDL_Surface* one = TTF_RenderUTF8_Blended(help_font, line[0] != '\0' ? line : " ",
                                                      SDL_Color{255, 255, 255, 255});
            if (one == nullptr)
                continue;
            // Copies the glyphs' alpha unchanged. Blending onto the transparent surface would
            // darken the soft edges, as the texture is blended again on screen.
            SDL_SetSurfaceBlendMode(one, SDL_BLENDMODE_NONE);
            SDL_Rect at{0, i * skip, one->w, one->h};
            SDL_BlitSurface(one, nullptr, text, &at);
            SDL_FreeSurface(one);
        }
        help_texture = SDL_CreateTextureFromSurface(renderer, text);
        help_width = text->w;
        help_height = text->h;
        SDL_FreeSurface(text);
        if (help_texture == nullptr)
            return;
        SDL_SetTextureBlendMode(help_texture, SDL_BLENDMODE_BLEND);
    }
    const int margin = size;
    // Held at 0 when the text is larger than the window, so the start of the list stays visible
    // and the excess runs off right and bottom.
    const SDL_Rect panel{std::max(0, (out_w - help_width) / 2 - margin),
                         std::max(0, (out_h - help_height) / 2 - margin), help_width + 2 * margin,
                         help_height + 2 * margin};
    SDL_SetRenderDrawBlendMode(renderer, SDL_BLENDMODE_BLEND);
    SDL_SetRenderDrawColor(renderer, 0, 0, 0, 200);
    SDL_RenderFillRect(renderer, &panel);
    const SDL_Rect place{panel.x + margin, panel.y + margin, help_width, help_height};
    SDL_RenderCopy(renderer, help_texture, nullptr, &place);
}

void help_show() { help_shown = true; }

void help_set_view(const char* title)
{
    // An unchanged title keeps the texture, so repeated calls cost only a comparison. The title
    // must not be null.
    if (std::strcmp(title, help_view) == 0)
        return;
    std::snprintf(help_view, sizeof help_view, "%s", title);
    destroy_help_texture();
}

// Returns whether the panel was showing, so a caller can tell if the call changed anything. Font
// and texture stay cached for the next showing.
bool help_hide()
{
    const bool was = help_shown;
    help_shown = false;
    return was;
}

void help_close()
{
    // The font has to be closed before TTF_Quit. Resetting the fields lets a later help_show and
    // draw start afresh, including another try at a font that failed.
    destroy_help_texture();
    if (help_font != nullptr)
        TTF_CloseFont(help_font);
    help_font = nullptr;
    help_font_size = 0;
    help_font_missing = false;
    help_shown = false;
    if (TTF_WasInit() != 0)
        TTF_Quit();
}
