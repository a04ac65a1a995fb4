// The deep evaluator's x86 paths: SSE2 (every x86-64 processor) and AVX2
// (without FMA: a fused multiply-add rounds once where the scalar loop
// rounds twice), the latter chosen at run time where the processor has it.
#if defined(__x86_64__)

#include "deep_lanes.h"
#include "point_batch.h"

namespace deep_lanes {

void sse2_escape(const double* dcx, const double* dcy, int count, int* passed)
{
    escape_batch<v2d, 2, 4, 8>(dcx, dcy, count, passed);
}

[[gnu::target("avx2")]] void avx2_escape(const double* dcx, const double* dcy, int count,
                                         int* passed)
{
    escape_batch<v4d, 4, 2, 8>(dcx, dcy, count, passed);
}

// The point evaluator's answer, asked of the processor once.
bool cpu_has_avx2() { return point_path_available(point_path::avx2); }

}  // namespace deep_lanes

#endif
