#include "platform/vocabulary/heap_block.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

// glibc hands out blocks above its threshold as fresh mappings; other C
// libraries keep the default.
void KeepImageBuffersInTheHeap() {
#if defined(__GLIBC__)
    mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);  // the largest glibc accepts
    mallopt(M_TRIM_THRESHOLD, 64 * 1024 * 1024);
    mallopt(M_ARENA_MAX, 1);  // each arena reserves 64 MiB of address space
#endif
}
