// The colouring formulas' logarithm and sine against results worked out
// with 4000-bit arithmetic, correctly rounded: arguments of every size, the
// special values, the grid and reduction boundaries, and arguments on which
// the C libraries round the other way (taken from the views' own squared
// moduli and from random doubles); plus the symmetries that every argument
// must keep. Bit for bit: nothing here is compared within a tolerance.
// Random arguments of every kind against MPFR: each way inside within its
// error bound, and every result correctly rounded.
#include <gtest/gtest.h>
#include <mpfr.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>

#include "point_formula.h"
#include "point_math.h"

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

// Published hard cases of correct rounding (Lefevre and Muller's searches,
// as collected by the CORE-MATH project): arguments whose logarithm or sine
// lies within 2^-99 to 2^-112 of its size from a rounding boundary. On each of these the
// quick way's own result rounds the other way, so only a wider way (taken
// when the quick way's error bound could move the rounding) gets them right.
// Results worked out with 4000-bit arithmetic.
constexpr known hard_logarithms[] = {
    {0x1.befeb75414206p+0, 0x1.1d5f976ee4265p-1},  {0x1.d2e75daa7d786p+0, 0x1.33af28ea06979p-1},
    {0x1.1f1f3da2014bbp+1, 0x1.9da2102202faep-1},  {0x1.dafdb40362537p+0, 0x1.3c7a063439e2fp-1},
    {0x1.dd40c880d5893p+0, 0x1.3ee8bde38b4d2p-1},  {0x1.e18514963c8ecp+0, 0x1.43775b8f62f2cp-1},
    {0x1.f003daa798b71p+0, 0x1.52a6ccdd3bbb4p-1},  {0x1.f702d109768c2p+0, 0x1.59d2904dcfe0dp-1},
    {0x1.03e90f7831304p+1, 0x1.6aa72bbf775e7p-1},  {0x1.04b2b4c56443p+1, 0x1.6c33cb459fe52p-1},
    {0x1.056ef5236c72ap+1, 0x1.6da4fdcf0aaf3p-1},  {0x1.07f67d4cf3967p+1, 0x1.72930b4a728f4p-1},
    {0x1.24dea21900258p+1, 0x1.a7c7f43843757p-1},  {0x1.967e2d739876bp+1, 0x1.27d1379e8f68fp+0},
    {0x1.49d218d102f06p+5, 0x1.dc0bb7ceeb0c2p+1},  {0x1.1921e231643d8p+7, 0x1.3c85feb3e7c23p+2},
    {0x1.467cb238723a1p+15, 0x1.547e538521ec9p+3}, {0x1.7d822b508bb3bp+20, 0x1.c8617a7d662b1p+3},
    {0x1.30dafba546295p+24, 0x1.0cf68c5f1466dp+4}, {0x1.a954c82aa6634p+44, 0x1.f01942290be78p+4},
};

constexpr known hard_sines[] = {
    {0x1.005023d32fee5p+1, 0x1.d109ad145c88fp-1}, {0x1.013b76f655be4p-4, 0x1.01102ffcdb46bp-4},
    {0x1.01a1c30445418p-4, 0x1.01764856366bap-4}, {0x1.0285070f9f1bcp-5, 0x1.027a0b1c18c61p-5},
    {0x1.04394261cffa6p-1, 0x1.f25404e95ed63p-2}, {0x1.057e5c72ad274p+0, 0x1.b4ab7e8a7a6f5p-1},
    {0x1.0b3887aeaa9eep-3, 0x1.0a7696bea8a3cp-3}, {0x1.0f211dba7b48ep-3, 0x1.0e568b7b3ba5dp-3},
    {0x1.1398b2271821p+0, 0x1.c2ba1257c4d0ap-1},  {0x1.18c6d8a224c1ap-3, 0x1.17e5e30a1f9ap-3},
    {0x1.2272b995ca84ap-2, 0x1.1e91baa214877p-2}, {0x1.25dcb19204258p-3, 0x1.24dad1178d771p-3},
    {0x1.2daf8e028c6c9p+0, 0x1.d918ecfa8a328p-1}, {0x1.31a22ec73dd62p+1, 0x1.5e6e7b2a0b936p-1},
    {0x1.33f34f531009dp-3, 0x1.32ca91277eb8cp-3}, {0x1.39a95a2c262ecp-3, 0x1.386fce08c95a1p-3},
    {0x1.4085c64d5e72ap-3, 0x1.3f373732ebd29p-3}, {0x1.4bcc0c8872f76p+1, 0x1.0b5dbdb334594p-1},
    {0x1.5473f39abf1e6p+0, 0x1.f1370e11883d2p-1}, {0x1.556dd5f9b78e2p-3, 0x1.53d983b69e44dp-3},
    {0x1.57103291e1dc5p-1, 0x1.3df68b7bb781ap-1}, {0x1.5f4b582359617p-2, 0x1.5871ae5d89b2ep-2},
    {0x1.657e99b004799p-3, 0x1.63ae89ff6a7a9p-3}, {0x1.6b750f7a7c116p-2, 0x1.63dfab9d04787p-2},
};

// Sines from 1e6 up to 1e300, past the quick way's range (it subtracts
// multiples of pi/2 held in 33-bit parts, exact only while the multiple
// stays below 2^20): the first half between 1e6 and 1e9, where sine-style
// pixels with c = 2 already reach; 1e6 itself and its neighbours.
constexpr known large_sines[] = {
    {0x1.1bc5038f7283bp+29, -0x1.076df74605061p-2},
    {0x1.4e56dc2c1d467p+29, -0x1.ec22f3ed7086ap-1},
    {0x1.c5a0d6c86c38cp+28, 0x1.95834b795f5bap-5},
    {0x1.b2cd73ec15027p+20, 0x1.e0b55e8557e56p-1},
    {0x1.c796634705ffdp+25, -0x1.7550fcc19aea1p-9},
    {0x1.1cf22169ef37bp+24, -0x1.fe2b9387969d1p-1},
    {0x1.28ff96e413d8ep+25, 0x1.f515a77c544cp-1},
    {0x1.2c46590242ef2p+21, 0x1.b25217c70be1dp-3},
    {0x1.cbd5a0328f89bp+21, -0x1.5aff922c563a9p-2},
    {0x1.4908b4e99d6f3p+24, 0x1.f6c8941602b48p-1},
    {0x1.18fe8d688e71dp+22, 0x1.babb9f9c843fp-1},
    {0x1.61afd726ac8a2p+24, -0x1.6fd4ff31105cp-2},
    {0x1.21b1e98cfa0ep+20, -0x1.ff31ec64a0a09p-1},
    {0x1.b9883991f5f29p+20, 0x1.e3fabbd5dd21dp-1},
    {0x1.014f0f36db7bap+27, 0x1.ff90f93dcdc5fp-1},
    {0x1.1811aec7d1339p+24, 0x1.33146f38acf19p-1},
    {0x1.af17a6239a9dap+816, -0x1.1493723e2faap-1},
    {0x1.f5effcbdaaf68p+210, -0x1.b4f962246a729p-2},
    {0x1.7a532a97f9a22p+131, 0x1.959ec9944da56p-1},
    {0x1.2ce1855b05bfbp+116, 0x1.3c445c5681909p-1},
    {0x1.f0751eb63032ep+57, -0x1.a51067b320f66p-1},
    {0x1.0b01d4ea70085p+289, 0x1.d10775cc8ca4fp-1},
    {0x1.4c48bb682ebfep+579, 0x1.f3dc9f8962445p-1},
    {0x1.58d1289c62cf3p+821, 0x1.9b84369922063p-1},
    {0x1.01f9782da7cd4p+343, -0x1.574ed23fb8036p-1},
    {0x1.ef8fc33f51705p+380, -0x1.18745e10bed5bp-2},
    {0x1.99d430faeb14p+301, 0x1.400446804e05bp-1},
    {0x1.845cb59a0f0a6p+317, 0x1.3876a946fc204p-4},
    {0x1.476ff964f92adp+779, -0x1.3b3d029dfb75fp-1},
    {0x1.13323e33bf2ep+556, 0x1.e69efb17771e7p-1},
    {0x1.3e83543c034d6p+272, 0x1.fdcc1e04ef80dp-1},
    {0x1.78a3de1e70fdcp+124, 0x1.2443c3dd876b3p-1},
    {0x1.e848p+19, -0x1.6664b2568d867p-2},
    {0x1.7e43c8800759cp+996, -0x1.a2c16b010e385p-1},
    {0x1.e848000000001p+19, -0x1.6664b254ade88p-2},
    {0x1.dcd65p+29, 0x1.1778cae83c69bp-1},
    {0x1.dcd64ffffffffp+29, 0x1.1778c78e3d4eap-1},
    {0x1.dcd65p+28, -0x1.238976ee5f7a7p-2},
    {0x1.e848p+20, -0x1.4fb9c969ba6efp-1},
};

// Hard cases that pairs of doubles alone round the wrong way: their results
// lie closer to a rounding boundary than a pair's error, so only the
// fixed-point way decides them.
constexpr known hardest_logarithms[] = {
    {0x1.c19bdd1656c31p+0, 0x1.205bd19496e54p-1},  {0x1.b188600086feep+0, 0x1.0db7650ce23fep-1},
    {0x1.15956b273c365p+8, 0x1.681263a2c6bbfp+2},  {0x1.07598f4a78f02p+9, 0x1.9110797eb9597p+2},
    {0x1.9241eb1a449bdp+9, 0x1.ac2ce2b251d3dp+2},  {0x1.a6a59254f6aa6p+13, 0x1.306489a220121p+3},
    {0x1.f9bd207cafe2fp+38, 0x1.b053b462e907fp+4}, {0x1.08ddce0f5ceep+43, 0x1.dd6e168a01acbp+4},
    {0x1.a6004162f2b8cp+45, 0x1.fb103165bad11p+4},
};

constexpr known hardest_sines[] = {
    {0x1.043e268ba402ap+1, 0x1.ca3e4da58b3bdp-1}, {0x1.05eeb68fa23d4p-1, 0x1.f54f9fe91d352p-2},
    {0x1.065665ef772cbp-1, 0x1.f604679c95ab5p-2}, {0x1.07d5978b896fcp+0, 0x1.b7188e4283d3ap-1},
    {0x1.07edc73037d32p+1, 0x1.c37a443d7154bp-1}, {0x1.0ba1b997d2e32p+0, 0x1.baf4178eab2d2p-1},
    {0x1.0c907e3aeb72cp-2, 0x1.097f00dfe4e8dp-2}, {0x1.0d80ff9981295p+0, 0x1.bcd1ca417d69bp-1},
    {0x1.0eb0a4929f5afp-1, 0x1.02413924490c4p-1}, {0x1.0f94413988ba3p-1, 0x1.0305a8b4903b5p-1},
    {0x1.1065078d33361p+1, 0x1.b287e992ef81ep-1}, {0x1.164149539c81dp+1, 0x1.a5ae983a4dc0dp-1},
    {0x1.191e692fcac47p-2, 0x1.1599d5030fd51p-2}, {0x1.19b39fb3a447ep-2, 0x1.1629722585721p-2},
    {0x1.1b44eae436cb3p-1, 0x1.0d09982c44a57p-1}, {0x1.1c63df63d59dp-2, 0x1.18bf91b163125p-2},
    {0x1.1cbccdb599edp-2, 0x1.1915169655738p-2},  {0x1.28fef55a2d3a4p-1, 0x1.189e49926a9d5p-1},
    {0x1.29b798b1566fcp+1, 0x1.74d54f5550e5fp-1}, {0x1.2e8439fd922dep+1, 0x1.676ab966a6188p-1},
    {0x1.2ebea3f228638p+1, 0x1.66c42bbaae849p-1}, {0x1.2f2cc9bd434fbp+1, 0x1.65895135e2acdp-1},
    {0x1.30298cd0ac51bp-2, 0x1.2bb597879e797p-2}, {0x1.306705e372fb7p+1, 0x1.62016a247fa7cp-1},
    {0x1.31186acde9643p-2, 0x1.2c99f788ba433p-2}, {0x1.34b19761f1f4bp+0, 0x1.de474558eeedfp-1},
    {0x1.36bd8001bb569p+1, 0x1.4f43971538b44p-1}, {0x1.3af769a61402cp-2, 0x1.360603ccd8c7fp-2},
    {0x1.3aff240e7a743p+1, 0x1.423695932de1fp-1}, {0x1.3fad7c8a838d2p-1, 0x1.2b4ef06c4939fp-1},
    {0x1.4057b989ba51dp-2, 0x1.3b24a22e59389p-2}, {0x1.407f8eb75c76p+1, 0x1.30d19481ae015p-1},
    {0x1.45bd134f258cp-2, 0x1.4045d06f603e8p-2},  {0x1.46c69bc213672p-2, 0x1.4141fbbbdfa35p-2},
    {0x1.4e644e05f6f29p+1, 0x1.0275dca993af7p-1}, {0x1.4fe4ec9e946a4p-2, 0x1.49e727ff1cc8p-2},
    {0x1.504e02d68ac0bp-1, 0x1.38a36241ab185p-1}, {0x1.54b3504c6b4a3p-1, 0x1.3c1b936417dddp-1},
    {0x1.553151fbcd204p+0, 0x1.f190e1d2204b5p-1}, {0x1.55b92c74d29cbp+1, 0x1.d178651829c72p-2},
    {0x1.57d2baabad457p+1, 0x1.c2720f46b9f2ap-2}, {0x1.5a6f19f60d638p-1, 0x1.40991d494d058p-1},
    {0x1.5d9b876341713p+1, 0x1.9871447a6afbdp-2}, {0x1.6417b6cbed906p-1, 0x1.481243648fe17p-1},
    {0x1.6ebdedd37ba17p+1, 0x1.1776f58950d0cp-2},
};

// Comparing patterns tells -0.0 from 0.0, which == treats as equal. Copying the bytes avoids
// reading a double through an integer pointer, which the language leaves undefined.
std::uint64_t bits(double d)
{
    std::uint64_t u;
    std::memcpy(&u, &d, sizeof u);
    return u;
}

// Every argument of the table, bit for bit, through f; sines with both
// signs.
template <typename Table>
void expect_logarithms(const Table& table, double (*f)(double))
{
    for (const auto& k : table) {
        EXPECT_EQ(bits(f(k.argument)), bits(k.result))
            << std::hexfloat << "log " << k.argument << " gave " << f(k.argument) << ", not "
            << k.result;
    }
}

template <typename Table>
void expect_sines(const Table& table, double (*f)(double))
{
    for (const auto& k : table) {
        EXPECT_EQ(bits(f(k.argument)), bits(k.result))
            << std::hexfloat << "sin " << k.argument << " gave " << f(k.argument) << ", not "
            << k.result;
        EXPECT_EQ(bits(f(-k.argument)), bits(-k.result)) << std::hexfloat << -k.argument;
    }
}

TEST(PointMath, LogarithmIsCorrectlyRounded) { expect_logarithms(logarithms, point_log); }

TEST(PointMath, SineIsCorrectlyRounded) { expect_sines(sines, point_sin); }

TEST(point_math, hard_to_round_logarithms_are_correctly_rounded)
{
    expect_logarithms(hard_logarithms, point_log);
}

TEST(point_math, hard_to_round_sines_are_correctly_rounded) { expect_sines(hard_sines, point_sin); }

TEST(point_math, sines_from_a_million_to_1e300_are_correctly_rounded)
{
    expect_sines(large_sines, point_sin);
}

TEST(point_math, the_hardest_cases_are_correctly_rounded)
{
    expect_logarithms(hardest_logarithms, point_log);
    expect_sines(hardest_sines, point_sin);
}

// The fixed-point way decides only what the others leave; on its own it
// must give every known result too.
TEST(point_math, the_fixed_point_way_alone_gives_every_known_result)
{
    expect_logarithms(logarithms, wide_log);
    expect_logarithms(hard_logarithms, wide_log);
    expect_logarithms(hardest_logarithms, wide_log);
    expect_sines(sines, wide_sin);
    expect_sines(hard_sines, wide_sin);
    expect_sines(large_sines, wide_sin);
    expect_sines(hardest_sines, wide_sin);
}

// --- Against MPFR -------------------------------------------------------------

// Random doubles of each kind that the ways see.
struct arguments {
    std::mt19937_64 random{23};

    double mantissa() { return 1.0 + static_cast<double>(random() >> 11) * 0x1p-53; }
    // 2^from <= x < 2^to, the exponent uniform.
    double spread(int from, int to)
    {
        return std::ldexp(mantissa(), from + static_cast<int>(random() % (to - from)));
    }
    // Within a few ulps of x.
    double near(double x)
    {
        const int steps = static_cast<int>(random() % 9) - 4;
        for (int i = 0; i < (steps < 0 ? -steps : steps); ++i)
            x = std::nextafter(x, steps < 0 ? 0.0 : 2 * x);
        return x;
    }
};

struct reference {
    mpfr_t wide, rounded;
    reference()
    {
        mpfr_init2(wide, 400);
        mpfr_init2(rounded, 53);
    }
    ~reference()
    {
        mpfr_clear(wide);
        mpfr_clear(rounded);
    }
    // |f(x) - (hi + lo)| <= bound, f worked out to 400 bits.
    bool within(int (*f)(mpfr_ptr, mpfr_srcptr, mpfr_rnd_t), double x, const point_math_estimate& e)
    {
        mpfr_set_d(wide, x, MPFR_RNDN);
        f(wide, wide, MPFR_RNDN);
        mpfr_sub_d(wide, wide, e.hi, MPFR_RNDN);
        mpfr_sub_d(wide, wide, e.lo, MPFR_RNDN);
        mpfr_abs(wide, wide, MPFR_RNDN);
        return mpfr_cmp_d(wide, e.bound) <= 0;
    }
    // f(x) correctly rounded to a double.
    double exact(int (*f)(mpfr_ptr, mpfr_srcptr, mpfr_rnd_t), double x)
    {
        mpfr_set_d(wide, x, MPFR_RNDN);
        f(rounded, wide, MPFR_RNDN);
        return mpfr_get_d(rounded, MPFR_RNDN);
    }
    // The double nearest to k pi / 2.
    double quarter_turns(double k)
    {
        mpfr_const_pi(wide, MPFR_RNDN);
        mpfr_mul_d(wide, wide, k / 2, MPFR_RNDN);
        return mpfr_get_d(wide, MPFR_RNDN);
    }
};

// The logarithms' arguments: every size, subnormals too, and the grid of
// the reduction's table (f near j / 128) where |r| is largest; close to 1.
double log_argument(arguments& a, int i)
{
    switch (i % 4) {
    case 0:
        return a.spread(-1074, 1024);
    case 1: {
        const int j = 91 + static_cast<int>(a.random() % 91);
        return std::ldexp((j + 0.5 - static_cast<double>(a.random() % 2)) / 128 *
                              (1.0 - static_cast<double>(a.random() >> 11) * 0x1p-60),
                          static_cast<int>(a.random() % 64) - 32);
    }
    case 2:
        return 1.0 + (a.random() % 2 == 0 ? 1 : -1) * a.spread(-53, -6);
    default:
        return a.spread(-40, 40);
    }
}

// The sines' arguments: every size, and near the multiples of pi/2 and of
// pi/4 (the largest |r|), below 10^6 and beyond.
double sin_argument(arguments& a, reference& m, int i)
{
    switch (i % 4) {
    case 0:
        return a.spread(-26, 20);
    case 1:
        return a.spread(-26, 1024);
    case 2:
        return a.near(m.quarter_turns(static_cast<double>(a.random() % 636000) + 0.5));
    default:
        return a.near(
            m.quarter_turns(static_cast<double>(a.random() % (i % 8 == 3 ? 636000 : 1u << 30))));
    }
}

TEST(point_math, each_way_keeps_within_its_error_bound)
{
    arguments a;
    reference m;
    point_math_estimate e{};
    for (int i = 0; i < 60000; ++i) {
        const double x = log_argument(a, i);
        if (quick_log_estimate(x, e)) {
            ASSERT_TRUE(m.within(mpfr_log, x, e)) << std::hexfloat << "quick log " << x;
        }
        const double y = sin_argument(a, m, i);
        if (quick_sin_estimate(y, e)) {
            ASSERT_TRUE(m.within(mpfr_sin, y, e)) << std::hexfloat << "quick sin " << y;
        }
        if (middle_sin_estimate(y, e)) {
            ASSERT_TRUE(m.within(mpfr_sin, y, e)) << std::hexfloat << "middle sin " << y;
        }
    }
}

TEST(point_math, random_arguments_of_every_kind_are_correctly_rounded)
{
    arguments a;
    reference m;
    for (int i = 0; i < 60000; ++i) {
        const double x = log_argument(a, i);
        const double log_x = m.exact(mpfr_log, x);
        ASSERT_EQ(bits(point_log(x)), bits(log_x)) << std::hexfloat << "log " << x;
        const double y = (i % 2 == 0 ? 1 : -1) * sin_argument(a, m, i);
        const double sin_y = m.exact(mpfr_sin, y);
        ASSERT_EQ(bits(point_sin(y)), bits(sin_y)) << std::hexfloat << "sin " << y;
        if (i % 8 == 0) {  // what only a few arguments reach, on every kind
            ASSERT_EQ(bits(wide_log(x)), bits(log_x)) << std::hexfloat << "wide log " << x;
            ASSERT_EQ(bits(wide_sin(y)), bits(sin_y)) << std::hexfloat << "wide sin " << y;
        }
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
