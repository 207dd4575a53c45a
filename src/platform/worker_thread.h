// The run's worker threads, each on a stack of a size the run knows, so
// that the address space their stacks take is counted before they are made
// (run_limits.h) instead of being whatever the system gives a thread (8 MiB
// on Linux under the usual ulimit -s, more without one).
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>

// What one worker's stack reserves. Baking an image takes a few tens of
// kilobytes of stack at most (the codecs keep their state on the heap): the
// whole PngSuite and large JPEGs bake on 64 KiB.
constexpr size_t kWorkerStackBytes = size_t{1} << 20;

// A running worker, joined where it dies. It can be moved but not copied.
struct WorkerThread;
void JoinWorkerThread(WorkerThread& thread);

struct WorkerThread {
    uintptr_t handle = 0;
    bool running = false;

    WorkerThread() = default;
    WorkerThread(const WorkerThread&) = delete;
    WorkerThread& operator=(const WorkerThread&) = delete;
    WorkerThread(WorkerThread&& other) noexcept
        : handle(std::exchange(other.handle, 0)), running(std::exchange(other.running, false)) {}
    WorkerThread& operator=(WorkerThread&& other) noexcept {
        WorkerThread taken(std::move(other));
        std::swap(handle, taken.handle);
        std::swap(running, taken.running);
        return *this;
    }
    ~WorkerThread() { JoinWorkerThread(*this); }
};

// The cores this process may run on: those its affinity allows (taskset, a
// container's CPU set, Windows' affinity mask), at least one.
unsigned CoresToRunOn();

// Starts `body(context)` on a new thread with a stack of kWorkerStackBytes;
// false, and nothing started, when the system gives no more threads.
bool StartWorkerThread(WorkerThread& thread, void (*body)(void*), void* context);
