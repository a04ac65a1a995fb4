// The view's link: bits, not decimals, so that the view comes back exactly.
#include "view_link.h"

#include <cstdint>
#include <cstring>

#include "velmo.h"

namespace {

// Writes a view as URL-safe text and reads it back bit for bit, in a fixed-length form for double
// views and a variable-length one for deep views. Both use this alphabet, six bits a character,
// with value_of as its inverse. The deep form passes through a link_writer or link_reader whose
// flag stays false after the first failure, so the callers test it once at the end. The readers
// refuse spare bits and padded counts, so that a value has one spelling. A character's place in
// the alphabet is its value, so reordering it breaks existing links.
constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
constexpr int double_chars = 11;  // 64 bits in sixes, 2 bits to spare
constexpr int limit_chars = 5;    // 30 bits, room for every limit
static_assert(view_link_limit_length == view_link_length + limit_chars);
// The limit must fit in 30 bits, or its top bits would be lost when it is cut into five
// characters.
static_assert(iteration_limit_max < (1 << (6 * limit_chars)));

// Has to match the order of alphabet. The -1 covers the terminating NUL too, which is how a text
// that ends early is noticed.
int value_of(char c)
{
    if (c >= 'A' && c <= 'Z')
        return c - 'A';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 26;
    if (c >= '0' && c <= '9')
        return c - '0' + 52;
    if (c == '-')
        return 62;
    if (c == '_')
        return 63;
    return -1;
}

// Cuts the double's bit pattern into sixes from the top. For 1.0, 0x3FF0000000000000, they are 15,
// 63 and nine zeros: P_AAAAAAAAA.
void put_double(double d, char* out)
{
    // Shifted left by 2, the 66 bits make 11 sixes exactly.
    std::uint64_t bits = 0;
    std::memcpy(&bits, &d, sizeof bits);
    for (int i = 0; i < double_chars; ++i) {
        const int shift = 58 - 6 * i;  // where character i's six bits start
        // The shift runs 58, 52, ... 4 and then -2. Shifting by a negative count is undefined, so
        // the last four bits are moved up instead.
        const std::uint64_t six = shift >= 0 ? bits >> shift : bits << -shift;
        out[i] = alphabet[six & 63u];
    }
}

bool get_double(const char* in, double& d)
{
    std::uint64_t bits = 0;
    for (int i = 0; i < double_chars; ++i) {
        const int v = value_of(in[i]);
        if (v < 0)
            return false;
        if (i < double_chars - 1) {
            bits = bits << 6 | static_cast<std::uint64_t>(v);
        } else {
            // The last character carries only four bits. Without this test four different
            // characters would decode to the same double.
            if ((v & 3) != 0)
                return false;
            // Ten characters gave 60 bits; the last one's upper four complete the 64.
            bits = bits << 4 | static_cast<std::uint64_t>(v >> 2);
        }
    }
    std::memcpy(&d, &bits, sizeof d);
    return true;
}

}  // namespace

// Builds the whole link locally, then copies what fits, so a short buffer gets a cut link ending
// in NUL. A buffer of view_link_size takes either length whole.
void view_link(const picture_view& view, char* text, std::size_t size)
{
    char link[view_link_size];
    link[0] = static_cast<char>('0' + (view.style >= 0 && view.style <= 2 ? view.style : 0));
    const double corners[4] = {view.top_x, view.top_y, view.bot_x, view.bot_y};
    for (int i = 0; i < 4; ++i)
        put_double(corners[i], link + 1 + double_chars * i);
    std::size_t length = view_link_length;
    // The default limit is left out. Any other goes most significant six first: 1000 is 15 * 64 +
    // 40, written AAAPo.
    if (view.iterations != pmax) {
        const auto limit = static_cast<std::uint32_t>(view.iterations);
        for (int i = 0; i < limit_chars; ++i)
            link[length + static_cast<std::size_t>(i)] =
                alphabet[(limit >> (6 * (limit_chars - 1 - i))) & 63u];
        length = view_link_limit_length;
    }
    link[length] = '\0';
    if (size == 0)
        return;
    const std::size_t n = size - 1 < length ? size - 1 : length;
    std::memcpy(text, link, n);
    text[n] = '\0';
}

bool parse_view_link(const char* text, picture_view& view)
{
    const std::size_t length = std::strlen(text);
    // The length is settled first, so the fixed offsets read below all lie inside the text.
    if ((length != view_link_length && length != view_link_limit_length) || text[0] < '0' ||
        text[0] > '2')
        return false;
    double corners[4];
    for (int i = 0; i < 4; ++i)
        if (!get_double(text + 1 + double_chars * i, corners[i]))
            return false;
    std::int32_t limit = pmax;
    if (length == view_link_limit_length) {
        std::uint32_t bits = 0;
        for (int i = 0; i < limit_chars; ++i) {
            const int v = value_of(text[view_link_length + static_cast<std::size_t>(i)]);
            if (v < 0)
                return false;
            bits = bits << 6 | static_cast<std::uint32_t>(v);
        }
        // 256 is written as the short link, never with these characters.
        if (bits < static_cast<std::uint32_t>(iteration_limit_min) ||
            bits > static_cast<std::uint32_t>(iteration_limit_max) || bits == pmax)
            return false;
        limit = static_cast<std::int32_t>(bits);
    }
    // view is written only from here on, after the last check that can fail.
    view.iterations = limit;
    view.style = static_cast<std::int16_t>(text[0] - '0');
    view.top_x = corners[0];
    view.top_y = corners[1];
    view.bot_x = corners[2];
    view.bot_y = corners[3];
    return true;
}

namespace {

// Exponents a link carries: MPFR's default range, and room to spare for
// the widths' (which never come near it).
constexpr std::int64_t deep_exponent_bound = (std::int64_t{1} << 30) - 2;
// Bits of a coordinate's mantissa: as many as the longest link holds.
constexpr std::uint64_t deep_bits_bound = deep_link_length_max * 6;
constexpr int wide_chars = 9;  // sign, 52 fraction bits, 1 spare

// Once length reaches room, further characters are dropped and fits stays false, so out is not
// overrun.
struct link_writer {
    char* out;
    std::size_t length;
    std::size_t room;  // characters, its NUL apart
    bool fits;
};

void put_char(link_writer& w, int six)
{
    if (w.length >= w.room) {
        w.fits = false;
        return;
    }
    w.out[w.length++] = alphabet[six & 63];
}

// Uses the fewest groups, at least one, so 0 is A and 100, which is 3 * 32 + 4, is jE. Thirteen
// groups cover 64 bits; stopping there keeps the shift at 60 or less.
void put_count(link_writer& w, std::uint64_t n)
{
    int groups = 1;
    while (groups < 13 && (n >> (5 * groups)) != 0)
        ++groups;
    for (int g = groups - 1; g >= 0; --g)
        put_char(w, static_cast<int>((n >> (5 * g)) & 31u) | (g > 0 ? 32 : 0));
}

// Folds the sign into the low bit so that small exponents of either sign stay short: 0, -1, 1, -2
// become 0, 1, 2, 3. Complementing rather than negating also holds for the lowest int64.
std::uint64_t zigzag(std::int64_t n)
{
    const auto u = static_cast<std::uint64_t>(n);
    return n >= 0 ? u << 1 : ((~u) << 1) | 1u;  // 2|n| - 1 for n < 0
}

// 0.75 is 0.11 in binary with exponent 0: the count 4, the exponent 0 and the six bits 110000 give
// EAw. A zero ends after its count, which still holds the sign.
void put_coordinate(link_writer& w, const deep_link_coordinate& c)
{
    put_count(w, static_cast<std::uint64_t>(c.bits) << 1 | (c.negative ? 1u : 0u));
    if (c.bits == 0)
        return;
    put_count(w, zigzag(c.exp));
    for (std::size_t at = 0; at < c.bits; at += 6) {
        int six = 0;
        for (std::size_t k = 0; k < 6; ++k) {
            const std::size_t bit = at + k;
            const int b = bit < c.bits ? (c.mantissa[bit / 8] >> (7 - bit % 8)) & 1 : 0;
            six = six << 1 | b;
        }
        put_char(w, six);
    }
}

// Drops m's own exponent bits, so m must already have 1 <= |m| < 2. For 1.5 the nine characters
// are Q and eight As.
void put_wide(link_writer& w, double m, std::int64_t e)
{
    std::uint64_t bits = 0;
    std::memcpy(&bits, &m, sizeof bits);
    // The sign, then the 52 fraction bits, then a 0: 54 bits.
    const std::uint64_t field =
        ((bits >> 63) << 53) | ((bits & ((std::uint64_t{1} << 52) - 1)) << 1);
    for (int i = 0; i < wide_chars; ++i)
        put_char(w, static_cast<int>((field >> (6 * (wide_chars - 1 - i))) & 63u));
    put_count(w, zigzag(e));
}

struct link_reader {
    const char* at;
    bool ok;
};

// Does not step past the NUL, and returns 0 after a failure, so a caller must look at ok before it
// trusts the value.
int get_char(link_reader& r)
{
    const int v = r.ok && *r.at != '\0' ? value_of(*r.at) : -1;
    if (v < 0) {
        r.ok = false;
        return 0;
    }
    ++r.at;
    return v;
}

// A count as put_count writes it: no leading zero group, at most 60 bits.
std::uint64_t get_count(link_reader& r)
{
    std::uint64_t n = 0;
    for (int g = 0; r.ok; ++g) {
        const int v = get_char(r);
        // A thirteenth group would pass 60 bits. A first character of 32 is a zero group with more
        // to follow, which put_count does not write.
        if (!r.ok || g == 12 || (g == 0 && v == 32)) {
            r.ok = false;
            return 0;
        }
        n = n << 5 | static_cast<std::uint64_t>(v & 31);
        if ((v & 32) == 0)
            break;
    }
    return n;
}

// Undoes zigzag: 5 has half 2 and is odd, giving -3.
std::int64_t get_signed(link_reader& r)
{
    const std::uint64_t u = get_count(r);
    const auto half = static_cast<std::int64_t>(u >> 1);
    return (u & 1u) != 0 ? -half - 1 : half;
}

void get_coordinate(link_reader& r, deep_link_coordinate& c)
{
    const std::uint64_t head = get_count(r);
    c.negative = (head & 1u) != 0;
    const std::uint64_t bits = head >> 1;
    // This bound protects the memset and the writes below: at most 49146 bits, 6144 bytes, exactly
    // deep_link_mantissa_bytes.
    if (!r.ok || bits > deep_bits_bound) {
        r.ok = false;
        return;
    }
    c.bits = static_cast<std::size_t>(bits);
    c.exp = 0;
    if (bits == 0)
        return;
    c.exp = get_signed(r);
    if (c.exp < -deep_exponent_bound || c.exp > deep_exponent_bound)
        r.ok = false;
    // The bits are ORed in, so whatever the buffer held must be cleared first.
    std::memset(c.mantissa, 0, (c.bits + 7) / 8);
    for (std::size_t at = 0; r.ok && at < c.bits; at += 6) {
        const int six = get_char(r);
        for (std::size_t k = 0; k < 6; ++k) {
            const std::size_t bit = at + k;
            const int b = (six >> (5 - k)) & 1;
            if (bit < c.bits)
                c.mantissa[bit / 8] =
                    static_cast<unsigned char>(c.mantissa[bit / 8] | b << (7 - bit % 8));
            else if (b != 0)
                r.ok = false;  // a spare bit set
        }
    }
    // The first and the last bit are 1: the one spelling of the value.
    const auto bit_of = [&c](std::size_t bit) {
        return (c.mantissa[bit / 8] >> (7 - bit % 8)) & 1;
    };
    // A zero returned earlier, so c.bits - 1 does not wrap.
    if (r.ok && (bit_of(0) == 0 || bit_of(c.bits - 1) == 0))
        r.ok = false;
}

void get_wide(link_reader& r, double& m, std::int64_t& e, std::int64_t min_exponent)
{
    std::uint64_t field = 0;
    for (int i = 0; i < wide_chars; ++i)
        field = field << 6 | static_cast<std::uint64_t>(get_char(r));
    if ((field & 1u) != 0)
        r.ok = false;
    // Puts back the exponent field 0x3ff that put_wide dropped, so m has 1 <= |m| < 2 whatever the
    // text held.
    const std::uint64_t bits = ((field >> 53) << 63) | (std::uint64_t{0x3ff} << 52) |
                               ((field >> 1) & ((std::uint64_t{1} << 52) - 1));
    std::memcpy(&m, &bits, sizeof m);
    e = get_signed(r);
    if (e < min_exponent || e > deep_exponent_bound)
        r.ok = false;
}

}  // namespace

bool is_deep_view_link(const char* text) { return text[0] == 'd'; }

// Unlike view_link, this copies the link whole or leaves an empty string.
bool deep_view_link(const deep_link_view& view, char* text, std::size_t size)
{
    char link[deep_link_length_max + 1];
    link_writer w{link, 0, deep_link_length_max, true};
    put_char(w, value_of('d'));
    // put_char takes a six-bit value, so the letter and the digit go through value_of to come out
    // as themselves.
    put_char(w, value_of(static_cast<char>('0' +
                                           (view.style >= 0 && view.style <= 2 ? view.style : 0))));
    const auto limit = static_cast<std::uint32_t>(view.iterations);
    for (int i = 0; i < limit_chars; ++i)
        put_char(w, static_cast<int>((limit >> (6 * (limit_chars - 1 - i))) & 63u));
    put_coordinate(w, view.x);
    put_coordinate(w, view.y);
    put_wide(w, view.width_m, view.width_e);
    put_wide(w, view.height_m, view.height_e);
    const bool fits = w.fits && w.length < size;
    if (size > 0) {
        const std::size_t n = fits ? w.length : 0;
        std::memcpy(text, link, n);
        text[n] = '\0';
    }
    return fits;
}

bool parse_deep_view_link(const char* text, deep_link_view& view, std::int64_t min_exponent)
{
    if (text[0] != 'd' || text[1] < '0' || text[1] > '2' ||
        std::strlen(text) > deep_link_length_max)
        return false;
    // The copy shares the caller's mantissa pointers, so those buffers change even on failure; the
    // other fields reach view only at the end.
    deep_link_view v = view;
    v.style = static_cast<std::int16_t>(text[1] - '0');
    link_reader r{text + 2, true};
    std::uint32_t limit = 0;
    for (int i = 0; i < limit_chars; ++i)
        limit = limit << 6 | static_cast<std::uint32_t>(get_char(r));
    if (limit < static_cast<std::uint32_t>(iteration_limit_min) ||
        limit > static_cast<std::uint32_t>(iteration_limit_max))
        return false;
    v.iterations = static_cast<std::int32_t>(limit);
    get_coordinate(r, v.x);
    get_coordinate(r, v.y);
    get_wide(r, v.width_m, v.width_e, min_exponent);
    get_wide(r, v.height_m, v.height_e, min_exponent);
    // Also refuses text after the last field.
    if (!r.ok || *r.at != '\0')
        return false;
    view = v;
    return true;
}
