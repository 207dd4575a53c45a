#include <windows.h>

#include "platform/machine_memory.h"

MachineMemory ReadMachineMemory() {
    MachineMemory memory;
    // A 32-bit program gets 2 GiB of address space, 3 GiB on a 32-bit
    // Windows started so, and 4 GiB on 64-bit Windows when it is marked
    // large-address-aware (as deskbake.exe is).
    memory.addressSpaceBytes = uint64_t{2} << 30;
    MEMORYSTATUSEX status{};
    status.dwLength = sizeof status;
    if (GlobalMemoryStatusEx(&status)) {
        memory.physicalBytes = status.ullTotalPhys;
        memory.addressSpaceBytes = status.ullTotalVirtual;
    }
    return memory;
}
