// The header's correctly rounded operations against MPFR's, bit for bit:
// random operands at random precisions and exponents (near and far apart,
// of either sign, cancelling), halfway cases built on purpose, and whole
// reference orbits against the deep evaluator's (which MPFR computes).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>

#include "deep_evaluator.h"
#include "deep_float.h"
#include "velmo.h"

namespace {

// Copies the sign, exponent and limbs straight across with no rounding, so a test operand is the
// very number MPFR holds. The limb order and the position of the top bit are taken as the same on
// both sides.
void from_mpfr(deep_float& x, const mpfr_t m)
{
    // Digits above the copied limbs, and all digits of a zero, stay 0. MPFR leaves the significand
    // of a zero unspecified, so it is not read.
    std::memset(x.d, 0, sizeof x.d);
    x.prec = static_cast<int>(mpfr_get_prec(m));
    x.negative = mpfr_signbit(m) != 0;
    x.zero = mpfr_zero_p(m) != 0;
    x.exp = x.zero ? 0 : mpfr_get_exp(m);
    if (!x.zero) {
        const auto* limbs = static_cast<const mp_limb_t*>(mpfr_custom_get_significand(m));
        // Limbs are counted by rounding up to whole 64-bit words: 64 bits take 1 limb, 65 take 2.
        std::memcpy(x.d, limbs, sizeof(std::uint64_t) * static_cast<unsigned>((x.prec + 63) / 64));
    }
}

// The same number, the same precision, the same bits.
::testing::AssertionResult same(const deep_float& x, const mpfr_t m)
{
    deep_float want;
    from_mpfr(want, m);
    const int n = (want.prec + 63) / 64;
    // Signs are compared even for zeros, so +0 and -0 differ here. Exponent and digits are
    // compared only for nonzero numbers, since a zero carries no meaningful ones.
    if (x.prec != want.prec || x.zero != want.zero || x.negative != want.negative ||
        (!x.zero &&
         (x.exp != want.exp ||
          std::memcmp(x.d, want.d, sizeof(std::uint64_t) * static_cast<unsigned>(n)) != 0)))
        return ::testing::AssertionFailure()
               << "prec " << x.prec << " exp " << x.exp << " vs " << want.exp << " top "
               << x.d[n - 1] << " vs " << want.d[n - 1] << " low " << x.d[0] << " vs " << want.d[0];
    return ::testing::AssertionSuccess();
}

// Two generators with fixed seeds, so that a failing trial number comes back on the next run:
// GMP's state feeds mpfr_urandomb, the 64-bit word drives all other choices. The GMP state is
// owned here and cleared in the destructor, so helpers take the source by reference.
struct random_source {
    gmp_randstate_t state;
    std::uint64_t s = 88172645463325252ull;
    random_source()
    {
        gmp_randinit_default(state);
        gmp_randseed_ui(state, 2718281828u);
    }
    ~random_source() { gmp_randclear(state); }
    std::uint64_t next()
    {
        // A xorshift step: the word must start nonzero, because zero would map to itself for ever.
        s ^= s << 13;
        s ^= s >> 7;
        s ^= s << 17;
        return s;
    }
    // Gives 0 to n - 1; n must be positive.
    int below(int n) { return static_cast<int>(next() % static_cast<std::uint64_t>(n)); }
};

// A random number of prec bits: random digits (sometimes few ones, or a
// long run of ones, for carries), exponent within +-spread, either sign,
// now and then zero.
void random_number(mpfr_t x, random_source& r, int spread)
{
    const int kind = r.below(20);
    if (kind == 0) {
        mpfr_set_zero(x, r.below(2) == 0 ? 1 : -1);
        return;
    }
    mpfr_urandomb(x, r.state);
    // One step below 1 at x's own precision is all ones: at 3 bits, 0.111. Rounding such a number
    // up carries through every limb.
    if (kind == 1) {  // 0.111...1
        mpfr_set_ui(x, 1, MPFR_RNDN);
        mpfr_nextbelow(x);
    } else if (kind == 2) {  // 0.1000...01
        mpfr_set_ui_2exp(x, 1, -1, MPFR_RNDN);
        mpfr_nextabove(x);
    }
    // The uniform draw lies in [0, 1) and can be exactly 0; one half replaces it, so that zeros
    // come only from the branch above, with a chosen sign.
    if (mpfr_zero_p(x))
        mpfr_set_ui_2exp(x, 1, -1, MPFR_RNDN);
    // Changes the exponent alone, so the digits stay exact. A spread of 70 draws one of 141
    // shifts, -70 to 70.
    mpfr_mul_2si(x, x, r.below(2 * spread + 1) - spread, MPFR_RNDN);
    if (r.below(2) == 0)
        mpfr_neg(x, x, MPFR_RNDN);
}

TEST(deep_float, rounds_sums_products_and_squares_as_mpfr_does_on_random_operands)
{
    random_source r;
    const int precisions[] = {53, 63, 64, 65, 100, 127, 128, 129, 300, 1000, 1500, 2000, 2560};
    int checked = 0;
    for (int trial = 0; trial < 40000; ++trial) {
        const auto pa = precisions[r.below(13)];
        const auto pb = r.below(3) == 0 ? pa : precisions[r.below(13)];
        // The result's precision is drawn apart from the operands', so results are both cut short
        // and extended, within a limb and across limb boundaries.
        const auto pr = r.below(3) == 0 ? pa : precisions[r.below(13)];
        mpfr_t a, b, want;
        mpfr_init2(a, pa);
        mpfr_init2(b, pb);
        mpfr_init2(want, pr);
        // The wide spread puts operands thousands of bits apart, where the smaller one can only
        // sway the rounding. It also leaves the range of a double, so the conversion below meets
        // overflow and underflow.
        const int spread = r.below(4) == 0 ? 3000 : 70;
        random_number(a, r, spread);
        random_number(b, r, spread);
        if (r.below(5) == 0 && !mpfr_zero_p(a)) {  // b cancels most of a
            mpfr_set(b, a, MPFR_RNDN);
            // Takes one to four steps: a draw of 3 runs k = 3, 2, 1, 0. After the negation a + b
            // leaves only a few low bits when both precisions match, so the sum must be
            // renormalised over a long way.
            for (int k = r.below(4); k >= 0; --k)
                mpfr_nextabove(b);
            mpfr_neg(b, b, MPFR_RNDN);
        }
        deep_float da, db, got;
        from_mpfr(da, a);
        from_mpfr(db, b);
        switch (trial % 4) {
        case 0:
            mpfr_add(want, a, b, MPFR_RNDN);
            deep_float_add(got, da, db, pr);
            break;
        case 1:
            mpfr_sub(want, a, b, MPFR_RNDN);
            deep_float_add(got, da, db, pr, true);
            break;
        case 2:
            mpfr_mul(want, a, b, MPFR_RNDN);
            deep_float_mul(got, da, db, pr);
            break;
        default:
            mpfr_sqr(want, a, MPFR_RNDN);
            deep_float_sqr(got, da, pr);
            break;
        }
        ASSERT_TRUE(same(got, want))
            << "trial " << trial << " op " << trial % 4 << " prec " << pa << " " << pb << " " << pr;
        // And to the nearest double.
        ASSERT_EQ(std::signbit(deep_float_get_double(got)),
                  std::signbit(mpfr_get_d(want, MPFR_RNDN)));
        ASSERT_EQ(deep_float_get_double(got), mpfr_get_d(want, MPFR_RNDN)) << "trial " << trial;
        ++checked;
        mpfr_clear(a);
        mpfr_clear(b);
        mpfr_clear(want);
    }
    EXPECT_EQ(checked, 40000);
}

TEST(deep_float, rounds_halfway_cases_to_even_as_mpfr_does)
{
    random_source r;
    for (int trial = 0; trial < 4000; ++trial) {
        const int p = 53 + r.below(600);
        // p + 1 bits ending in 1: exactly halfway between two p-bit numbers.
        mpfr_t a, want;
        mpfr_init2(a, p + 1);
        mpfr_init2(want, p);
        mpfr_urandomb(a, r.state);
        // Borrows want as scratch for 0.5; its real value is set further down.
        mpfr_set_ui_2exp(want, 1, -1, MPFR_RNDN);
        mpfr_add(a, a, want, MPFR_RNDN);  // in [0.5, 1.5)
        mpfr_t one_ulp;
        mpfr_init2(one_ulp, 2);
        // The unit in the last place of a at p + 1 bits. With p = 53 and a = 0.5 the exponent is 0
        // and the unit 2^-54, so a becomes 0.5 + 2^-54, midway between the 53-bit neighbours 0.5
        // and 0.5 + 2^-53; the tie goes to 0.5, whose last bit is even.
        mpfr_set_ui_2exp(one_ulp, 1, mpfr_get_exp(a) - (p + 1), MPFR_RNDN);
        if (mpfr_min_prec(a) < p + 1)
            mpfr_add(a, a, one_ulp, MPFR_RNDN);  // sets the last bit: a tie at p
        deep_float da, zero, got;
        from_mpfr(da, a);
        deep_float_set_double(zero, 0.0);
        mpfr_set(want, a, MPFR_RNDN);
        // Adding zero leaves the value alone, so the only work is rounding p + 1 bits to p.
        deep_float_add(got, da, zero, p);
        ASSERT_TRUE(same(got, want)) << trial;
        // And products of two halves whose product has one bit too many.
        deep_float d2, got2;
        deep_float_set_double(d2, 3.0);
        deep_float_mul(got2, da, d2, p);
        mpfr_mul_ui(want, a, 3, MPFR_RNDN);
        ASSERT_TRUE(same(got2, want)) << trial;
        mpfr_clear(a);
        mpfr_clear(want);
        mpfr_clear(one_ulp);
    }
}

TEST(deep_float, converts_doubles_both_ways_as_mpfr_does)
{
    random_source r;
    for (int trial = 0; trial < 20000; ++trial) {
        std::uint64_t bits = r.next();
        if (trial % 7 == 0)
            bits &= 0x800fffffffffffffull;  // subnormals
        double d = 0;
        std::memcpy(&d, &bits, sizeof d);
        if (!std::isfinite(d))
            continue;
        deep_float x;
        deep_float_set_double(x, d);
        mpfr_t m;
        // 64 bits hold any double exactly. As same() compares precisions too, this also pins
        // deep_float_set_double to a 64-bit result.
        mpfr_init2(m, 64);
        mpfr_set_d(m, d, MPFR_RNDN);
        ASSERT_TRUE(same(x, m)) << d;
        ASSERT_EQ(deep_float_get_double(x), d);
        // Rounding a longer number into the subnormals.
        mpfr_t t;
        mpfr_init2(t, 200);
        mpfr_urandomb(t, r.state);
        // Shifts of -1000 to -1089 straddle the smallest normal double, 2^-1022, and the smallest
        // subnormal, 2^-1074. Fewer bits survive further down: 25 for a number just above 2^-1050.
        // Rounding to 53 bits first and then again could give another double.
        mpfr_mul_2si(t, t, -1000 - r.below(90), MPFR_RNDN);
        deep_float y;
        from_mpfr(y, t);
        ASSERT_EQ(deep_float_get_double(y), mpfr_get_d(t, MPFR_RNDN)) << trial;
        mpfr_clear(t);
        mpfr_clear(m);
    }
}

// The reference orbit of a deep view taken with the header's operations
// in the evaluator's order: the same doubles as the evaluator's MPFR orbit.
TEST(deep_float, gives_the_reference_orbit_of_mpfr_bit_for_bit)
{
    const char* centres[][2] = {
        {"-0.743643887037158704752191506114774", "0.131825904205311970493132056385139"},
        {"1.3e-292",
         "1."
         "00000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
         "00000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
         "00000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
         "0000000000000000000000000000000000000000000037"},
    };
    const double widths[] = {1e-30, 1e-290};
    for (int k = 0; k < 2; ++k) {
        iteration_limit = 20000;
        deep_view v;
        deep_view_init(v);
        deep_view_set(v, centres[k][0], centres[k][1], wide_from_double(widths[k]),
                      wide_from_double(widths[k]));
        // Reads the global iteration_limit and fills the global deep_ref, so the limit is set
        // first and the precision is read afterwards.
        deep_reference_compute(v, 639, 399, false);
        const int p = static_cast<int>(deep_ref.precision);
        mpfr_t cx_m, cy_m;
        mpfr_init2(cx_m, p);
        mpfr_init2(cy_m, p);
        // The centre is rounded to the reference's precision before the orbit starts, so both
        // orbits add the same constant.
        mpfr_set(cx_m, v.centre_x, MPFR_RNDN);
        mpfr_set(cy_m, v.centre_y, MPFR_RNDN);
        deep_float cx, cy, zx, zy, xx, yy, t;
        from_mpfr(cx, cx_m);
        from_mpfr(cy, cy_m);
        deep_float_set_double(zx, 0.0);
        deep_float_set_double(zy, 0.0);
        for (std::size_t n = 0; n < deep_ref.x.size(); ++n) {
            ASSERT_EQ(deep_float_get_double(zx), deep_ref.x[n]) << n;
            ASSERT_EQ(deep_float_get_double(zy), deep_ref.y[n]) << n;
            // Both squares and the product are taken from the old zx and zy before either is
            // overwritten. Every operation rounds, so another grouping or order could change the
            // last bits, which the orbit then magnifies.
            deep_float_sqr(xx, zx, p);
            deep_float_sqr(yy, zy, p);
            deep_float_mul(t, zx, zy, p);
            deep_float_mul_2exp(t, 1);
            deep_float_add(zy, t, cy, p);
            deep_float_add(t, xx, yy, p, true);
            deep_float_add(zx, t, cx, p);
        }
        // Keeps the comparison from passing on a reference that ended after a few steps.
        EXPECT_GT(deep_ref.x.size(), 300u);
        mpfr_clear(cx_m);
        mpfr_clear(cy_m);
        deep_view_clear(v);
    }
    // The limit is shared by the whole test program, so the default goes back for the tests that
    // follow.
    iteration_limit = pmax;
}

}  // namespace
