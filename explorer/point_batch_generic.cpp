// The generic path: 2 lanes in the compiler's portable vector type, for
// every target (ARM NEON, WebAssembly SIMD, and on x86 for comparison with
// the others). Nothing here is target-specific.
#include "point_lanes.h"

namespace point_lanes {

// The shape of the SSE2 path, the same width.
void generic_batch(batch_job& job) { vector_batch<portable_bits, v2d, 2, 6, 4>(job); }

}  // namespace point_lanes
