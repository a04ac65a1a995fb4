// Deep mode in a build without MPFR (a cross build without libmpfr-dev
// for its target): velmo refuses --deep in one line, the key Z
// and a deep view's chunk are refused, and every view is a double view.
#include <cstdio>
#include <cstring>

#include "deep_mode.h"
#include "deep_text.h"
#include "deep_zoom_path.h"
#include "view_link.h"

bool deep_mode = false;
bool deep_view_drawn = false;

namespace {

bool deep_asked = false;

}  // namespace

bool deep_mode_built() { return false; }

int take_deep_option(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--deep") == 0)
            deep_asked = true;
    return argc;
}

bool deep_option_refused()
{
    if (deep_asked)
        std::fputs("velmo: --deep needs MPFR (libmpfr-dev), and this velmo was built without it\n",
                   stderr);
    return deep_asked;
}

void deep_start(explorer_state&) {}
void deep_picture_replaced() {}
void deep_after_zoom_in(const explorer_state&, explorer_state&) {}
bool deep_zoom_out_taken(explorer_state&) { return false; }
bool deep_mode_switch(explorer_state&) { return false; }
void deep_history_keep(int) {}
bool deep_history_same(int) { return true; }
void deep_history_show(int, explorer_state&) {}

// Never called: no view is deep here.
void deep_batch(const std::int16_t*, const std::int16_t*, int count, std::int16_t* results)
{
    for (int i = 0; i < count; ++i)
        results[i] = 0;
}
void deep_rows(std::int16_t, std::int16_t, int count, std::int16_t, std::int16_t, int rows,
               std::int16_t* results)
{
    for (int i = 0; i < count * rows; ++i)
        results[i] = 0;
}
void deep_poster_row(int, int count, int, int, int, std::int16_t* results)
{
    for (int i = 0; i < count; ++i)
        results[i] = 0;
}
bool deep_poster_start(int, int) { return false; }
double deep_held_width() { return 0.0; }

// No view is deep here, so no video has a deep end.
void deep_zoom_keep_end(int) {}
int deep_zoom_start(const picture_view&, const picture_view&, long, long) { return 1; }
picture_view deep_zoom_frame(long, long) { return picture_view{}; }
void deep_zoom_end() {}

void deep_view_text(const picture_view&, char* text, std::size_t size)
{
    if (size > 0)
        text[0] = '\0';
}
bool deep_field_read(int, const char*) { return false; }
void deep_fields_done() {}
bool deep_at_view(const char*, const char*, bool, const char*, int, int) { return false; }
void deep_title_text(const picture_view&, int, int, const char*, char* text, std::size_t size)
{
    if (size > 0)
        text[0] = '\0';
}
bool deep_link_text(const picture_view&, char* text, std::size_t size)
{
    if (size > 0)
        text[0] = '\0';
    return false;
}
bool deep_link_well_formed(const char* text)
{
    // Read as the deep build reads it, so that a good link is told apart
    // from a malformed one.
    static unsigned char x_bits[deep_link_mantissa_bytes];
    static unsigned char y_bits[deep_link_mantissa_bytes];
    deep_link_view v{};
    v.x.mantissa = x_bits;
    v.y.mantissa = y_bits;
    return parse_deep_view_link(text, v, deep_link_floor_exponent);
}
bool deep_link_start(const char*, picture_view&) { return false; }
