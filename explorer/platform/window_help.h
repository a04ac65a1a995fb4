// The window's F1 overlay: the key list, set in a DejaVu font by SDL_ttf over
// the window's picture only, never into the screen, so pictures and the
// command loop never see it. Everything here runs on the window thread.
#pragma once

#include <SDL.h>

// Shown from F1 until the next key or click.
void help_show();
// The title's whole text, shown under the key list: the window's title may
// cut a deep view's long centre.
void help_set_view(const char* title);
// Hidden; true when it was shown (the window must present again).
[[nodiscard]] bool help_hide();
// Drawn over the window's picture of out_w x out_h, when shown; a font that
// cannot be had is said once, and F1 then shows nothing.
void help_draw(SDL_Renderer* renderer, int out_w, int out_h);
// Frees the font and the texture; the window is closing.
void help_close();
