// The deep evaluator's x86 paths: SSE2 (every x86-64 processor) and AVX2
// (without FMA: a fused multiply-add rounds once where the scalar loop
// rounds twice), the latter chosen at run time where the processor has it.
#if defined(__x86_64__)

#include "deep_lanes.h"

#if __has_include(<sys/platform/x86.h>)
#include <sys/platform/x86.h>
#endif

namespace deep_lanes {

void sse2_escape(const double* dcx, const double* dcy, int count, int* passed)
{
    escape_batch<v2d, 2, 4>(dcx, dcy, count, passed);
}

[[gnu::target("avx2")]] void avx2_escape(const double* dcx, const double* dcy, int count,
                                         int* passed)
{
    escape_batch<v4d, 4, 2>(dcx, dcy, count, passed);
}

// glibc's record of the processor, which its loader made anyway: asking the
// processor again costs a trap to the hypervisor per question on a virtual
// machine, some 60 microseconds at every start.
bool cpu_has_avx2()
{
#if __has_include(<sys/platform/x86.h>)
    return CPU_FEATURE_ACTIVE(AVX2);
#else
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
#endif
}

}  // namespace deep_lanes

#endif
