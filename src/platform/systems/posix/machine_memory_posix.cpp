#include <sys/resource.h>
#include <unistd.h>

#include "platform/machine_memory.h"
#include "platform/systems/posix/control_group_memory.h"

MachineMemory ReadMachineMemory() {
    MachineMemory memory;
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGESIZE);
    if (pages > 0 && pageSize > 0) {
        memory.physicalBytes = static_cast<uint64_t>(pages) * static_cast<uint64_t>(pageSize);
    }
    // In a container the control group's limit is the memory there is: past
    // it the kernel ends the process without a word.
    const uint64_t groupLimit = ControlGroupMemoryLimit();
    if (groupLimit > 0 && (memory.physicalBytes == 0 || groupLimit < memory.physicalBytes)) {
        memory.physicalBytes = groupLimit;
    }
    // A limit set with ulimit -v (RLIMIT_AS) bounds the process long before
    // its pointers do.
    rlimit limit{};
    if (getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) {
        memory.addressSpaceBytes = static_cast<uint64_t>(limit.rlim_cur);
    } else {
        memory.addressSpaceBytes = sizeof(void*) == 4 ? uint64_t{3} << 30 : uint64_t{1} << 47;
    }
    return memory;
}
