// The x86 paths: SSE2 (every x86-64 processor) and AVX2 (without FMA: a
// fused multiply-add rounds once where point() rounds twice), the latter
// chosen at run time where the processor has it. The engine is the shared
// one; what is x86's own is the sign-bit read of a compare result, one
// instruction where the portable form takes several.
#if defined(__x86_64__)

#include "point_lanes.h"

#include <cpuid.h>

namespace point_lanes {

namespace {

// Bit k set when lane k of the mask is. The compare results are all ones or
// all zeros per lane, so their sign bits say it.
struct x86_bits {
    static constexpr bool test_last_only = false;
    template <typename M>
    [[gnu::always_inline]] static std::uint32_t bits(const M& mask)
    {
        if constexpr (sizeof(M) == sizeof(v2d)) {
            return static_cast<std::uint32_t>(
                __builtin_ia32_movmskpd(__builtin_bit_cast(v2d, mask)));
        } else {
            return sign_bits_4(mask);
        }
    }
    // Not always_inline: it is inlined once its caller is in the AVX2 path.
    // Taken by reference: a 4-wide vector passed by value from code compiled
    // without AVX would change the calling convention, which clang refuses.
    template <typename M>
    [[gnu::target("avx2")]] static std::uint32_t sign_bits_4(const M& mask)
    {
        return static_cast<std::uint32_t>(
            __builtin_ia32_movmskpd256(__builtin_bit_cast(v4d, mask)));
    }
};

// AVX2 reads the escape test on the last step of a block alone.
struct x86_bits_last : x86_bits {
    static constexpr bool test_last_only = true;
};

}  // namespace

// The shapes (vectors stepped together, steps between two looks at the
// escape test) and the form of the test are the fastest measured on a Zen 4
// core for the deep view without slowing the default view: 4 to 16 vectors,
// blocks of 4 and 8 steps, either form of the test.
void sse2_batch(batch_job& job) { vector_batch<x86_bits, v2d, 2, 6, 4>(job); }

[[gnu::target("avx2")]] void avx2_batch(batch_job& job)
{
    vector_batch<x86_bits_last, v4d, 4, 8, 8>(job);
}

// AVX2, and the system saving the 256-bit registers, asked of the processor
// once, in a few questions. libgcc's detection (__builtin_cpu_supports) asks
// some twenty at every start, whether or not anything is drawn, and on a
// virtual machine each one traps to the hypervisor.
namespace {
bool ask_avx2()
{
    unsigned a = 0, b = 0, c = 0, d = 0;
    if (__get_cpuid(1, &a, &b, &c, &d) == 0)
        return false;
    constexpr unsigned osxsave = 1u << 27, avx = 1u << 28;
    if ((c & (osxsave | avx)) != (osxsave | avx))
        return false;
    // XCR0: the SSE and AVX states both saved by the system.
    unsigned xcr0_low = 0, xcr0_high = 0;
    asm volatile("xgetbv" : "=a"(xcr0_low), "=d"(xcr0_high) : "c"(0));
    if ((xcr0_low & 6u) != 6u)
        return false;
    if (__get_cpuid_count(7, 0, &a, &b, &c, &d) == 0)
        return false;
    return (b & (1u << 5)) != 0;
}
}  // namespace

bool cpu_has_avx2()
{
    static const bool answer = ask_avx2();
    return answer;
}

}  // namespace point_lanes

#endif
