// The unit tests' stand-in for the C library's fdatasync and syncfs, the
// tool's writer included: a test has the disk refuse flushes with EIO, as a failing disk
// or a quota found only then does.
#pragma once

#include <cstddef>

enum class RefusedFlushes {
    kNone,
    kAll,
    kOnOtherThreads,  // every thread's but the one that asked
};

// Counts the flushes asked for, and those refused, from here on.
void RefuseFlushes(RefusedFlushes which);
size_t RefusedFlushCount();
size_t FlushCount();
