// Every flush of the Windows writer's files goes through FlushToDisk, so
// that a test can count the flushes and refuse them.
#pragma once

#include <windows.h>

enum class FlushDepth {
    kWriteOut,     // the file's data and metadata out of the cache, the device's own cache left as it is
    kToTheDevice,  // FlushFileBuffers: the file, then the device's cache, which holds every file written out
};

// False, with the system's error as the last error, when the flush failed
// or (kWriteOut) the system has no flush of that depth.
bool FlushToDisk(HANDLE file, FlushDepth depth);

// Tests only: every flush goes to `standIn` instead (null: the system's).
using FlushStandIn = bool (*)(HANDLE file, FlushDepth depth);
void StandInForFlushes(FlushStandIn standIn);
