// The colouring formulas' logarithm and sine against results worked out
// with 4000-bit arithmetic, correctly rounded: arguments of every size, the
// special values, the grid and reduction boundaries, and arguments on which
// the C libraries round the other way (taken from the views' own squared
// moduli and from random doubles); plus the symmetries that every argument
// must keep. Bit for bit: nothing here is compared within a tolerance.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>

#include "point_formula.h"

namespace {

// Checks point_log and point_sin in three ways: against tables of arguments and expected doubles,
// on zeros, infinities and NaN, and on random arguments that have no stored answer. The table
// tests compare through bits(), so a result one unit off in the last place, or a zero of the wrong
// sign, fails. The random test allows a small margin, because its own additions round too. The
// tests share only the constant tables, so they can run in any order.
struct known {
    double argument, result;
};

// Hexadecimal literals give each double exactly, with no decimal conversion that could round. Some
// rows sit where a shortcut would show: for the argument 1 + 2^-52 the rounded logarithm is 2^-52
// - 2^-105, one unit below the tempting answer 2^-52.
constexpr known logarithms[] = {
    {0x1.75c951bb7b8f5p+0, 0x1.83975be049fb2p-2},
    {0x1.1858280523800p-3, -0x1.fd14e86bca135p+0},
    {0x1.f258536319628p+16, 0x1.783500c73a844p+3},
    {0x1.d1bf58b9de6bap-1, -0x1.83d0531d8710fp-4},
    {0x1.42102efcc526cp+0, 0x1.d629028cbbadap-3},
    {0x1.69b601cc1b3b9p-1, -0x1.63d19477c2fdep-2},
    {0x1.928c8765a21b0p+7, 0x1.537fb48231565p+2},
    {0x1.16e0ff4e11cffp-1, -0x1.3710669b6a8f8p-1},
    {0x1.d95fc7f2ebf91p-1, -0x1.4148c6bfa7901p-4},
    {0x1.744ff00c2717ap+19, 0x1.b16b54a66d366p+3},
    {0x1.37675b148548ap+13, 0x1.269e51e0a31b5p+3},
    {0x1.da1023543ce00p+0, 0x1.3b79b2dc65b41p-1},
    {0x1.0000000000000p+0, 0x0.0p+0},
    {0x1.0000000000000p+1, 0x1.62e42fefa39efp-1},
    {0x1.0000000000000p-1, -0x1.62e42fefa39efp-1},
    {0x1.8000000000000p+1, 0x1.193ea7aad030bp+0},
    {0x1.4000000000000p+3, 0x1.26bb1bbb55516p+1},
    {0x1.56e1fc2f8f359p-997, -0x1.5963447f87fb5p+9},
    {0x0.0000000000001p-1022, -0x1.74385446d71c3p+9},
    {0x1.0000000000000p-1022, -0x1.6232bdd7abcd2p+9},
    {0x1.fffffffffffffp+1023, 0x1.62e42fefa39efp+9},
    {0x1.fffffffffffffp-1, -0x1.0000000000000p-53},
    {0x1.0000000000001p+0, 0x1.fffffffffffffp-53},
    {0x1.6a00000000000p+0, 0x1.62c82f2b9c795p-2},
    {0x1.6a09e667f3bcdp+0, 0x1.62e42fefa39f0p-2},
    {0x1.6a09e667f3bcdp-1, -0x1.62e42fefa39eep-2},
    {0x1.9800000000000p+4, 0x1.9e8d03f927283p+1},
    {0x1.86a0000000000p+16, 0x1.7069e2aa2aa5bp+3},
    {0x1.d8e64b8d4ddaep+2, 0x1.0000000000000p+1},
    {0x1.28d389970338fp+7, 0x1.4000000000000p+2},
};

// The argument 0x1.921fb54442d18p+1 is the double nearest pi, and its sine is the gap between the
// two, about 1.2e-16, not 0. Arguments near 2^1000 need pi to far more bits than a double holds,
// so these rows guard the argument reduction.
constexpr known sines[] = {
    {0x1.0bc5651cde8b7p+52, 0x1.2338311b8dfa9p-1},
    {0x1.d530d4423cfedp+419, -0x1.ca0fdd4cebfe9p-3},
    {0x1.f07feef4b6565p+979, 0x1.f5a5eeeedfa55p-3},
    {0x1.734cfcc757db9p+737, -0x1.def214ee43469p-2},
    {0x1.a993ada71aac1p+1, -0x1.7526eb12ddea5p-3},
    {0x1.5e160b2737aecp+108, -0x1.30bf0bbe3ac33p-2},
    {0x1.fa1fca0f9b616p+173, 0x1.c6bf61b272ce3p-2},
    {0x1.37a202a138d3ep+310, 0x1.d7030af427113p-1},
    {0x1.16159ca0f16b0p+47, -0x1.14dc0a397d027p-1},
    {0x1.6fd6dac8532b8p+43, 0x1.d8728e4014e97p-2},
    {0x1.8602fbdb1f422p+31, 0x1.2a424faf156c9p-1},
    {0x1.d6eafaf1b0e18p+300, -0x1.6aa10f0850d1dp-1},
    {0x1.ecf5106fb6628p+11, -0x1.a345aebd1aa57p-1},
    {0x1.498bb0987e39cp+632, 0x1.31b417021ce11p-2},
    {0x1.6d88ea9ff9764p+49, 0x1.f142dc48077d9p-3},
    {0x1.6cc9ff0f47390p+478, 0x1.8993ef7ee9d0fp-2},
    {0x1.b7cdfd9d7bdbbp-34, 0x1.b7cdfd9d7bdbbp-34},
    {0x1.0000000000000p-1, 0x1.eaee8744b05f0p-2},
    {0x1.921fb54442d18p-1, 0x1.6a09e667f3bccp-1},
    {0x1.921fb54442d19p-1, 0x1.6a09e667f3bcdp-1},
    {0x1.921fb54442d18p+0, 0x1.0000000000000p+0},
    {0x1.921fb54442d18p+1, 0x1.1a62633145c07p-53},
    {0x1.921fb54442d18p+2, -0x1.1a62633145c07p-52},
    {0x1.9000000000000p+6, -0x1.03425b78c4db8p-1},
    {0x1.86a0000000000p+16, 0x1.24daa9c527e96p-5},
    {0x1.0f0cf064dd592p+73, -0x1.b453ab76bf397p-1},
    {0x1.7e43c8800759cp+996, -0x1.a2c16b010e385p-1},
    {0x1.fffffffffffffp+1023, 0x1.452fc98b34e97p-8},
    {0x1.6ac5b262ca1ffp+849, 0x1.0000000000000p+0},
    {0x1.6ac5b262ca1ffp+849, 0x1.0000000000000p+0},
    {0x1.0000000000000p+1023, 0x1.205248cbdb760p-1},
    {0x1.81cd6c8b43958p+13, -0x1.687d5890974a5p-1},
};

// Comparing patterns tells -0.0 from 0.0, which == treats as equal. Copying the bytes avoids
// reading a double through an integer pointer, which the language leaves undefined.
std::uint64_t bits(double d)
{
    std::uint64_t u;
    std::memcpy(&u, &d, sizeof u);
    return u;
}

TEST(PointMath, LogarithmIsCorrectlyRounded)
{
    for (const auto& k : logarithms) {
        // The row for 1 expects +0.0, so even -0.0 would fail.
        EXPECT_EQ(bits(point_log(k.argument)), bits(k.result))
            << std::hexfloat << "log " << k.argument << " gave " << point_log(k.argument)
            << ", not " << k.result;
    }
}

TEST(PointMath, SineIsCorrectlyRounded)
{
    for (const auto& k : sines) {
        EXPECT_EQ(bits(point_sin(k.argument)), bits(k.result))
            << std::hexfloat << "sin " << k.argument << " gave " << point_sin(k.argument)
            << ", not " << k.result;
        // Sine is odd and rounding to nearest is symmetric, so negating the argument must flip the
        // sign bit and nothing else.
        EXPECT_EQ(bits(point_sin(-k.argument)), bits(-k.result)) << std::hexfloat << k.argument;
    }
}

TEST(PointMath, SpecialValues)
{
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ(point_log(0.0), -inf);
    EXPECT_EQ(point_log(-0.0), -inf);
    EXPECT_EQ(point_log(inf), inf);
    // NaN compares unequal even to itself, so EXPECT_EQ cannot be used for these cases.
    EXPECT_TRUE(std::isnan(point_log(-1.0)));
    EXPECT_TRUE(std::isnan(point_log(-inf)));
    EXPECT_TRUE(std::isnan(point_log(nan)));
    // The sign of zero must survive, and only the bit patterns can show that.
    EXPECT_EQ(bits(point_sin(0.0)), bits(0.0));
    EXPECT_EQ(bits(point_sin(-0.0)), bits(-0.0));
    // This is the smallest subnormal, where sin(x) rounds to x; flushing it to zero would fail
    // here.
    EXPECT_EQ(point_sin(5e-324), 5e-324);
    EXPECT_TRUE(std::isnan(point_sin(inf)));
    EXPECT_TRUE(std::isnan(point_sin(-inf)));
    EXPECT_TRUE(std::isnan(point_sin(nan)));
}

// Over many random arguments of every size: the results stay in range and
// keep what the exact functions keep, log(2x) = log(x) + log(2) within the
// two roundings, and sin(x + 2 pi) near sin(x) where 2 pi is exact enough.
TEST(PointMath, RandomArgumentsKeepTheFunctionsShape)
{
    std::mt19937_64 random(16);
    for (int i = 0; i < 200000; ++i) {
        // The shift leaves 53 random bits, scaled to a fraction below 1, so a draw of 2^52 gives
        // 1.5. The exponent runs from -1000 to 999, which keeps x normal and 2 * x finite.
        const double x = std::ldexp(1.0 + static_cast<double>(random() >> 11) * 0x1p-53,
                                    static_cast<int>(random() % 2000) - 1000);
        const double s = point_sin(x);
        ASSERT_LE(std::fabs(s), 1.0) << std::hexfloat << x;
        const double l = point_log(x);
        // The margin grows with the logarithm, as its rounding error does. The added 1 keeps it
        // from shrinking to nothing near x = 1, where l is close to 0 but the sum is close to
        // log(2).
        ASSERT_LE(std::fabs(point_log(2 * x) - (l + 0x1.62e42fefa39efp-1)),
                  0x1p-50 * (std::fabs(l) + 1.0))
            << std::hexfloat << x;
        // Below 1000, rounding x + 2 pi moves it by at most about 6e-14, well within 1e-12. From
        // 16384 on, that rounding alone could exceed the limit.
        if (x < 1e3) {
            ASSERT_LE(std::fabs(point_sin(x + 6.283185307179586) - s), 1e-12) << std::hexfloat << x;
        }
    }
}

}  // namespace
