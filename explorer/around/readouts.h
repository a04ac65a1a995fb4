// The read-outs of where the explorer is: the line a window's title and the
// web page show.
#pragma once

#include <cstddef>

#include "view_text.h"

// The title for a view on a screen of width x height: the size, the mode,
// the view's centre and width, the colouring style, and the escape count's
// iteration limit when it is not the default 256.
void title_text(const picture_view& view, int width, int height, char* text, std::size_t size);
