// The history: a ring of the views shown, with the one shown marked. A
// fixed array; nothing is allocated while the explorer runs.
#include "history.h"

#include <array>
#include <cstring>

#include "deep_mode.h"
#include "iterations.h"
#include "velmo.h"

namespace {

// A deep view's centre and extents live in deep mode's slot of the same
// number: the ring's index, or home_slot.
constexpr int home_slot = history_capacity;
static_assert(deep_history_slots == history_capacity + 1);

std::array<history_view, history_capacity> ring{};
int oldest = 0;    // the ring's index of the oldest view kept
int count = 0;     // views kept
int position = 0;  // which of them is shown, 0 the oldest
history_view home{};

int slot_of(int i) { return (oldest + i) % history_capacity; }

history_view& kept(int i) { return ring[static_cast<std::size_t>(slot_of(i))]; }

history_view view_of(const explorer_state& s)
{
    history_view v{};
    v.top_x = s.top_x;
    v.top_y = s.top_y;
    v.bot_x = s.bot_x;
    v.bot_y = s.bot_y;
    v.style = style_type;
    v.limit = iteration_limit;
    v.deep = deep_view_drawn;
    return v;
}

// Bit for bit: a view is the same only when its picture is. `now` is the
// view shown; b is kept in `slot`.
bool same_view(const history_view& now, const history_view& b, int slot)
{
    const double x[4] = {now.top_x, now.top_y, now.bot_x, now.bot_y};
    const double y[4] = {b.top_x, b.top_y, b.bot_x, b.bot_y};
    return std::memcmp(x, y, sizeof x) == 0 && now.style == b.style && now.limit == b.limit &&
           now.deep == b.deep && (!now.deep || deep_history_same(slot));
}

// The view shown kept at `slot`: its deep view too, when it is one.
void keep(const history_view& v, int slot)
{
    if (slot < history_capacity)
        ring[static_cast<std::size_t>(slot)] = v;
    if (v.deep)
        deep_history_keep(slot);
}

// As a zoom does: the box erased, the new picture (a sampled preview, then
// the box renderer unless a key is waiting), the box back at the top left.
// The limit is the view's own, unless it follows the view as for any
// new view (home under "auto").
void show_view(explorer_state& s, const history_view& v, int slot, bool own_limit = true)
{
    s.top_x = v.top_x;
    s.top_y = v.top_y;
    s.bot_x = v.bot_x;
    s.bot_y = v.bot_y;
    // A double view is drawn from its corners, whatever deep mode holds.
    if (v.deep)
        deep_history_show(slot, s);
    else
        deep_view_drawn = false;
    style_type = v.style;
    if (own_limit)
        iterations_restore(s, v.limit);
    else
        iterations_follow_view(s);
    // The box still stands where it was: it is erased before the drawing.
    picture_anew(s);
}

}  // namespace

void history_start(const explorer_state& s)
{
    home = view_of(s);
    oldest = 0;
    count = 1;
    position = 0;
    keep(home, home_slot);
    keep(home, slot_of(0));
}

void history_note(const explorer_state& s)
{
    const history_view now = view_of(s);
    if (count == 0) {
        history_start(s);
        return;
    }
    if (same_view(now, kept(position), slot_of(position)))
        return;
    count = position + 1;
    if (count == history_capacity) {
        oldest = (oldest + 1) % history_capacity;
        --count;
    }
    keep(now, slot_of(count));
    position = count;
    ++count;
}

void history_back(explorer_state& s)
{
    if (position == 0)
        return;
    --position;
    show_view(s, kept(position), slot_of(position));
}

void history_forward(explorer_state& s)
{
    if (position + 1 >= count)
        return;
    ++position;
    show_view(s, kept(position), slot_of(position));
}

// Home is a new step: under "auto" its limit is the rule's with the keys'
// doublings, as for a zoom; otherwise the one it was drawn at.
void history_home(explorer_state& s) { show_view(s, home, home_slot, !iterations_automatic()); }

int history_count() { return count; }

int history_position() { return position; }
