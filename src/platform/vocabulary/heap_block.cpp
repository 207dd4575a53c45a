#include "platform/vocabulary/heap_block.h"

#include <algorithm>
#include <cstdint>

#if defined(__GLIBC__)
#include <malloc.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

namespace {

#if defined(__GLIBC__) && defined(MADV_HUGEPAGE)
// The first write to each page of fresh memory is a fault that the kernel
// answers with a zeroed page: 4 KiB at a time, 1,875 faults for the pixels
// of one 1600 x 1200 image with alpha, and as many again for its filtered
// rows. Where Linux backs memory with 2 MiB pages only on request
// (transparent huge pages set to "madvise", as on many virtual machines,
// where a fault costs the most), memory marked for them faults in 2 MiB at
// a time. A large page backs only a stretch that starts on its boundary, lies
// wholly in marked memory and has no page yet; and glibc writes a header
// into new heap memory before it hands a block out. So the heap grows some
// room ahead of the blocks it hands out, and each large block marks the
// whole heap, from where it stood when the run began up to the last
// boundary below its end: the stretches past the block are marked before
// the heap hands them out. A block glibc maps on its own (above its mapping
// threshold) gets the whole stretches inside it. Elsewhere (huge pages
// "always" or "never", other C libraries, Windows, where large pages need a
// privilege players do not have) nothing changes.
constexpr uintptr_t kLargePageBytes = uintptr_t{2} << 20;
// The blocks that lay the heap out: an image's, beyond the tiny ones.
constexpr size_t kLargeBlockBytes = size_t{256} << 10;

// The first boundary at or above the heap's end when the run began
// (GrowHeapInLargePages); 0 before. Set before any worker starts.
uintptr_t g_runHeapStart = 0;

uintptr_t HeapEnd() {
    // brk with no new end answers the current one; sbrk(0) would read
    // glibc's copy, which another thread may be moving.
    return static_cast<uintptr_t>(syscall(SYS_brk, 0));
}

uintptr_t LargePageBelow(uintptr_t address) {
    return address & ~(kLargePageBytes - 1);
}

void MarkForLargePages(uintptr_t first, uintptr_t end) {
    if (end > first) {
        // Advice only: a kernel without it refuses, and the memory is as good.
        (void)madvise(reinterpret_cast<void*>(first), end - first, MADV_HUGEPAGE);
    }
}

void AdviseLargePages(void* block, size_t bytes) {
    const uintptr_t start = reinterpret_cast<uintptr_t>(block);
    const uintptr_t heapEnd = HeapEnd();
    // A block in the heap (its first may lie below the run's first
    // boundary, in the stretch that held the heap's end).
    if (g_runHeapStart != 0 && start < heapEnd) {
        MarkForLargePages(g_runHeapStart, LargePageBelow(heapEnd));
    } else {
        MarkForLargePages(LargePageBelow(start + kLargePageBytes - 1), LargePageBelow(start + bytes));
    }
}

// How far at most the heap grows ahead of the blocks it hands out.
constexpr size_t kMostHeapRoomAhead = size_t{8} << 20;
#endif

}  // namespace

void* AllocateHeapBlock(size_t bytes) {
    void* block = std::malloc(bytes);
#if defined(__GLIBC__) && defined(MADV_HUGEPAGE)
    if (block != nullptr && bytes >= kLargeBlockBytes) {
        AdviseLargePages(block, bytes);
    }
#endif
    return block;
}

// glibc hands out blocks above its threshold as fresh mappings; other C
// libraries keep the default.
void KeepImageBuffersInTheHeap() {
#if defined(__GLIBC__)
    mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);  // the largest glibc accepts
    mallopt(M_TRIM_THRESHOLD, 64 * 1024 * 1024);
    mallopt(M_ARENA_MAX, 1);  // each arena reserves 64 MiB of address space
#endif
}

void GrowHeapInLargePages(uint64_t budget) {
#if defined(__GLIBC__) && defined(MADV_HUGEPAGE)
    mallopt(M_TOP_PAD, static_cast<int>(std::min<uint64_t>(kMostHeapRoomAhead, budget / 8)));
    g_runHeapStart = LargePageBelow(HeapEnd() + kLargePageBytes - 1);
#else
    (void)budget;
#endif
}
