/*
 * Runs a function on a POSIX thread of set stack size, keeps the thread's id in the caller's
 * WorkerThread until a join clears it, and counts the processors the calling thread may use.
 */
#include <pthread.h>
#include <sched.h>

#include <thread>

#include "platform/worker_thread.h"

namespace {

struct Start {
    void (*body)(void*);
    void* context;
};

void* RunBody(void* start) {
    // Copied and freed before the body runs: once created, this thread alone owns the block.
    const Start what = *static_cast<Start*>(start);
    delete static_cast<Start*>(start);
    what.body(what.context);
    return nullptr;
}

}  // namespace

bool StartWorkerThread(WorkerThread& thread, void (*body)(void*), void* context) {
    // Blocks until a thread still recorded here ends; overwriting its handle would leave it
    // unjoined.
    JoinWorkerThread(thread);
    pthread_attr_t attributes;
    if (pthread_attr_init(&attributes) != 0) {
        return false;
    }
    pthread_t id{};
    Start* start = new Start{body, context};
    const bool started = pthread_attr_setstacksize(&attributes, kWorkerStackBytes) == 0 &&
                         pthread_create(&id, &attributes, RunBody, start) == 0;
    pthread_attr_destroy(&attributes);
    if (!started) {
        // No thread took the block over, so it is freed here.
        delete start;
        return false;
    }
    static_assert(sizeof(pthread_t) <= sizeof(uintptr_t));
    thread.handle = static_cast<uintptr_t>(id);
    thread.running = true;
    return true;
}

void JoinWorkerThread(WorkerThread& thread) {
    if (thread.running) {
        pthread_join(static_cast<pthread_t>(thread.handle), nullptr);
    }
    // Makes a second join do nothing.
    thread.running = false;
    thread.handle = 0;
}

unsigned CoresToRunOn() {
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    // Pinned to 2 of 16 processors, this gives 2.
    if (sched_getaffinity(0, sizeof allowed, &allowed) == 0 && CPU_COUNT(&allowed) > 0) {
        return static_cast<unsigned>(CPU_COUNT(&allowed));
    }
    // More processors than a cpu_set_t holds: all of them.
    const unsigned online = std::thread::hardware_concurrency();
    // hardware_concurrency may return 0 for an unknown count.
    return online > 0 ? online : 1;
}
