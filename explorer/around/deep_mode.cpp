// Deep mode in the explorer: the held deep view, the zooms past the
// threshold, the key Z, and the batch evaluator's calls handed to the deep
// evaluator with one reference orbit per view.
#include "deep_mode.h"

#include <atomic>
#include <cmath>
#include <cstring>
#include <mutex>

#include "deep_evaluator.h"
#include "deep_held.h"
#include "deep_view.h"
#include "gravik.h"
#include "proportions.h"
#include "velmo.h"

bool deep_mode = false;
bool deep_view_drawn = false;

namespace {

// Bumped on the drawing thread between pictures; read by the pool's threads.
std::atomic<std::uint64_t> held_generation{1};

// What the reference in deep_ref was made for.
struct made_for {
    std::uint64_t generation;
    std::int32_t limit;
    int x_max, y_max;
};
made_for made{0, 0, 0, 0};
std::mutex reference_lock;

// The first thread to draw a pixel of a new view makes its reference; the
// others wait for it.
void ensure_reference(int x_max, int y_max)
{
    const std::lock_guard<std::mutex> hold(reference_lock);
    const std::uint64_t g = held_generation.load();
    if (made.generation == g && made.limit == iteration_limit && made.x_max == x_max &&
        made.y_max == y_max)
        return;
    deep_reference_compute(deep_held(), x_max, y_max);
    made = {g, iteration_limit, x_max, y_max};
}

void set_corners_from_held(explorer_state& s)
{
    deep_view_corners(deep_held(), s.top_x, s.top_y, s.bot_x, s.bot_y);
}

// A double view past the threshold becomes the deep view of its corners,
// when they still enclose something.
void hold_if_past_threshold(explorer_state& s)
{
    if (corners_in_double_range(s.top_x, s.top_y, s.bot_x, s.bot_y, XMAX, YMAX))
        return;
    const double w = s.bot_x - s.top_x;
    const double h = s.bot_y - s.top_y;
    if (!(std::isfinite(w) && std::isfinite(h) && w != 0.0 && h != 0.0))
        return;
    deep_view_from_corners(deep_held(), s.top_x, s.top_y, s.bot_x, s.bot_y);
    if (!deep_view_above_floor(deep_held()))
        return;
    deep_held_changed();
    deep_view_drawn = true;
    set_corners_from_held(s);
}

bool picture_deep = false;  // a picture's deep view was read into the held view
bool deep_began = false;    // --deep, or a picture's deep view

}  // namespace

// Set by the view chunk's reader (deep_text.cpp).
void deep_picture_read() { picture_deep = true; }

void deep_picture_replaced() { picture_deep = false; }

namespace {

// The program's lasting views, initialised on first use.
deep_view& lasting_view(int which)
{
    static deep_view views[2];
    static bool made[2] = {};
    if (!made[which]) {
        deep_view_init(views[which]);
        made[which] = true;
    }
    return views[which];
}

}  // namespace

deep_view& deep_held() { return lasting_view(0); }

deep_view& deep_being_read() { return lasting_view(1); }

void deep_held_changed() { held_generation.fetch_add(1); }

bool deep_view_above_floor(const deep_view& v)
{
    const auto above = [](wide_double w) {
        return w.m != 0.0 && std::isfinite(w.m) && w.e >= deep_floor_exponent;
    };
    return above(v.width) && above(v.height);
}

bool deep_mode_built() { return true; }

int take_deep_option(int argc, char** argv)
{
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--deep") == 0) {
            deep_mode = true;
            continue;
        }
        argv[kept++] = argv[i];
    }
    if (kept < argc)
        argv[kept] = nullptr;
    return kept;
}

bool deep_option_refused() { return false; }

void deep_start(explorer_state& s)
{
    (void)set_deep_path(best_deep_path());
    deep_began = deep_mode || picture_deep;
    if (picture_deep) {
        deep_mode = true;
        set_corners_from_held(s);
        deep_view_drawn = !deep_view_in_double_range(deep_held(), XMAX, YMAX);
        deep_held_changed();
        return;
    }
    if (deep_mode)
        hold_if_past_threshold(s);
}

void deep_after_zoom_in(const explorer_state& before, explorer_state& s)
{
    if (!deep_mode)
        return;
    deep_view& v = deep_held();
    if (!deep_view_drawn) {
        if (corners_in_double_range(s.top_x, s.top_y, s.bot_x, s.bot_y, XMAX, YMAX))
            return;  // the double view, exactly as without deep mode
        deep_view_from_corners(v, before.top_x, before.top_y, before.bot_x, before.bot_y);
    }
    const auto right = static_cast<std::int16_t>(before.b_x + before.scale);
    const auto bottom = static_cast<std::int16_t>(before.b_y + before.scale);
    deep_view next{};
    next.width = wide_scale(v.width, static_cast<double>(right) - before.b_x, XMAX);
    next.height = proportions_kept
                      ? wide_ratio(next.width, v.height, v.width)
                      : wide_scale(v.height, static_cast<double>(bottom) - before.b_y, YMAX);
    const bool floor_ok = deep_view_above_floor(next);
    if (!floor_ok) {
        // Deeper than velmo draws: the view stays.
        if (!deep_view_drawn) {
            s.top_x = before.top_x;
            s.top_y = before.top_y;
            s.bot_x = before.bot_x;
            s.bot_y = before.bot_y;
        } else {
            set_corners_from_held(s);
        }
        return;
    }
    deep_zoom_in(v, before.b_x, before.b_y, before.scale, XMAX, YMAX, proportions_kept);
    deep_view_drawn = true;
    deep_held_changed();
    set_corners_from_held(s);
}

bool deep_zoom_out_taken(explorer_state& s)
{
    if (!deep_view_drawn)
        return false;
    deep_view& v = deep_held();
    deep_zoom_out(v);
    deep_held_changed();
    set_corners_from_held(s);
    if (deep_view_in_double_range(v, XMAX, YMAX))
        deep_view_drawn = false;  // the double view nearest it from here on
    return true;
}

bool deep_mode_switch(explorer_state& s)
{
    // On the headless screen only a session that began in deep mode has the
    // key; without it every key is as it always was there.
    if (!deep_began && !grv_screen_shown())
        return false;
    deep_mode = !deep_mode;
    if (!deep_mode)
        deep_view_drawn = false;  // s holds the doubles nearest its corners
    else
        hold_if_past_threshold(s);
    return true;
}

namespace {

deep_view& history_slot(int slot)
{
    static deep_view views[deep_history_slots];
    static bool made[deep_history_slots] = {};
    const auto i = static_cast<std::size_t>(slot);
    if (!made[i]) {
        deep_view_init(views[i]);
        made[i] = true;
    }
    return views[i];
}

// Exact: the centre at its own precision, every bit.
void copy_view(deep_view& to, const deep_view& from)
{
    if (mpfr_get_prec(to.centre_x) != mpfr_get_prec(from.centre_x))
        mpfr_set_prec(to.centre_x, mpfr_get_prec(from.centre_x));
    if (mpfr_get_prec(to.centre_y) != mpfr_get_prec(from.centre_y))
        mpfr_set_prec(to.centre_y, mpfr_get_prec(from.centre_y));
    mpfr_set(to.centre_x, from.centre_x, MPFR_RNDN);
    mpfr_set(to.centre_y, from.centre_y, MPFR_RNDN);
    to.width = from.width;
    to.height = from.height;
}

bool same_wide(wide_double a, wide_double b) { return a.m == b.m && a.e == b.e; }

}  // namespace

void deep_history_keep(int slot) { copy_view(history_slot(slot), deep_held()); }

bool deep_history_same(int slot)
{
    const deep_view& a = history_slot(slot);
    const deep_view& b = deep_held();
    return mpfr_get_prec(a.centre_x) == mpfr_get_prec(b.centre_x) &&
           mpfr_get_prec(a.centre_y) == mpfr_get_prec(b.centre_y) &&
           mpfr_equal_p(a.centre_x, b.centre_x) != 0 && mpfr_equal_p(a.centre_y, b.centre_y) != 0 &&
           same_wide(a.width, b.width) && same_wide(a.height, b.height);
}

void deep_history_show(int slot, explorer_state& s)
{
    copy_view(deep_held(), history_slot(slot));
    deep_mode = true;
    deep_view_drawn = true;
    deep_held_changed();
    set_corners_from_held(s);
}

void deep_batch(const std::int16_t* cols, const std::int16_t* rows, int count,
                std::int16_t* results)
{
    ensure_reference(XMAX, YMAX);
    const deep_reference& r = deep_ref;
    constexpr int piece = 256;
    for (int at = 0; at < count; at += piece) {
        const int n = count - at < piece ? count - at : piece;
        double xs[piece];
        double ys[piece];
        for (int i = 0; i < n; ++i) {
            xs[i] = deep_offset_x(r.width, cols[at + i], r.x_max);
            ys[i] = deep_offset_y(r.height, rows[at + i], r.y_max);
        }
        deep_point_offsets(xs, ys, n, results + at);
    }
}

void deep_rows(std::int16_t first_col, std::int16_t col_step, int count, std::int16_t first_row,
               std::int16_t row_step, int rows, std::int16_t* results)
{
    ensure_reference(XMAX, YMAX);
    const deep_reference& r = deep_ref;
    constexpr int piece = 256;
    for (int k = 0; k < rows; ++k) {
        // Columns and rows wrap to 16 bits as the batch evaluator's do.
        const auto row = static_cast<std::int16_t>(first_row + k * row_step);
        const double dcy = deep_offset_y(r.height, row, r.y_max);
        for (int at = 0; at < count; at += piece) {
            const int n = count - at < piece ? count - at : piece;
            double xs[piece];
            double ys[piece];
            for (int i = 0; i < n; ++i) {
                const auto col = static_cast<std::int16_t>(first_col + (at + i) * col_step);
                xs[i] = deep_offset_x(r.width, col, r.x_max);
                ys[i] = dcy;
            }
            deep_point_offsets(xs, ys, n, results + static_cast<std::ptrdiff_t>(k) * count + at);
        }
    }
}

void deep_poster_row(int first_col, int count, int row, int x_max, int y_max, std::int16_t* results)
{
    ensure_reference(x_max, y_max);
    deep_point_row(first_col, count, row, results);
}

bool deep_poster_start(int x_max, int y_max)
{
    const deep_view& v = deep_held();
    // The spacing test of deep_view_evaluable, for sides past 16 bits.
    const wide_double sx = wide_scale(v.width, 1.0, x_max);
    const wide_double sy = wide_scale(v.height, 1.0, y_max);
    if (sx.e < -1015 || sy.e < -1015)
        return false;
    (void)set_deep_path(best_deep_path());
    deep_mode = true;
    deep_view_drawn = true;
    return true;
}

double deep_held_width() { return wide_to_double(deep_held().width); }
