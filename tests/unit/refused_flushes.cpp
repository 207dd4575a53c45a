/*
 * Defines fdatasync and syncfs itself, so calls linked to these names pass through one gate that
 * counts them, then fails them or enters the kernel, by a process-wide mode that RefuseFlushes
 * sets.
 */
#include "refused_flushes.h"

#include <errno.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <thread>

namespace {

std::atomic<RefusedFlushes> g_refused{RefusedFlushes::kNone};
std::thread::id g_askingThread;
std::atomic<size_t> g_refusedCount{0};
std::atomic<size_t> g_flushCount{0};

bool Refuses() {
    switch (g_refused.load()) {
        case RefusedFlushes::kAll:
            return true;
        case RefusedFlushes::kOnOtherThreads:
            return std::this_thread::get_id() != g_askingThread;
        case RefusedFlushes::kNone:
            break;
    }
    return false;
}

}  // namespace

void RefuseFlushes(RefusedFlushes which) {
    g_askingThread = std::this_thread::get_id();
    g_refusedCount = 0;
    g_flushCount = 0;
    // Stored last: a thread that reads the new mode also sees the thread id and zeroed counts
    // written before it.
    g_refused = which;
}

size_t RefusedFlushCount() {
    return g_refusedCount;
}

size_t FlushCount() {
    return g_flushCount;
}

namespace {

// A flush asked for: counted, refused as asked, else made by the system.
int Flush(long call, int fd) {
    // Refused flushes count here too.
    ++g_flushCount;
    if (Refuses()) {
        ++g_refusedCount;
        errno = EIO;
        return -1;
    }
    // The raw system call, since calling fdatasync or syncfs by name would recurse into this
    // function.
    return static_cast<int>(syscall(call, fd));
}

}  // namespace

extern "C" int fdatasync(int fd) {
    return Flush(SYS_fdatasync, fd);
}

extern "C" int syncfs(int fd) {
    return Flush(SYS_syncfs, fd);
}
