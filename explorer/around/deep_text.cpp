// The deep view's chunk and title, written and read with MPFR: the centre
// in exact decimal (a binary fraction's decimal expansion ends, so every
// digit of it is written and reading it back gives the same bits), the
// width and height as hexadecimal floating point with an exponent of any
// size.
#include "deep_text.h"

#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include <mpfr.h>

#include "deep_held.h"
#include "velmo.h"
#include "view_link.h"

void deep_picture_read();  // deep_mode.cpp

namespace {

constexpr const char* style_names[3] = {"escape count", "logarithm", "sine"};

// x in decimal with `fraction` digits after the point, trailing zeros
// dropped (and the point with them).
std::string decimal(const mpfr_t x, long fraction)
{
    const int length = mpfr_snprintf(nullptr, 0, "%.*Rf", static_cast<int>(fraction), x);
    std::string out(static_cast<std::size_t>(length) + 1, '\0');
    mpfr_snprintf(out.data(), out.size(), "%.*Rf", static_cast<int>(fraction), x);
    out.resize(static_cast<std::size_t>(length));
    if (out.find('.') != std::string::npos) {
        while (out.back() == '0')
            out.pop_back();
        if (out.back() == '.')
            out.pop_back();
    }
    return out;
}

// Every digit: a value of p significant bits and exponent e has at most
// p - e bits after the binary point, and as many decimal digits after the
// decimal point.
std::string exact_decimal(const mpfr_t x)
{
    if (mpfr_zero_p(x))
        return "0";
    const long fraction = std::max(0L, static_cast<long>(mpfr_min_prec(x)) - mpfr_get_exp(x));
    return decimal(x, fraction);
}

// m * 2^e in hexadecimal floating point, the exponent unbounded.
std::string wide_hex(wide_double w)
{
    char mantissa[64];
    std::snprintf(mantissa, sizeof mantissa, "%a", w.m);  // "0x1.8p+0", or "0x0p+0"
    char* p = std::strchr(mantissa, 'p');
    if (p != nullptr)
        *p = '\0';
    char out[96];
    std::snprintf(out, sizeof out, "%sp%+" PRId64, mantissa, w.m == 0.0 ? std::int64_t{0} : w.e);
    return out;
}

// m * 2^e in decimal with `digits` significant digits.
std::string wide_decimal(wide_double w, int digits, char form)
{
    mpfr_t t;
    mpfr_init2(t, 53);
    mpfr_set_d(t, w.m, MPFR_RNDN);
    mpfr_mul_2si(t, t, static_cast<long>(w.e), MPFR_RNDN);
    char format[16];
    std::snprintf(format, sizeof format, "%%.%dR%c", digits, form);
    char out[96];
    mpfr_snprintf(out, sizeof out, format, t);
    mpfr_clear(t);
    return out;
}

// The first word of value, the rest a space and anything or nothing.
bool first_word(const char* value, std::string& word)
{
    const char* space = std::strchr(value, ' ');
    word.assign(value,
                space != nullptr ? static_cast<std::size_t>(space - value) : std::strlen(value));
    return !word.empty();
}

bool read_centre(mpfr_t x, const char* value)
{
    std::string word;
    if (!first_word(value, word) || std::strchr(value, ' ') != nullptr)
        return false;
    // Wide enough that a decimal velmo wrote is read exactly; then kept at
    // the bits its value has.
    mpfr_set_prec(x, static_cast<mpfr_prec_t>(4 * word.size() + 64));
    char* end = nullptr;
    mpfr_strtofr(x, word.c_str(), &end, 10, MPFR_RNDN);
    if (end == word.c_str() || *end != '\0' || !mpfr_number_p(x))
        return false;
    mpfr_prec_round(x, std::max<mpfr_prec_t>(deep_min_precision, mpfr_min_prec(x)), MPFR_RNDN);
    return true;
}

bool read_side(wide_double& w, const char* value)
{
    std::string word;
    if (!first_word(value, word))
        return false;
    mpfr_t t;
    mpfr_init2(t, 53);
    char* end = nullptr;
    mpfr_strtofr(t, word.c_str(), &end, 0, MPFR_RNDN);
    const bool ok = end != word.c_str() && *end == '\0' && mpfr_number_p(t) && !mpfr_zero_p(t);
    if (ok) {
        long e = 0;
        const double m = mpfr_get_d_2exp(&e, t, MPFR_RNDN);  // 0.5 <= |m| < 1
        w = {m * 2.0, static_cast<std::int64_t>(e) - 1};
    }
    mpfr_clear(t);
    return ok && w.e >= deep_floor_exponent;
}

}  // namespace

void deep_view_text(const picture_view& view, char* text, std::size_t size)
{
    const deep_view& v = deep_held();
    char limit[32] = "";
    if (view.iterations != pmax)
        std::snprintf(limit, sizeof limit, "iterations %ld\n", static_cast<long>(view.iterations));
    std::snprintf(text, size,
                  "mode %d\nstyle %d\n%scentre_x %s\ncentre_y %s\nwidth %s %s\n"
                  "height %s %s\n",
                  view.mode, view.style, limit, exact_decimal(v.centre_x).c_str(),
                  exact_decimal(v.centre_y).c_str(), wide_hex(v.width).c_str(),
                  wide_decimal(v.width, 17, 'g').c_str(), wide_hex(v.height).c_str(),
                  wide_decimal(v.height, 17, 'g').c_str());
}

bool deep_field_read(int which, const char* value)
{
    deep_view& v = deep_being_read();
    switch (which) {
    case 0:
        return read_centre(v.centre_x, value);
    case 1:
        return read_centre(v.centre_y, value);
    case 2:
        return read_side(v.width, value);
    case 3:
        return read_side(v.height, value);
    default:
        return false;
    }
}

void deep_fields_done()
{
    deep_view_copy(deep_held(), deep_being_read());
    deep_held_changed();
    deep_picture_read();
}

bool deep_at_view(const char* re, const char* im, bool im_negative, const char* width, int x_max,
                  int y_max)
{
    const char* digits = im[0] == '+' ? im + 1 : im;
    std::string y = im_negative && digits[0] != '-' ? "-" : "";
    y += digits;
    if (!y.empty() && y.back() == 'i')
        y.pop_back();
    deep_view& v = deep_being_read();
    wide_double w{};
    if (!read_centre(v.centre_x, re) || !read_centre(v.centre_y, y.c_str()) || !read_side(w, width))
        return false;
    const wide_double h = wide_scale(w, y_max, x_max);
    if (h.e < deep_floor_exponent)
        return false;
    v.width = w;
    v.height = h;
    deep_fields_done();
    return true;
}

void deep_title_text(const picture_view& view, int width, int height, const char* limit, char* text,
                     std::size_t size)
{
    const deep_view& v = deep_held();
    // As many digits as the depth needs: enough that the centre moves
    // visibly when the view moves by a thousandth of its width.
    long more = 0;
    const long centre_e = std::max(mpfr_zero_p(v.centre_x) ? 0L : mpfr_get_exp(v.centre_x),
                                   mpfr_zero_p(v.centre_y) ? 0L : mpfr_get_exp(v.centre_y));
    more = std::max(0L, static_cast<long>(std::floor((centre_e - v.width.e) * 0.30103)));
    const int digits = static_cast<int>(std::min(6L + more, 400L));
    mpfr_t y;
    mpfr_init2(y, mpfr_get_prec(v.centre_y));
    mpfr_abs(y, v.centre_y, MPFR_RNDN);
    char format[32];
    std::snprintf(format, sizeof format, "%%.%dRg", digits);
    const int nx = mpfr_snprintf(nullptr, 0, format, v.centre_x);
    std::string cx(static_cast<std::size_t>(nx) + 1, '\0');
    mpfr_snprintf(cx.data(), cx.size(), format, v.centre_x);
    cx.resize(static_cast<std::size_t>(nx));
    const int ny = mpfr_snprintf(nullptr, 0, format, y);
    std::string cy(static_cast<std::size_t>(ny) + 1, '\0');
    mpfr_snprintf(cy.data(), cy.size(), format, y);
    cy.resize(static_cast<std::size_t>(ny));
    const char* sign = mpfr_signbit(v.centre_y) ? "-" : "+";
    mpfr_clear(y);
    const char* style = view.style >= 0 && view.style <= 2 ? style_names[view.style] : "?";
    std::snprintf(text, size, "velmo %dx%d mode %d - deep - centre %s %s %si - width %s - %s%s",
                  width, height, view.mode, cx.c_str(), sign, cy.c_str(),
                  wide_decimal(v.width, 1, 'e').c_str(), style, limit);
}

namespace {

static_assert(deep_link_floor_exponent == deep_floor_exponent);

unsigned char link_x_bits[deep_link_mantissa_bytes];
unsigned char link_y_bits[deep_link_mantissa_bytes];

// x's value as the link's sign, exponent and mantissa: its fewest bits, so
// that the link does not depend on the precision it is stored at.
void link_coordinate(const mpfr_t x, deep_link_coordinate& c, unsigned char* bytes)
{
    c.negative = mpfr_signbit(x) != 0;
    c.mantissa = bytes;
    c.bits = 0;
    c.exp = 0;
    if (mpfr_zero_p(x))
        return;
    const mpfr_prec_t p = mpfr_min_prec(x);
    mpfr_t t;
    mpfr_init2(t, p);
    mpfr_abs(t, x, MPFR_RNDN);  // exact at p bits
    mpz_t z;
    mpz_init(z);
    (void)mpfr_get_z_2exp(z, t);  // p bits, the top one set
    const std::size_t bytes_used = (static_cast<std::size_t>(p) + 7) / 8;
    // Left-aligned in its bytes: the first bit is the mantissa's top one.
    mpz_mul_2exp(z, z, 8 * bytes_used - static_cast<std::size_t>(p));
    std::size_t count = 0;
    mpz_export(bytes, &count, 1, 1, 1, 0, z);
    c.bits = static_cast<std::size_t>(p);
    c.exp = mpfr_get_exp(t);
    mpz_clear(z);
    mpfr_clear(t);
}

void set_from_link(mpfr_t x, const deep_link_coordinate& c)
{
    if (c.bits == 0) {
        mpfr_set_prec(x, deep_min_precision);
        mpfr_set_zero(x, c.negative ? -1 : 1);
        return;
    }
    mpfr_set_prec(x, std::max<mpfr_prec_t>(deep_min_precision, static_cast<mpfr_prec_t>(c.bits)));
    const std::size_t bytes_used = (c.bits + 7) / 8;
    mpz_t z;
    mpz_init(z);
    mpz_import(z, bytes_used, 1, 1, 1, 0, c.mantissa);
    mpz_tdiv_q_2exp(z, z, 8 * bytes_used - c.bits);  // the spare bits are 0
    // 0.mantissa * 2^exp = z * 2^(exp - bits), exactly.
    mpfr_set_z_2exp(x, z, static_cast<mpfr_exp_t>(c.exp - static_cast<std::int64_t>(c.bits)),
                    MPFR_RNDN);
    if (c.negative)
        mpfr_neg(x, x, MPFR_RNDN);
    mpz_clear(z);
}

bool read_link(const char* text, deep_link_view& v)
{
    v = deep_link_view{};
    v.x.mantissa = link_x_bits;
    v.y.mantissa = link_y_bits;
    return parse_deep_view_link(text, v, deep_floor_exponent);
}

}  // namespace

bool deep_link_text(const picture_view& view, char* text, std::size_t size)
{
    const deep_view& held = deep_held();
    deep_link_view v{};
    v.style = view.style;
    v.iterations = view.iterations;
    link_coordinate(held.centre_x, v.x, link_x_bits);
    link_coordinate(held.centre_y, v.y, link_y_bits);
    v.width_m = held.width.m;
    v.width_e = held.width.e;
    v.height_m = held.height.m;
    v.height_e = held.height.e;
    return deep_view_link(v, text, size);
}

bool deep_link_well_formed(const char* text)
{
    deep_link_view v{};
    return read_link(text, v);
}

bool deep_link_start(const char* text, picture_view& view)
{
    deep_link_view v{};
    if (!read_link(text, v))
        return false;
    deep_view& to = deep_being_read();
    set_from_link(to.centre_x, v.x);
    set_from_link(to.centre_y, v.y);
    to.width = {v.width_m, v.width_e};
    to.height = {v.height_m, v.height_e};
    deep_fields_done();
    view.style = v.style;
    view.iterations = v.iterations;
    return true;
}
