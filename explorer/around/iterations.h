// The escape count's iteration limit as the user chooses it: the value of
// --iterations, the steps of the keys I and i, and the automatic limit that
// follows the view. Pure functions; the caller sets iteration_limit.
#pragma once

#include <cstddef>
#include <cstdint>

struct iterations_choice {
    bool ok;             // false: not a whole number in range, nor "auto"
    bool automatic;      // "auto": the limit follows the view
    std::int32_t limit;  // the limit given (pmax for "auto" until a view sets it)
};

// The value of --iterations: a whole number from iteration_limit_min to
// iteration_limit_max written in decimal digits alone, or "auto".
[[nodiscard]] iterations_choice parse_iterations(const char* value);

// The one line (with its newline) that start-up writes to standard error
// for a value parse_iterations refused, into out (at most size bytes, cut
// short if longer). Returns out.
const char* iterations_message(const char* value, char* out, std::size_t size);

// The key I: the limit doubled, at most iteration_limit_max. The key i:
// halved, an odd limit rounding up, at least iteration_limit_min. At the
// end of the range each returns the limit unchanged: the key is refused.
[[nodiscard]] std::int32_t iterations_doubled(std::int32_t limit);
[[nodiscard]] std::int32_t iterations_halved(std::int32_t limit);

// The automatic limit for a view `width` wide (bot_x - top_x, either sign):
//
//   the limit is 256 times the square root of how many times narrower the
//   view is than the first view (2.8 wide), rounded up to a power of two,
//   and never below 256 nor above 16777216.
//
// So the first view and every wider one keep 256, each zoom in by 3 raises
// the limit by about 1.7 (a power of two every two or three zooms) and each
// zoom out lowers it again: width 1e-3 gives 16384, 1e-7 (the seahorse
// valley's filaments) 2097152, and the limit reaches its top below about
// 2.6e-9.
// A width that is 0 or not finite gives the top or 256 as the narrowest or
// widest view would.
[[nodiscard]] std::int32_t auto_iteration_limit(double width);

// --- The limit in the explorer ------------------------------------------------

struct explorer_state;

// Start-up's look at the arguments: `--iterations N` (or `--iterations=N`)
// at their start is taken off them (argv[0] moved up, argn lowered) and
// remembered for iterations_at_start. Returns false after the one line on
// standard error for a value that is missing or refused; then nothing may
// be shown. Any other arguments are left as they are. A first look
// forgets the limit of an earlier start in the same process; a later one
// (after another option) keeps what the first took unless it finds another.
[[nodiscard]] bool take_iterations_option(std::int16_t& argn, char**& argv, bool first = true);

// The limit a run starts with, for its first view `width` wide: the one
// --iterations gave (the rule's, for "auto"), else a picture's own (when
// started on one), else pmax. Sets iteration_limit and returns it.
std::int32_t iterations_at_start(bool from_picture, std::int32_t picture_limit, double width);

// A new view (zoom in or out): under "auto" the limit follows the view,
// kept as many doublings above or below the rule as the keys last left it.
void iterations_follow_view(const explorer_state& s);

// A view drawn before at `limit` shown again (the history): the limit is
// that one exactly; under "auto" the keys' doublings above or below the
// rule become what they were for it.
void iterations_restore(const explorer_state& s, std::int32_t limit);

// True under "--iterations auto": the limit follows the view.
[[nodiscard]] bool iterations_automatic();

// The keys I (more true) and i: the limit doubled or halved, then a new
// picture as the style key draws one (the sampled preview, the box renderer
// over it unless a key was typed meanwhile) and the box put back at the top
// left. At the end of the range nothing happens.
void iterations_key(explorer_state& s, bool more);
