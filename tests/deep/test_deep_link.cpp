// A deep view's link: random deep views written as links and read back bit
// for bit, each link decoded here by a plain reading of its format and
// compared with the view's binary digits in MPFR; links velmo never writes
// are refused and change nothing.
#include <gtest/gtest.h>
#include <mpfr.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <string>

#include "deep_text.h"
#include "view_link.h"
#include "view_text.h"

namespace {

// --- A plain reading of the link -------------------------------------------

int six_of(char c)
{
    const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
    const std::size_t at = alphabet.find(c);
    return at == std::string::npos ? -1 : static_cast<int>(at);
}

struct plain_reader {
    std::string text;
    std::size_t at = 0;
    int six() { return six_of(text.at(at++)); }
    std::uint64_t count()
    {
        std::uint64_t n = 0;
        int v = 0;
        do {
            v = six();
            n = n * 32 + static_cast<std::uint64_t>(v % 32);
        } while (v >= 32);
        return n;
    }
    std::int64_t signed_count()
    {
        const std::uint64_t u = count();
        return u % 2 == 0 ? static_cast<std::int64_t>(u / 2)
                          : -static_cast<std::int64_t>(u / 2) - 1;
    }
    // n characters as a string of '0' and '1'.
    std::string bits(std::size_t n)
    {
        std::string out;
        for (std::size_t i = 0; i < n; ++i) {
            const int v = six();
            for (int k = 5; k >= 0; --k)
                out += (v >> k) & 1 ? '1' : '0';
        }
        return out;
    }
};

// A number as sign, binary digits (no trailing zeros) and exponent:
// sign 0.digits * 2^exp, "" for zero.
struct binary {
    bool negative;
    std::string digits;
    long exp;
};

binary binary_of(const mpfr_t x)
{
    binary b{mpfr_signbit(x) != 0, "", 0};
    if (mpfr_zero_p(x))
        return b;
    mpfr_exp_t e = 0;
    char* s = mpfr_get_str(nullptr, &e, 2, 0, x, MPFR_RNDN);
    b.digits = s[0] == '-' ? s + 1 : s;
    mpfr_free_str(s);
    while (!b.digits.empty() && b.digits.back() == '0')
        b.digits.pop_back();
    b.exp = static_cast<long>(e);
    return b;
}

binary read_coordinate(plain_reader& r)
{
    const std::uint64_t head = r.count();
    binary b{head % 2 == 1, "", 0};
    const std::size_t n = head / 2;
    if (n == 0)
        return b;
    b.exp = static_cast<long>(r.signed_count());
    const std::string bits = r.bits((n + 5) / 6);
    EXPECT_EQ(bits.find('1', n), std::string::npos) << "a spare bit set";
    b.digits = bits.substr(0, n);
    return b;
}

// m * 2^e of a width: m's sign and 52 fraction bits.
binary read_wide(plain_reader& r)
{
    const std::string bits = r.bits(9);
    EXPECT_EQ(bits.back(), '0');
    binary b{bits[0] == '1', "1" + bits.substr(1, 52), 0};
    while (b.digits.back() == '0')
        b.digits.pop_back();
    b.exp = static_cast<long>(r.signed_count()) + 1;  // 1.f * 2^e = 0.1f * 2^(e+1)
    return b;
}

void expect_same(const binary& got, const binary& want)
{
    EXPECT_EQ(got.negative, want.negative);
    EXPECT_EQ(got.digits, want.digits);
    if (!want.digits.empty()) {
        EXPECT_EQ(got.exp, want.exp);
    }
}

// --- Random deep views ---------------------------------------------------------

// A random number of `bits` significant bits (the top and the last 1) and
// exponent e, as 0.b * 2^e.
void random_number(mpfr_t x, std::mt19937_64& random, long bits, long e)
{
    std::string digits(static_cast<std::size_t>(bits), '0');
    for (char& d : digits)
        d = random() % 2 ? '1' : '0';
    digits.front() = '1';
    digits.back() = '1';
    mpfr_set_prec(x, bits < 2 ? 2 : bits);
    mpfr_set_str(x, digits.c_str(), 2, MPFR_RNDN);
    mpfr_mul_2si(x, x, e - bits, MPFR_RNDN);
    if (random() % 2)
        mpfr_neg(x, x, MPFR_RNDN);
}

// x in decimal with every digit (a binary fraction's expansion ends).
std::string exact(const mpfr_t x)
{
    if (mpfr_zero_p(x))
        return mpfr_signbit(x) ? "-0" : "0";
    const long fraction = std::max(0L, static_cast<long>(mpfr_min_prec(x)) - mpfr_get_exp(x));
    const int n = mpfr_snprintf(nullptr, 0, "%.*Rf", static_cast<int>(fraction), x);
    std::string out(static_cast<std::size_t>(n) + 1, '\0');
    mpfr_snprintf(out.data(), out.size(), "%.*Rf", static_cast<int>(fraction), x);
    out.resize(static_cast<std::size_t>(n));
    return out;
}

std::string hex(double m, long e)
{
    char text[64];
    std::snprintf(text, sizeof text, "%a", m);
    std::string s = text;
    const long p = std::stol(s.substr(s.find('p') + 1));
    return s.substr(0, s.find('p')) + "p" + std::to_string(p + e) + " 0";
}

// The view chunk's text as velmo writes it for the held deep view.
std::string held_text(const picture_view& view)
{
    char text[view_text_size];
    view_text(view, text, sizeof text);
    return text;
}

TEST(deep_link, random_deep_views_come_back_bit_for_bit)
{
    std::mt19937_64 random(2028);
    mpfr_t cx, cy;
    mpfr_inits2(64, cx, cy, static_cast<mpfr_ptr>(nullptr));
    char link[deep_link_length_max + 1];
    for (int i = 0; i < 600; ++i) {
        // Centres of 1 to 3000 bits from 2^-1100 to 2^4, zeros among them;
        // widths and heights down to the deepest velmo holds.
        const long bx =
            i % 50 == 0 ? 0 : 1 + static_cast<long>(random() % (i % 3 == 0 ? 3000 : 200));
        const long by = i % 70 == 1 ? 0 : 1 + static_cast<long>(random() % 1200);
        random_number(cx, random, bx == 0 ? 1 : bx, -1100 + static_cast<long>(random() % 1105));
        random_number(cy, random, by == 0 ? 1 : by, -1100 + static_cast<long>(random() % 1105));
        if (bx == 0)
            mpfr_set_zero(cx, 1);
        if (by == 0)
            mpfr_set_zero(cy, 1);
        const double wm = 1.0 + static_cast<double>(random() >> 12) * 0x1p-52;
        const double hm = 1.0 + static_cast<double>(random() >> 12) * 0x1p-52;
        const long we = -1004 + static_cast<long>(random() % 1000);
        const long he = -1004 + static_cast<long>(random() % 1000);
        const auto style = static_cast<std::int16_t>(random() % 3);
        const std::int32_t limit =
            i % 4 == 0 ? 256 : 16 + static_cast<std::int32_t>(random() % ((1 << 24) - 15));
        const std::string chunk = "mode 1\nstyle " + std::to_string(style) +
                                  (limit == 256 ? "" : "\niterations " + std::to_string(limit)) +
                                  "\ncentre_x " + exact(cx) + "\ncentre_y " + exact(cy) +
                                  "\nwidth " + hex(wm, we) + "\nheight " + hex(hm, he) + "\n";
        SCOPED_TRACE(chunk);
        picture_view view{};
        ASSERT_TRUE(parse_view_text(chunk.c_str(), view));
        const std::string before = held_text(view);
        ASSERT_TRUE(deep_link_text(view, link, sizeof link));
        const std::string text = link;
        for (char c : text)
            ASSERT_GE(six_of(c), 0) << text;
        // Read plainly, the link is the view's style, limit and numbers.
        ASSERT_EQ(text.substr(0, 2), "d" + std::to_string(style));
        plain_reader r{text, 2};
        std::uint32_t read_limit = 0;
        for (int k = 0; k < 5; ++k)
            read_limit = read_limit * 64 + static_cast<std::uint32_t>(r.six());
        EXPECT_EQ(read_limit, static_cast<std::uint32_t>(limit));
        expect_same(read_coordinate(r), binary_of(cx));
        expect_same(read_coordinate(r), binary_of(cy));
        mpfr_t w;
        mpfr_init2(w, 53);
        mpfr_set_d(w, wm, MPFR_RNDN);
        mpfr_mul_2si(w, w, we, MPFR_RNDN);
        expect_same(read_wide(r), binary_of(w));
        mpfr_set_d(w, hm, MPFR_RNDN);
        mpfr_mul_2si(w, w, he, MPFR_RNDN);
        expect_same(read_wide(r), binary_of(w));
        mpfr_clear(w);
        EXPECT_EQ(r.at, text.size());
        // Read back by velmo, over another view: the same view.
        picture_view other{};
        ASSERT_TRUE(
            parse_view_text("mode 1\nstyle 0\ncentre_x 0.5\ncentre_y 0\nwidth 0x1p-90 0\n"
                            "height 0x1p-90 0\n",
                            other));
        picture_view back{1, 9, 0, 0, 0, 0, 7, true};
        ASSERT_TRUE(deep_link_start(link, back));
        EXPECT_EQ(back.style, style);
        EXPECT_EQ(back.iterations, limit);
        EXPECT_EQ(held_text(back), before);
        char again[deep_link_length_max + 1];
        ASSERT_TRUE(deep_link_text(back, again, sizeof again));
        EXPECT_STREQ(again, link);
    }
    mpfr_clears(cx, cy, static_cast<mpfr_ptr>(nullptr));
}

TEST(deep_link, is_written_in_its_format_and_refuses_what_it_never_writes)
{
    // 0.5 and -0 about; 2^-100 wide, 1.5 2^-101 high; at 256, style 0.
    picture_view view{};
    ASSERT_TRUE(
        parse_view_text("mode 1\nstyle 0\ncentre_x 0.5\ncentre_y -0\n"
                        "width 0x1p-100 0\nheight 0x1.8p-101 0\n",
                        view));
    char link[deep_link_length_max + 1];
    ASSERT_TRUE(deep_link_text(view, link, sizeof link));
    const std::string head = "d0AAAEA";
    const std::string x = "CAg", y = "B", w = "AAAAAAAAAmH", h = "QAAAAAAAAmJ";
    EXPECT_EQ(std::string(link), head + x + y + w + h);
    // Too small a room writes nothing rather than part of the view.
    char small[10] = "unchanged";
    EXPECT_FALSE(deep_link_text(view, small, sizeof small));
    EXPECT_STREQ(small, "");
    const struct {
        const char* why;
        std::string text;
    } bad[] = {
        {"empty", ""},
        {"only the start", "d0"},
        {"style 3", "d3AAAEA" + x + y + w + h},
        {"no style", "dAAAAEA" + x + y + w + h},
        {"limit 15", "d0AAAAP" + x + y + w + h},
        {"limit past 2^24", "d0BAAAB" + x + y + w + h},
        {"a character short", head + x + y + w + h.substr(0, h.size() - 1)},
        {"a character more", head + x + y + w + h + "A"},
        {"not URL-safe base64", head + x + y + w + "QAAA+AAAAmJ"},
        {"a padding", head + x + y + w + h + "="},
        {"a count's leading zero group", head + "g" + x + y + w + h},
        {"the mantissa's spare bits", head + "CAh" + y + w + h},
        {"a mantissa whose top bit is 0", head + "EAQ" + y + w + h},
        {"a mantissa whose last bit is 0", head + "EAg" + y + w + h},
        {"an exponent past MPFR's", head + "CigggggAg" + y + w + h},
        {"a width's spare bit", head + x + y + "AAAAAAAABmH" + h},
        {"a width below the deepest view", head + x + y + "AAAAAAAAAh-Z" + h},
        {"a longer link than any", "d0AAAEA" + std::string(deep_link_length_max, 'A')},
    };
    for (const auto& c : bad) {
        SCOPED_TRACE(c.why);
        EXPECT_FALSE(deep_link_well_formed(c.text.c_str()));
        picture_view v{1, 2, 0, 0, 0, 0, 300, true};
        EXPECT_FALSE(deep_link_start(c.text.c_str(), v));
        EXPECT_EQ(v.style, 2);
        EXPECT_EQ(v.iterations, 300);
    }
    // The held view is still the one read.
    char again[deep_link_length_max + 1];
    ASSERT_TRUE(deep_link_text(view, again, sizeof again));
    EXPECT_STREQ(again, link);
}

TEST(deep_link, a_link_read_is_the_one_spelling_of_its_view)
{
    // Links changed at random, a character replaced, added or taken away:
    // each is refused or is a view whose link is that very text.
    picture_view view{};
    ASSERT_TRUE(parse_view_text(
        "mode 1\nstyle 2\niterations 5000\ncentre_x -0.743643887037158704752191506114774\n"
        "centre_y 0.131825904205311970493132056385139\nwidth 0x1.4p-80 0\n"
        "height 0x1.9p-81 0\n",
        view));
    char link[deep_link_length_max + 1];
    ASSERT_TRUE(deep_link_text(view, link, sizeof link));
    const std::string good = link;
    const std::string alphabet =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_+/=.";
    std::mt19937 random(28);
    int read = 0;
    for (int i = 0; i < 20000; ++i) {
        std::string text = good;
        for (int k = 0; k <= i % 3; ++k) {
            const std::size_t at = random() % text.size();
            const char c = alphabet[random() % alphabet.size()];
            switch (random() % 3) {
            case 0:
                text[at] = c;
                break;
            case 1:
                text.insert(at, 1, c);
                break;
            default:
                text.erase(at, 1);
                break;
            }
        }
        picture_view back{};
        if (!deep_link_start(text.c_str(), back))
            continue;
        ++read;
        char again[deep_link_length_max + 1];
        ASSERT_TRUE(deep_link_text(back, again, sizeof again));
        ASSERT_EQ(std::string(again), text);
    }
    EXPECT_GT(read, 1000);  // many changes are views of their own
}

}  // namespace
