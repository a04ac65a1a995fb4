// The start options: read strictly, refused in one line before anything is
// shown, so that a mistyped place never starts a run somewhere else.
#include "at.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "deep_mode.h"
#include "deep_text.h"
#include "gravik.h"
#include "proportions.h"
#include "view_link.h"

namespace {

// Zero, one or the other of --at and --view, as taken.
enum class place_kind { none, at, view };
place_kind place = place_kind::none;
double at_re = 0.0, at_im = 0.0, at_width = 0.0;
// --at's numbers as typed, for the line that refuses them.
const char* at_words[3] = {"", "", ""};
picture_view link_view{};
// --view's deep link, read into the deep view once the mode is known (a
// picture read meanwhile does not replace it).
const char* deep_link = nullptr;

// The size of each mode's screen, as the kit sets it (any other number is
// the first mode's), known before the screen is set.
void screen_of(std::int16_t mode, std::int16_t& x_max, std::int16_t& y_max)
{
    switch (mode) {
    case 2:
        x_max = 639;
        y_max = 479;
        break;
    case 3:
        x_max = 799;
        y_max = 599;
        break;
    case 4:
        x_max = 1023;
        y_max = 767;
        break;
    case 5:
        x_max = 1279;
        y_max = 1023;
        break;
    default:
        x_max = 639;
        y_max = 399;
        break;
    }
}

// A decimal as people write one: a sign, digits with at most one point
// among them, an exponent; nothing else (no hexadecimal, no inf or nan).
// With `imaginary`, one "i" may end it. False when it is none, or is beyond
// the doubles' range.
bool read_decimal(const char* text, bool imaginary, double& value)
{
    const char* p = text;
    if (*p == '+' || *p == '-')
        ++p;
    int digits = 0;
    bool point = false;
    for (; (*p >= '0' && *p <= '9') || (*p == '.' && !point); ++p) {
        if (*p == '.')
            point = true;
        else
            ++digits;
    }
    if (digits == 0)
        return false;
    if (*p == 'e' || *p == 'E') {
        ++p;
        if (*p == '+' || *p == '-')
            ++p;
        if (!(*p >= '0' && *p <= '9'))
            return false;
        while (*p >= '0' && *p <= '9')
            ++p;
    }
    const char* end = p;
    if (imaginary && *p == 'i')
        ++p;
    if (*p != '\0')
        return false;
    errno = 0;
    char* stop = nullptr;
    value = std::strtod(text, &stop);
    // Too small for a double's range reads as ERANGE too; only overflow is
    // refused here, a width too small for its screen is refused later.
    return stop == end && std::isfinite(value);
}

// Takes the values of --at from argv[2] on; returns how many words they
// were (3, or 4 with the imaginary part's sign apart), 0 after the line.
int take_at_values(std::int16_t argn, char** argv)
{
    if (argn < 5) {
        grv_message(
            "--at needs three values: RE IM WIDTH, the centre's real and imaginary "
            "parts and the view's width");
        return 0;
    }
    int next = 2;
    const char* re = argv[next++];
    double sign = 1.0;
    const bool sign_apart = std::strcmp(argv[next], "+") == 0 || std::strcmp(argv[next], "-") == 0;
    if (sign_apart) {
        sign = argv[next][0] == '-' ? -1.0 : 1.0;
        ++next;
        if (next + 1 >= argn) {
            grv_message(
                "--at needs three values: RE IM WIDTH, the centre's real and imaginary "
                "parts and the view's width");
            return 0;
        }
    }
    const char* im = argv[next++];
    const char* width = argv[next++];
    if (!read_decimal(re, false, at_re)) {
        grv_message("--at: RE \"%s\" is not a decimal number within the doubles' range", re);
        return 0;
    }
    if (!read_decimal(im, true, at_im) || (sign_apart && (im[0] == '-' || im[0] == '+'))) {
        grv_message("--at: IM \"%s\" is not a decimal number within the doubles' range", im);
        return 0;
    }
    at_im = sign * at_im;
    if (!read_decimal(width, false, at_width) || !(at_width > 0.0) || !std::isnormal(at_width)) {
        grv_message(
            "--at: WIDTH \"%s\" is not a positive decimal number within the doubles' "
            "range",
            width);
        return 0;
    }
    at_words[0] = re;
    at_words[1] = im;
    at_words[2] = width;
    return next - 2;
}

// Takes argv[1] and the `words` values after it off the arguments.
void take(std::int16_t& argn, char**& argv, int words)
{
    const int taken = 1 + words;
    argv[taken] = argv[0];
    argv += taken;
    argn = static_cast<std::int16_t>(argn - taken);
}

}  // namespace

bool take_start_options(std::int16_t& argn, char**& argv, bool first)
{
    if (first) {
        place = place_kind::none;
        deep_link = nullptr;
        proportions_kept = false;
    }
    while (argn > 1) {
        const char* option = argv[1];
        if (std::strcmp(option, "--keep-proportions") == 0) {
            proportions_kept = true;
            take(argn, argv, 0);
            continue;
        }
        const bool at = std::strcmp(option, "--at") == 0;
        const bool view = std::strcmp(option, "--view") == 0;
        if (!at && !view)
            break;
        if (place != place_kind::none) {
            grv_message("--at and --view each name the start view: give one of them, once");
            return false;
        }
        if (at) {
            const int words = take_at_values(argn, argv);
            if (words == 0)
                return false;
            place = place_kind::at;
            take(argn, argv, words);
        } else {
            if (argn < 3) {
                grv_message("--view needs a value: the view= part of a web page's address");
                return false;
            }
            deep_link = nullptr;
            if (is_deep_view_link(argv[2]) && deep_link_well_formed(argv[2])) {
                if (!deep_mode_built()) {
                    grv_message(
                        "--view: \"%s\" is a deep view, and this velmo was built "
                        "without deep mode (MPFR)",
                        argv[2]);
                    return false;
                }
                deep_link = argv[2];
            } else if (!parse_view_link(argv[2], link_view)) {
                grv_message("--view: \"%s\" is not the view= part of a web page's address",
                            argv[2]);
                return false;
            }
            place = place_kind::view;
            take(argn, argv, 1);
        }
    }
    return true;
}

bool start_link_limit(std::int32_t& limit)
{
    if (place != place_kind::view)
        return false;
    limit = link_view.iterations;
    return true;
}

bool at_start(std::int16_t mode, explorer_state& state)
{
    if (place != place_kind::none)
        deep_picture_replaced();
    if (place == place_kind::view && deep_link != nullptr) {
        // Read when taken; its corners are the doubles nearest it, set
        // with the screen (deep_start).
        if (!deep_link_start(deep_link, link_view))
            return false;
        style_type = link_view.style;
        return true;
    }
    if (place == place_kind::view) {
        state.top_x = link_view.top_x;
        state.top_y = link_view.top_y;
        state.bot_x = link_view.bot_x;
        state.bot_y = link_view.bot_y;
        style_type = link_view.style;
        return true;
    }
    if (place != place_kind::at)
        return true;
    std::int16_t x_max = 0, y_max = 0;
    screen_of(mode, x_max, y_max);
    const double height = (at_width * y_max) / x_max;
    const double top_x = at_re - at_width / 2.0;
    const double bot_x = at_re + at_width / 2.0;
    const double top_y = at_im - height / 2.0;
    const double bot_y = at_im + height / 2.0;
    // Doubles draw a view while its pixels stay wider than 2^-40 of the
    // centre's larger coordinate: thirteen bits below the pixel. Finer
    // than that only the deep view holds the digits the place needs.
    const double finest = std::ldexp(std::fmax(std::fabs(at_re), std::fabs(at_im)), -40);
    const bool finite = std::isfinite(top_x) && std::isfinite(bot_x) && std::isfinite(top_y) &&
                        std::isfinite(bot_y) && std::isfinite(height);
    if (!finite) {
        grv_message("--at %s %s %s: the view reaches beyond the doubles' range", at_words[0],
                    at_words[1], at_words[2]);
        return false;
    }
    if (!(at_width / x_max > finest) || !(height / y_max > finest)) {
        // Deep mode holds the place with every digit given.
        if (deep_mode &&
            deep_at_view(at_words[0], at_words[1], std::signbit(at_im), at_words[2], x_max, y_max))
            return true;
        grv_message(
            "--at %s %s %s: a view this narrow about this centre needs more digits "
            "than a double holds (--deep)",
            at_words[0], at_words[1], at_words[2]);
        return false;
    }
    state.top_x = top_x;
    state.top_y = top_y;
    state.bot_x = bot_x;
    state.bot_y = bot_y;
    return true;
}
