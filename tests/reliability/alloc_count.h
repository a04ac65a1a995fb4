// Counts the heap allocations of a stretch of code in this process. With
// AddressSanitizer the sanitizer's allocation hook counts; otherwise malloc
// and its relatives are replaced by thin wrappers over glibc's own, which
// operator new reaches too.
#pragma once

namespace alloc_count {
void start();
// The number of allocations since start().
unsigned long stop();
}  // namespace alloc_count
