#include "color/material_pipeline.h"

#include <algorithm>
#include <condition_variable>
#include <cstdlib>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>

#include "color/bake_material.h"
#include "platform/console.h"
#include "platform/image_codec.h"

namespace {

// More would only hold more images in memory at once.
constexpr unsigned long kMostWorkers = 64;
// How far workers may run ahead of the writer: far enough that one large
// material does not leave the other workers idle behind it, while the
// encoded files held for the writer stay within a small budget (a worker
// that starts under it adds at most one more file).
constexpr size_t kMaterialsAheadPerWorker = 4;
constexpr size_t kMostBytesAhead = 8 * 1024 * 1024;

// One material's result, filled by a worker and taken by the writer.
struct Result {
    bool done = false;
    EncodedImage image;
    std::exception_ptr failure;
};

struct Pipeline {
    const std::vector<std::string>& names;
    size_t window;      // how many materials workers may run ahead of the writer
    size_t heldBytes = 0;  // encoded files done and not yet written
    std::mutex lock{};
    std::condition_variable changed{};
    std::vector<Result> results{};
    size_t nextToBake = 0;
    size_t nextToWrite = 0;
    bool stopping = false;
};

void RunWorker(Pipeline& pipeline) {
    for (;;) {
        size_t index = 0;
        {
            std::unique_lock<std::mutex> held(pipeline.lock);
            pipeline.changed.wait(held, [&] {
                return pipeline.stopping ||
                       (pipeline.nextToBake < pipeline.names.size() &&
                        pipeline.nextToBake < pipeline.nextToWrite + pipeline.window &&
                        pipeline.heldBytes <= kMostBytesAhead);
            });
            if (pipeline.stopping) {
                return;
            }
            index = pipeline.nextToBake++;
        }
        const std::string& name = pipeline.names[index];
        Result result;
        try {
            result.image = BakeImageInMemory("ui/raw/" + name, "ui/" + name);
        } catch (...) {
            result.failure = std::current_exception();
        }
        result.done = true;
        {
            std::lock_guard<std::mutex> held(pipeline.lock);
            pipeline.heldBytes += result.image.size;
            pipeline.results[index] = std::move(result);
        }
        pipeline.changed.notify_all();
    }
}

// Stops the workers and waits for them however the writer leaves: a failure
// raised on this thread drops whatever was done ahead.
struct Workers {
    Pipeline& pipeline;
    std::vector<std::thread> threads;
    ~Workers() {
        {
            std::lock_guard<std::mutex> held(pipeline.lock);
            pipeline.stopping = true;
        }
        pipeline.changed.notify_all();
        for (std::thread& thread : threads) {
            thread.join();
        }
    }
};

}  // namespace

void BakeMaterials(const std::vector<std::string>& names, unsigned workers) {
    if (workers <= 1 || names.size() <= 1) {
        for (const std::string& name : names) {
            BakeMaterial(name);
        }
        return;
    }
    Pipeline pipeline{names, size_t{workers} * kMaterialsAheadPerWorker};
    pipeline.results.resize(names.size());
    Workers running{pipeline, {}};
    for (unsigned i = 0; i < workers; ++i) {
        try {
            running.threads.emplace_back(RunWorker, std::ref(pipeline));
        } catch (const std::system_error&) {
            break;  // as many workers as the system gives
        }
    }
    if (running.threads.empty()) {
        BakeMaterials(names, 1);
        return;
    }
    for (size_t index = 0; index < names.size(); ++index) {
        WriteConsoleText("Bake material ui/raw/" + names[index] + "...");
        Result result;
        {
            std::unique_lock<std::mutex> held(pipeline.lock);
            pipeline.changed.wait(held, [&] { return pipeline.results[index].done; });
            result = std::move(pipeline.results[index]);
            pipeline.heldBytes -= result.image.size;
        }
        if (result.failure) {
            std::rethrow_exception(result.failure);
        }
        WriteBakedImage("ui/" + names[index], result.image);
        result.image.bytes.reset();
        {
            std::lock_guard<std::mutex> held(pipeline.lock);
            pipeline.nextToWrite = index + 1;
        }
        pipeline.changed.notify_all();
        WriteConsoleText("ok!\n");
    }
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
    const unsigned cores = CodecThreads();
    if (cores == 1) {
        return 1;  // the codec is not shown to be safe on several threads
    }
    return asked == 0 ? cores : static_cast<unsigned>(asked);
}
