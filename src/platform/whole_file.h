// Reading an image file whole into memory: the codec's one read of a file,
// on each platform's own file API.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/vocabulary/heap_block.h"
#include "platform/vocabulary/load_failure.h"

struct FileBytes {
    HeapBytes bytes;
    size_t size = 0;
};

// Gives `file` room for `size` bytes (a block even for an empty file); false
// when memory runs out.
inline bool AllocateFileBytes(FileBytes& file, size_t size) {
    file.size = size;
    file.bytes = AllocateHeapArray<uint8_t>(size > 0 ? size : 1);
    return file.bytes != nullptr;
}

// Reads the regular file at `path` whole, up to kMaxImageFileBytes
// (vocabulary/surface_layout.h). A folder, a device or a pipe is refused as
// kNotRegularFile without waiting on it or reading a byte.
bool ReadWholeFile(const std::string& path, FileBytes& file, LoadFailure& failure);
