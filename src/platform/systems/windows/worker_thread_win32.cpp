#include <windows.h>
#include <process.h>

#include <thread>

#include "platform/worker_thread.h"

namespace {

struct Start {
    void (*body)(void*);
    void* context;
};

unsigned __stdcall RunBody(void* start) {
    const Start what = *static_cast<Start*>(start);
    delete static_cast<Start*>(start);
    what.body(what.context);
    return 0;
}

}  // namespace

// _beginthreadex, not CreateThread: the C runtime sets up its own per-thread
// state. The size is a reservation of address space, as the main thread's
// is, committed only as the stack grows.
bool StartWorkerThread(WorkerThread& thread, void (*body)(void*), void* context) {
    JoinWorkerThread(thread);
    Start* start = new Start{body, context};
    const uintptr_t handle = _beginthreadex(nullptr, static_cast<unsigned>(kWorkerStackBytes), RunBody, start,
                                            STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
    if (handle == 0) {
        delete start;
        return false;
    }
    thread.handle = handle;
    thread.running = true;
    return true;
}

void JoinWorkerThread(WorkerThread& thread) {
    if (thread.running) {
        HANDLE handle = reinterpret_cast<HANDLE>(thread.handle);
        WaitForSingleObject(handle, INFINITE);
        CloseHandle(handle);
    }
    thread.running = false;
    thread.handle = 0;
}

unsigned CoresToRunOn() {
    DWORD_PTR process = 0;
    DWORD_PTR system = 0;
    if (GetProcessAffinityMask(GetCurrentProcess(), &process, &system) && process != 0) {
        unsigned count = 0;
        for (; process != 0; process &= process - 1) {
            ++count;
        }
        return count;
    }
    const unsigned online = std::thread::hardware_concurrency();
    return online > 0 ? online : 1;
}
