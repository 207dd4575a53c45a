// Large blocks and the heap's large pages, as Linux shows them in
// /proc/self/smaps.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/vocabulary/heap_block.h"

namespace {

constexpr uintptr_t kLargePage = uintptr_t{2} << 20;

// The flags of the mapping that holds `address` ("rd wr mr mw me ac hg"),
// or "" where none does.
std::string MappingFlags(uintptr_t address) {
    std::ifstream smaps("/proc/self/smaps");
    std::string line;
    bool inside = false;
    while (std::getline(smaps, line)) {
        uintptr_t start = 0;
        uintptr_t end = 0;
        char dash = 0;
        std::istringstream head(line);
        if (head >> std::hex >> start >> dash >> end && dash == '-') {
            inside = start <= address && address < end;
        } else if (inside && line.rfind("VmFlags:", 0) == 0) {
            return line.substr(8) + " ";
        }
    }
    return "";
}

bool MarkedForLargePages(uintptr_t address) {
    return MappingFlags(address).find(" hg ") != std::string::npos;
}

TEST(HeapBlock, LargeBlocksAndTheHeapAheadOfThemAreMarkedForLargePages) {
    if (!std::ifstream("/sys/kernel/mm/transparent_hugepage/enabled")) {
        GTEST_SKIP() << "this kernel has no transparent huge pages";
    }
    KeepImageBuffersInTheHeap();  // as a run starts
    GrowHeapInLargePages(uint64_t{1} << 30);
    const size_t bytes = 8 << 20;
    HeapBytes block = AllocateHeapArray<uint8_t>(bytes);
    ASSERT_NE(block, nullptr);
    const auto start = reinterpret_cast<uintptr_t>(block.get());
    // The whole large pages inside the block.
    EXPECT_TRUE(MarkedForLargePages(start + bytes / 2));
    EXPECT_TRUE(MarkedForLargePages(start + kLargePage));
    // A block from the heap (not from a sanitizer's allocator): the heap's
    // room past it is marked before anything is handed out there.
    const auto heapEnd = reinterpret_cast<uintptr_t>(sbrk(0));
    if (start < heapEnd) {
        const uintptr_t lastWholePage = (heapEnd & ~(kLargePage - 1)) - kLargePage;
        ASSERT_GT(lastWholePage, start + bytes);
        EXPECT_TRUE(MarkedForLargePages(lastWholePage));
    }
}

}  // namespace
