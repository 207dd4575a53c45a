#include "color/run_limits.h"

#include <algorithm>
#include <cstdlib>
#include <string>

#include "platform/console.h"
#include "platform/file_system.h"
#include "platform/machine_memory.h"
#include "platform/worker_thread.h"

namespace {

// More would only hold more images in memory at once.
constexpr unsigned long kMostWorkers = 64;
// How many staged files a group of files flushed at once may hold, each an
// open file (see MostStagedFiles): thousands of tiny images, baked a
// thousand to the tenth of a second, take one flush for every 1,024. The
// workers may stage as many again ahead of the group, so that they go on
// while the writer puts a whole group in place.
constexpr size_t kMostStagedFiles = 1024;
// What the run's thread may have open at once beside the workers' sources
// and staged files: the file it writes, a second handle on it that keeps its
// lock through the rename, and the stock settings it copies.
constexpr size_t kFilesOfTheRunThread = 3;

// The memory the work ahead may hold: a quarter of the address space (the
// program, its threads' stacks and heaps, the file being written and a
// fragmented 32-bit heap need the rest; a 32-bit deskbake.exe gets 1 GiB of
// its 4 on 64-bit Windows), a quarter of physical memory, and never more
// than 2 GiB, which holds several of the largest images a game has.
constexpr uint64_t kMostMemoryBudget = uint64_t{2} << 30;

}  // namespace

void AskForRunFiles() {
    AskForOpenFiles(kMostWorkers + kFilesOfTheRunThread + 2 * 2 * kMostStagedFiles);
}

// A group takes at most half of what is free beyond the run's thread's
// files and the source each worker reads, so that few free descriptors
// never fail a run that would succeed without them; none at all leaves each
// file to be written alone. The files staged ahead take at most half of
// what is free beyond that and twice the group, so they come only where
// descriptors are plentiful, and never without workers.
StagedFileLimits MostStagedFiles(size_t workers) {
    const size_t free = FilesFreeToOpen();
    const size_t own = kFilesOfTheRunThread + workers;
    StagedFileLimits limits;
    limits.group = free > own ? std::min(kMostStagedFiles, (free - own) / 2) : 0;
    const size_t taken = own + 2 * limits.group;
    if (workers > 0 && free > taken) {
        limits.ahead = std::min(kMostStagedFiles, (free - taken) / 2);
    }
    return limits;
}

uint64_t MemoryBudget(size_t workerThreads) {
    const MachineMemory memory = ReadMachineMemory();
    // The workers' stacks are address space the images cannot have.
    const uint64_t stacks = uint64_t{workerThreads} * kWorkerStackBytes;
    const uint64_t space = memory.addressSpaceBytes > stacks ? memory.addressSpaceBytes - stacks : 0;
    uint64_t budget = std::min(space / 4, kMostMemoryBudget);
    if (memory.physicalBytes > 0) {
        budget = std::min(budget, memory.physicalBytes / 4);
    }
    return budget;
}

namespace {

// DESKBAKE_THREADS as a count from 1 to kMostWorkers, digits only; 0 when it
// is not set. Any other value is named in a warning and gives 0 too.
unsigned long AskedWorkerCount() {
    const char* setting = std::getenv("DESKBAKE_THREADS");
    if (setting == nullptr || *setting == '\0') {
        return 0;
    }
    unsigned long asked = 0;
    const char* digit = setting;
    // No sign, space or suffix, which strtoul would take or skip ("-1" is a
    // huge number to it), and no more digits than the ceiling has.
    while (*digit >= '0' && *digit <= '9' && asked <= kMostWorkers) {
        asked = asked * 10 + static_cast<unsigned long>(*digit++ - '0');
    }
    if (*digit != '\0' || asked < 1 || asked > kMostWorkers) {
        WriteErrorLine("deskbake: DESKBAKE_THREADS=" + std::string(setting) + " is not a whole number from 1 to " +
                       std::to_string(kMostWorkers) + "; using the default");
        return 0;
    }
    return asked;
}

}  // namespace

unsigned MaterialWorkerCount() {
    const unsigned long asked = AskedWorkerCount();
    unsigned wanted = asked == 0 ? CoresToRunOn() : static_cast<unsigned>(asked);
    // The workers' stacks take no more than an eighth of the address space:
    // under a tight ulimit -v, a run of many workers keeps the room for
    // images that a run of one has.
    const uint64_t stackRoom = ReadMachineMemory().addressSpaceBytes / 8 / kWorkerStackBytes;
    wanted = static_cast<unsigned>(std::min<uint64_t>(wanted, stackRoom));
    // Each worker reads one file at a time, and while the desks are sampled
    // two more are read: workers only as many as the free descriptors
    // allow beside the run's thread's files, else the run's thread alone.
    const size_t free = FilesFreeToOpen();
    const size_t room = free > kFilesOfTheRunThread ? free - kFilesOfTheRunThread : 0;
    return room < 2 ? 1u : static_cast<unsigned>(std::min<size_t>(wanted, room));
}
