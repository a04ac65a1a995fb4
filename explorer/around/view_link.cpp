// The view's link: bits, not decimals, so that the view comes back exactly.
#include "view_link.h"

#include <cstdint>
#include <cstring>

#include "velmo.h"

namespace {

constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
constexpr int double_chars = 11;  // 64 bits in sixes, 2 bits to spare
constexpr int limit_chars = 5;    // 30 bits, room for every limit
static_assert(view_link_limit_length == view_link_length + limit_chars);
static_assert(iteration_limit_max < (1 << (6 * limit_chars)));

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

void put_double(double d, char* out)
{
    // Shifted left by 2, the 66 bits make 11 sixes exactly.
    std::uint64_t bits = 0;
    std::memcpy(&bits, &d, sizeof bits);
    for (int i = 0; i < double_chars; ++i) {
        const int shift = 58 - 6 * i;  // where character i's six bits start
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
            if ((v & 3) != 0)
                return false;
            bits = bits << 4 | static_cast<std::uint64_t>(v >> 2);
        }
    }
    std::memcpy(&d, &bits, sizeof d);
    return true;
}

}  // namespace

void view_link(const picture_view& view, char* text, std::size_t size)
{
    char link[view_link_size];
    link[0] = static_cast<char>('0' + (view.style >= 0 && view.style <= 2 ? view.style : 0));
    const double corners[4] = {view.top_x, view.top_y, view.bot_x, view.bot_y};
    for (int i = 0; i < 4; ++i)
        put_double(corners[i], link + 1 + double_chars * i);
    std::size_t length = view_link_length;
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
    view.iterations = limit;
    view.style = static_cast<std::int16_t>(text[0] - '0');
    view.top_x = corners[0];
    view.top_y = corners[1];
    view.bot_x = corners[2];
    view.bot_y = corners[3];
    return true;
}
