// The iteration limit as the user chooses it (iterations.h).
#include "iterations.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "velmo.h"

iterations_choice parse_iterations(const char* value)
{
    // Each refusal below returns this value untouched: ok false and the limit at pmax, so a
    // half-read number never gets out.
    iterations_choice choice{false, false, pmax};
    if (value == nullptr)
        return choice;
    if (std::strcmp(value, "auto") == 0) {
        choice.ok = true;
        choice.automatic = true;
        return choice;
    }
    // Digits alone, no sign, no space; a value of more than 8 digits is
    // beyond the range whatever its leading zeros, so it is counted no
    // further than that.
    std::int64_t n = 0;
    const char* c = value;
    for (; *c >= '0' && *c <= '9'; ++c) {
        // Digits are taken in only while n is still within the range, which keeps it far from
        // overflow: "99999999999" stops at 99999999, already too large, and is refused below.
        if (n <= iteration_limit_max)
            n = n * 10 + (*c - '0');
    }
    // The first test catches a value with no leading digit, the empty one included; the second
    // catches anything after the digits, as in "256k".
    if (c == value || *c != '\0' || n < iteration_limit_min || n > iteration_limit_max)
        return choice;
    choice.ok = true;
    choice.limit = static_cast<std::int32_t>(n);
    return choice;
}

const char* iterations_message(const char* value, char* out, std::size_t size)
{
    if (size == 0)
        return out;
    std::snprintf(out, size,
                  "velmo: --iterations takes a whole number from %d to %d or \"auto\", not "
                  "\"%s\"\n",
                  static_cast<int>(iteration_limit_min), static_cast<int>(iteration_limit_max),
                  value == nullptr ? "" : value);
    // Cut short: the line still ends with its newline.
    const std::size_t length = std::strlen(out);
    if (length > 0 && out[length - 1] != '\n')
        out[length - 1] = '\n';
    return out;
}

std::int32_t iterations_doubled(std::int32_t limit)
{
    if (limit >= iteration_limit_max)
        return limit;
    // Compared with half the top before multiplying, so the product cannot overflow: 10000000 is
    // past 8388608 and gives 16777216.
    return limit > iteration_limit_max / 2 ? iteration_limit_max : limit * 2;
}

std::int32_t iterations_halved(std::int32_t limit)
{
    if (limit <= iteration_limit_min)
        return limit;
    // The remainder is added back so that an odd limit rounds up: 33 gives 17. 25 gives 13, which
    // the next line raises to 16.
    const std::int32_t half = limit / 2 + limit % 2;
    return half < iteration_limit_min ? iteration_limit_min : half;
}

std::int32_t auto_iteration_limit(double width)
{
    constexpr double first_width = 2.8;  // the first view, -2.2 to 0.6
    const double w = std::fabs(width);
    // NaN fails every comparison, so it needs a test of its own; an infinite width is caught by
    // the second.
    if (std::isnan(w) || w >= first_width)
        return pmax;
    // Width 0 wants infinitely many: the top.
    const double wanted = pmax * std::sqrt(first_width / w);
    // Width 0.28 is ten times narrower than the first view, so wanted is about 809.5 and the limit
    // goes 256, 512, 1024. For width 0 only the second condition ends the loop.
    std::int32_t limit = pmax;
    while (limit < wanted && limit < iteration_limit_max)
        limit *= 2;
    return limit;
}

namespace {

// Whether the limit follows the view ("auto"), and by how many doublings
// the keys moved it from the rule (negative: halvings). Under "auto" every
// limit is a power of two, the rule's and each step's alike.
bool follows_view = false;
int doublings_from_rule = 0;
bool limit_given = false;
std::int32_t given_limit = pmax;

// Counts the shifts that bring 1 up to the argument: 1024 gives 10. A value between two powers
// counts as the upper one.
[[nodiscard]] int log2_of(std::int32_t power_of_two)
{
    int n = 0;
    while ((std::int32_t{1} << n) < power_of_two)
        ++n;
    return n;
}

// The rule's limit for this width, moved by the keys' doublings: a rule of 1024 with -1 gives 512.
// The loops stop at the ends of the range but leave doublings_from_rule alone, so the full offset
// returns once the rule has room for it.
[[nodiscard]] std::int32_t rule_moved(double width)
{
    std::int64_t limit = auto_iteration_limit(width);
    if (doublings_from_rule >= 0) {
        for (int i = 0; i < doublings_from_rule && limit < iteration_limit_max; ++i)
            limit *= 2;
    } else {
        for (int i = 0; i < -doublings_from_rule && limit > iteration_limit_min; ++i)
            limit /= 2;
    }
    return static_cast<std::int32_t>(limit);
}

}  // namespace

bool take_iterations_option(std::int16_t& argn, char**& argv, bool first)
{
    if (first) {
        follows_view = false;
        limit_given = false;
        given_limit = pmax;
    }
    // Reset on a later look too, unlike the three values above: no key has been typed yet at
    // start-up.
    doublings_from_rule = 0;
    if (argn < 2)
        return true;
    const char* value = nullptr;
    int taken = 0;
    constexpr const char* option = "--iterations";
    const std::size_t length = std::strlen(option);
    if (std::strcmp(argv[1], option) == 0) {
        taken = 2;
        if (argn < 3) {
            std::fputs(
                "velmo: --iterations needs a value: a whole number from 16 to 16777216 or "
                "\"auto\"\n",
                stderr);
            return false;
        }
        value = argv[2];
    } else if (std::strncmp(argv[1], option, length) == 0 && argv[1][length] == '=') {
        taken = 1;
        value = argv[1] + length + 1;
    } else {
        return true;
    }
    const iterations_choice choice = parse_iterations(value);
    if (!choice.ok) {
        char line[200];
        std::fputs(iterations_message(value, line, sizeof line), stderr);
        return false;
    }
    limit_given = true;
    follows_view = choice.automatic;
    given_limit = choice.limit;
    // The program's name goes into the last slot taken, which becomes the new argv[0]: from "velmo
    // --iterations 512 x" argv[2] is overwritten, argv moves up by 2 and argn falls from 4 to 2.
    argv[taken] = argv[0];
    argv += taken;
    argn = static_cast<std::int16_t>(argn - taken);
    return true;
}

std::int32_t iterations_at_start(bool from_picture, std::int32_t picture_limit, double width)
{
    // This test comes first because "auto" sets limit_given as well, with given_limit only at
    // pmax.
    if (follows_view)
        iteration_limit = rule_moved(width);
    else if (limit_given)
        iteration_limit = given_limit;
    else if (from_picture)
        iteration_limit = picture_limit;
    else
        iteration_limit = pmax;
    return iteration_limit;
}

void iterations_follow_view(const explorer_state& s)
{
    if (follows_view)
        iteration_limit = rule_moved(s.bot_x - s.top_x);
}

void iterations_restore(const explorer_state& s, std::int32_t limit)
{
    iteration_limit = limit;
    // The corners in s must already be those of the view shown again. A view whose rule gives
    // 1024, restored at 4096, leaves 12 - 10 = 2 doublings.
    if (follows_view)
        doublings_from_rule = log2_of(limit) - log2_of(auto_iteration_limit(s.bot_x - s.top_x));
}

bool iterations_automatic() { return follows_view; }

void iterations_key(explorer_state& s, bool more)
{
    const std::int32_t next =
        more ? iterations_doubled(iteration_limit) : iterations_halved(iteration_limit);
    if (next == iteration_limit)
        return;
    iteration_limit = next;
    // Taken afresh from the two limits rather than stepped by one, since the limit may have been
    // held at an end: with the rule at 16777216 and 3 doublings, one halving gives 8388608, which
    // is -1 from the rule and not 2.
    if (follows_view)
        doublings_from_rule = log2_of(next) - log2_of(auto_iteration_limit(s.bot_x - s.top_x));
    picture_anew(s);
}
