// The one way the tool holds a block of memory it takes itself: std::malloc,
// which answers a shortage with a null for the caller to word (never an
// exception from deep in a decoder), owned by a HeapArray that frees it. The
// pixels of an ImageSurface come from the same heap (surface_pixels.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

struct FreeHeapBlock {
    void operator()(void* block) const { std::free(block); }
};

template <typename T>
using HeapArray = std::unique_ptr<T[], FreeHeapBlock>;

using HeapBytes = HeapArray<uint8_t>;

// `bytes` from std::malloc, uninitialized, freed with std::free; null when
// memory runs out. Taking a block of 256 KiB or more (the pixels, the file
// or the filtered rows of an image larger than about 256 x 256) lays the
// heap out for the system's large pages where it has them (heap_block.cpp);
// the tiny images' blocks reuse the heap's memory.
void* AllocateHeapBlock(size_t bytes);

// `count` items of T, uninitialized; null when memory runs out (or the size
// overflows).
template <typename T>
HeapArray<T> AllocateHeapArray(size_t count) {
    size_t bytes = 0;
    if (__builtin_mul_overflow(count, sizeof(T), &bytes)) {
        return nullptr;
    }
    return HeapArray<T>(static_cast<T*>(AllocateHeapBlock(bytes)));
}

// A run allocates and frees one image's buffers after another. Where the C
// library would hand each large one out as a fresh mapping whose every page
// faults in again, this keeps them in the heap, so the memory of one image
// serves the next. All threads share that one heap: a heap (arena) for each
// thread would reserve address space the memory budget does not see, so
// that more workers ran out of it where one did not. Called once at the
// start of a run.
void KeepImageBuffersInTheHeap();

// Lets the heap grow some room ahead of the blocks it hands out, so that
// its large blocks fault in large pages where the system has them: an
// eighth of the run's memory `budget`, at most 8 MiB, for the room
// is address space the budget does not count. Called once a run
// knows its budget, before its workers start.
void GrowHeapInLargePages(uint64_t budget);
