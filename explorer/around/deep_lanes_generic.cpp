// The deep evaluator's generic path: 2 lanes in the compiler's portable
// vector type, for every target (ARM NEON, WebAssembly SIMD, and x86).
#include "deep_lanes.h"

namespace deep_lanes {

void generic_escape(const double* dcx, const double* dcy, int count, int* passed)
{
    escape_batch<v2d, 2, 4, 8>(dcx, dcy, count, passed);
}

}  // namespace deep_lanes
