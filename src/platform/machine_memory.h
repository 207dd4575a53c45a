// What memory the machine and this process's address space offer: the
// numbers that size how much work the run keeps in memory at once.
#pragma once

#include <cstdint>

struct MachineMemory {
    uint64_t physicalBytes = 0;      // less a container's limit; 0 when the system does not say
    uint64_t addressSpaceBytes = 0;  // what the process may map: its limit, else its pointers' reach
};

MachineMemory ReadMachineMemory();
