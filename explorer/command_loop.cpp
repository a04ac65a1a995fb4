// The command loop: completes the first picture, then reads one key at a
// time and moves or resizes the selection box, redraws, zooms, changes the
// colouring style, draws the relief, or quits. The only place that changes
// the view rectangle and the box after start-up.
#include <cstdint>

#include "cycling.h"
#include "deep_mode.h"
#include "gravik.h"
#include "history.h"
#include "invariants.h"
#include "iterations.h"
#include "palettes.h"
#include "proportions.h"
#include "velmo.h"

// Cycled by the loop's style key; start-up begins with the escape count.
std::int16_t style_type = 0;

namespace {

void erase_box(const explorer_state& s) { kill_frame(s.b_x, s.b_y, s.scale); }

void draw_box(const explorer_state& s) { frame(s.b_x, s.b_y, s.scale, s.color); }

void reset_box(explorer_state& s)
{
    s.b_x = 0;
    s.b_y = 0;
    s.scale = 10;
    s.color = 128;
}

std::int16_t row_pass_screen(const explorer_state& s, std::int16_t k)
{
    return gen_mand(s.top_x, s.top_y, s.bot_x, s.bot_y, 0, XMAX, 0, YMAX, k);
}

// The selected region is one column and one row larger than the outline.
std::int16_t row_pass_region(const explorer_state& s, std::int16_t k)
{
    return gen_mand(s.top_x, s.top_y, s.bot_x, s.bot_y, s.b_x, add16(s.b_x, s.scale), s.b_y,
                    add16(s.b_y, s.scale), k);
}

std::int16_t box_pass_screen(const explorer_state& s)
{
    return box_gen_mand(s.top_x, s.top_y, s.bot_x, s.bot_y, 0, XMAX, 0, YMAX);
}

std::int16_t box_pass_region(const explorer_state& s)
{
    return box_gen_mand(s.top_x, s.top_y, s.bot_x, s.bot_y, s.b_x, add16(s.b_x, s.scale), s.b_y,
                        add16(s.b_y, s.scale));
}

// A rough preview first; full detail only when the user has not typed ahead.
void new_picture(const explorer_state& s)
{
    if (row_pass_screen(s, s.small) == 1)
        box_pass_screen(s);
}

// The selected region's corners become the screen's corners: the mapping
// of the point evaluator applied to them, all four from the old view.
void zoom_in(explorer_state& s)
{
    const explorer_state before = s;
    const double w = s.bot_x - s.top_x;
    const double h = s.bot_y - s.top_y;
    const double xmax = XMAX;
    const double ymax = YMAX;
    const double left = s.b_x;
    const double top = s.b_y;
    const double right = add16(s.b_x, s.scale);
    const double bottom = add16(s.b_y, s.scale);
    const double new_top_x = s.top_x + (left * w) / xmax;
    const double new_bot_y = s.bot_y - (top * h) / ymax;
    const double new_bot_x = s.top_x + (right * w) / xmax;
    const double new_top_y = s.bot_y - (bottom * h) / ymax;
    s.top_x = new_top_x;
    s.bot_y = new_bot_y;
    s.bot_x = new_bot_x;
    s.top_y = new_top_y;
    proportions_after_zoom_in(w, h, s);
    deep_after_zoom_in(before, s);
}

// Three times as wide and as tall about the same centre.
void zoom_out(explorer_state& s)
{
    if (deep_zoom_out_taken(s))
        return;
    const double w = s.bot_x - s.top_x;
    const double h = s.bot_y - s.top_y;
    s.top_x -= w;
    s.top_y -= h;
    s.bot_x += w;
    s.bot_y += h;
}

// The redraws keep the box where it is and bring back its usual colour.
void redraw_screen(explorer_state& s, std::int16_t k)
{
    erase_box(s);
    row_pass_screen(s, k);
    s.color = 128;
    draw_box(s);
}

void redraw_region(explorer_state& s, std::int16_t k)
{
    erase_box(s);
    row_pass_region(s, k);
    s.color = 128;
    draw_box(s);
}

}  // namespace

void picture_anew(explorer_state& s)
{
    erase_box(s);
    new_picture(s);
    reset_box(s);
    draw_box(s);
}

int command_loop(explorer_state& s, std::int16_t preview_done)
{
    if (preview_done == 1)
        box_pass_screen(s);
    draw_box(s);
    history_start(s);

    for (;;) {
        check_loop_invariants(s);
        history_note(s);
        // Keys are told apart by their exact byte; anything not listed is
        // ignored without a sign, and so is a command whose guard fails.
        const std::uint8_t key = kbd_read_key();
        switch (key) {
        case '+':
            if (s.scale < 98 && add16(add16(s.b_x, s.scale), 2) <= XMAX &&
                add16(add16(s.b_y, s.scale), 2) <= YMAX) {
                erase_box(s);
                s.scale = add16(s.scale, 2);
                draw_box(s);
            }
            break;
        case '-':
            // Refused at the right and bottom edges although shrinking
            // would leave them: the box has always behaved so.
            if (s.scale > 11 && add16(s.b_x, s.scale) != XMAX && add16(s.b_y, s.scale) != YMAX) {
                erase_box(s);
                s.scale = add16(s.scale, -2);
                draw_box(s);
            }
            break;
        case '8':
        case '2':
        case '4':
        case '6':
            if (box_may_move(s, key)) {
                erase_box(s);
                box_move(s, key);
                draw_box(s);
            }
            break;
        case 'R':
            redraw_screen(s, s.small);
            break;
        case 'r':
            redraw_region(s, s.small);
            break;
        case 'D':
            redraw_screen(s, add16(s.small, s.small));
            break;
        case 'd':
            redraw_region(s, add16(s.small, s.small));
            break;
        case 'P':
            redraw_screen(s, 1);
            break;
        case 'p':
            redraw_region(s, 1);
            break;
        case 'F':
            erase_box(s);
            box_pass_screen(s);
            s.color = 128;
            draw_box(s);
            break;
        case 'f':
            erase_box(s);
            box_pass_region(s);
            s.color = 128;
            draw_box(s);
            break;
        case 'e':
            zoom_in(s);
            iterations_follow_view(s);
            erase_box(s);
            new_picture(s);
            reset_box(s);
            draw_box(s);
            break;
        case 'E':
            zoom_out(s);
            iterations_follow_view(s);
            erase_box(s);
            new_picture(s);
            reset_box(s);
            draw_box(s);
            break;
        case 'T':
        case 't':
            style_type = add16(style_type, 1);
            if (style_type > 2)
                style_type = 0;
            picture_anew(s);
            break;
        case 'u':
            history_back(s);
            break;
        case 'U':
            history_forward(s);
            break;
        case 'h':
            history_home(s);
            break;
        case 'a':
            proportions_switch();
            break;
        case 'I':
            iterations_key(s, true);
            break;
        case 'i':
            iterations_key(s, false);
            break;
        case 'Z':
            if (deep_mode_switch(s))
                picture_anew(s);
            break;
        case '3':
            // The relief clears the whole screen, so the old box needs no
            // erasing; the new one is drawn in colour 0 on it.
            clear_screen(128);
            d3_gen_mand(s.top_x, s.top_y, s.bot_x, s.bot_y);
            s.b_x = 0;
            s.b_y = 0;
            s.scale = 10;
            s.color = 0;
            draw_box(s);
            break;
        case '[':
            palette_step(-1);
            break;
        case ']':
            palette_step(1);
            break;
        case 'c':
            cycling_toggle();
            break;
        case 'C':
            cycling_reverse();
            break;
        case '<':
            cycling_slower();
            break;
        case '>':
            cycling_faster();
            break;
        case 'q':
            grv_set_svga_mode(3);
            return 0;
        default:
            break;
        }
    }
}
