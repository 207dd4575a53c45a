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
    // Some of its bytes were not in the system's cache and came from the
    // disk (told on Linux only): the folder it lies in may be worth reading
    // ahead (ReadWholeFileAhead).
    bool cameFromDisk = false;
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

// Asks the system to start reading the regular file at `path` into its
// cache, and returns without waiting for the disk: a later ReadWholeFile of
// it then finds its bytes there, or on their way. Anything else at the path
// (nothing, a folder, a device, a pipe) is passed over untouched; the read
// at its turn says what it is. It holds no descriptor once it returns. On
// Windows it does nothing (the system reads ahead within a file only).
void ReadWholeFileAhead(const std::string& path);
