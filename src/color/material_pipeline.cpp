#include "color/material_pipeline.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>

#include "color/bake_material.h"
#include "color/run_limits.h"
#include "color/tint.h"
#include "failure.h"
#include "platform/console.h"
#include "platform/file_system.h"
#include "platform/image_codec.h"

namespace {

// How far workers may run ahead of the writer: as long as the encoded files
// held for the writer stay within a small budget (a worker that starts under
// it adds at most one more file). No count of materials bounds it: behind
// one large material, the other workers bake on through the small ones
// after it, however many.
constexpr size_t kMostBytesAhead = 8 * 1024 * 1024;

// What baking an image holds at its peak: the file read whole while it
// decodes, then its pixels beside the filtered rows the encoder makes of them
// (about as many bytes), then the filtered rows beside the compressed file.
// Far from overflowing: a file is under 2 GiB and a surface under 1 GiB.
uint64_t BakingBytes(const OpenedImage& image) {
    return uint64_t{image.file.size} + 2 * DecodedImageBytes(image);
}

// One material's result, filled by the baker and taken by the writer.
struct Result {
    bool done = false;
    BakedFile file;
    std::exception_ptr failure;
};

// A material decoded before the run's colours were known, waiting for them.
struct Decoded {
    size_t index = 0;
    ImageSurface surface;
    uint64_t bytes = 0;  // as booked
};

struct Pipeline {
    const std::vector<std::string>& names;
    uint64_t budget;  // the memory that materials being baked and files held may take
    // The run's colours, read by every baker once known (null for the stock
    // desk). Until then bakers only decode, and no more of them at once than
    // earlyBakers: the desks are being sampled on the other cores.
    const TintTable* tint = nullptr;
    bool coloursKnown = false;
    size_t earlyBakers = 0;
    size_t decodingEarly = 0;
    std::vector<Decoded> decoded{};
    uint64_t heldBytes = 0;    // encoded files done and not yet written, in memory
    uint64_t bakingBytes = 0;  // what the materials being baked (decoded ones too) hold at their peak
    std::mutex lock{};
    std::condition_variable changed{};
    std::vector<Result> results{};
    size_t nextToBake = 0;
    size_t nextToWrite = 0;
    // A baker has read the next material and waits for room to bake it;
    // the others take nothing meanwhile, so materials start in order and at
    // most one file is held outside the budget.
    bool opening = false;
    bool stopping = false;
};

// Whether a baker may take the next material now: before the colours are
// known, only while fewer than earlyBakers decode.
bool MaterialToTake(const Pipeline& pipeline) {
    return !pipeline.opening && pipeline.nextToBake < pipeline.names.size() &&
           pipeline.heldBytes <= kMostBytesAhead &&
           (pipeline.coloursKnown || pipeline.decodingEarly < pipeline.earlyBakers);
}

// Whether a material decoded early waits for a baker to finish it.
bool DecodedToFinish(const Pipeline& pipeline) {
    return pipeline.coloursKnown && !pipeline.decoded.empty();
}

// Marks the next material taken; `early` when the colours are not known.
size_t TakeNextMaterial(Pipeline& pipeline, bool& early) {
    pipeline.opening = true;
    early = !pipeline.coloursKnown;
    pipeline.decodingEarly += early ? 1 : 0;
    return pipeline.nextToBake++;
}

// Takes the next material, or returns false when the run stops.
bool TakeMaterial(Pipeline& pipeline, size_t& index, bool& early) {
    std::unique_lock<std::mutex> held(pipeline.lock);
    pipeline.changed.wait(held, [&] { return pipeline.stopping || MaterialToTake(pipeline); });
    if (pipeline.stopping) {
        return false;
    }
    index = TakeNextMaterial(pipeline, early);
    return true;
}

// Waits until the material fits in what the budget has left, then books
// it; false when the run stops. The material the writer waits for always
// goes ahead: by then nothing else is baked or held, so it bakes alone as in
// a run of one baker, and a run of several never runs short where a run of
// one does not.
bool BookMemory(Pipeline& pipeline, size_t index, uint64_t bytes) {
    {
        std::unique_lock<std::mutex> held(pipeline.lock);
        pipeline.changed.wait(held, [&] {
            return pipeline.stopping || index == pipeline.nextToWrite ||
                   pipeline.bakingBytes + pipeline.heldBytes + bytes <= pipeline.budget;
        });
        pipeline.opening = false;
        if (pipeline.stopping) {
            return false;
        }
        pipeline.bakingBytes += bytes;
    }
    pipeline.changed.notify_all();
    return true;
}

// Hands a material's result to the writer.
void CompleteMaterial(Pipeline& pipeline, size_t index, Result&& result, uint64_t bytes) {
    result.done = true;
    {
        std::lock_guard<std::mutex> held(pipeline.lock);
        pipeline.bakingBytes -= bytes;
        pipeline.heldBytes += result.file.image.size;
        pipeline.results[index] = std::move(result);
    }
    pipeline.changed.notify_all();
}

// Re-colours and encodes a decoded material into its result.
void FinishMaterial(Pipeline& pipeline, Decoded&& decoded) {
    Result result;
    try {
        result.file.image = FinishBake(std::move(decoded.surface), pipeline.names[decoded.index], pipeline.tint);
    } catch (...) {
        result.failure = std::current_exception();
    }
    CompleteMaterial(pipeline, decoded.index, std::move(result), decoded.bytes);
}

// Bakes the material taken into its result, or only decodes it while the
// colours are not known (`early`); false when the run stops.
bool BakeTakenMaterial(Pipeline& pipeline, size_t index, bool early) {
    const std::string& name = pipeline.names[index];
    Result result;
    OpenedImage image;
    try {
        image = OpenBakeSource(name);
    } catch (...) {
        result.failure = std::current_exception();
    }
    const uint64_t bytes = result.failure ? 0 : BakingBytes(image);
    if (!BookMemory(pipeline, index, bytes)) {
        return false;
    }
    Decoded decoded{index, ImageSurface{}, bytes};
    if (!result.failure) {
        try {
            decoded.surface = DecodeBakeSource(image, name);
        } catch (...) {
            result.failure = std::current_exception();
        }
    }
    image = OpenedImage{};  // the file is not needed once decoded
    bool waitsForColours = false;
    {
        std::lock_guard<std::mutex> held(pipeline.lock);
        pipeline.decodingEarly -= early ? 1 : 0;
        waitsForColours = !result.failure && !pipeline.coloursKnown;
        if (waitsForColours) {
            // Memory that cannot be had here is the material's failure, raised
            // on the run's thread like any other, not the end of the process.
            try {
                pipeline.decoded.push_back(std::move(decoded));
            } catch (...) {
                result.failure = std::current_exception();
                waitsForColours = false;
            }
        }
    }
    if (waitsForColours) {
        pipeline.changed.notify_all();
    } else if (result.failure) {
        CompleteMaterial(pipeline, index, std::move(result), bytes);
    } else {
        FinishMaterial(pipeline, std::move(decoded));
    }
    return true;
}

// Takes the next material and bakes it into its result: what the writer
// does itself when it has no workers (the colours are known by then).
void BakeNextMaterial(Pipeline& pipeline) {
    size_t index = 0;
    bool early = false;
    if (TakeMaterial(pipeline, index, early)) {
        BakeTakenMaterial(pipeline, index, early);
    }
}

// What each worker does until the run stops: finish a material decoded
// before the colours were known (the earliest first: the writer waits for
// it), or bake the next material.
void RunWorker(Pipeline& pipeline) {
    for (;;) {
        bool finish = false;
        size_t index = 0;
        bool early = false;
        Decoded decoded;
        {
            std::unique_lock<std::mutex> held(pipeline.lock);
            pipeline.changed.wait(held, [&] {
                return pipeline.stopping || DecodedToFinish(pipeline) || MaterialToTake(pipeline);
            });
            if (pipeline.stopping) {
                return;
            }
            finish = DecodedToFinish(pipeline);
            if (finish) {
                decoded = std::move(pipeline.decoded.front());
                pipeline.decoded.erase(pipeline.decoded.begin());
            } else {
                index = TakeNextMaterial(pipeline, early);
            }
        }
        if (finish) {
            FinishMaterial(pipeline, std::move(decoded));
        } else if (!BakeTakenMaterial(pipeline, index, early)) {
            return;
        }
    }
}

// Stops the workers and waits for them however the writer leaves: a failure
// raised on this thread drops whatever was done ahead.
struct Workers {
    Pipeline& pipeline;
    std::vector<std::thread> threads;
    void Stop() {
        {
            std::lock_guard<std::mutex> held(pipeline.lock);
            pipeline.stopping = true;
        }
        pipeline.changed.notify_all();
        for (std::thread& thread : threads) {
            thread.join();
        }
        threads.clear();
    }
    ~Workers() { Stop(); }
};

// The baked files written ahead (staged) and not yet in place, in the order
// of the search: one device flush makes the whole group durable, then each
// is named in turn and gets its line. A group is put in place once its
// first file is kMostGroupAge old (the writer waits for the next material
// no longer than that), so lines come at least ten times a second, or once
// it holds kMostGroupBytes or as many files as may be open. A run of a
// hundred small images flushes a few times where it used to flush a hundred.
constexpr uint64_t kMostGroupBytes = 32 * 1024 * 1024;
constexpr std::chrono::milliseconds kMostGroupAge{100};

struct Group {
    explicit Group(size_t mostOpen) : mostOpen(mostOpen) {}
    const size_t mostOpen;  // files open at once; 0: none is staged
    std::vector<size_t> indices{};
    std::vector<BakedFile> files{};  // each staged
    uint64_t bytes = 0;
    std::chrono::steady_clock::time_point opened{};
};

bool GroupIsFull(const Group& group) {
    return group.files.size() >= group.mostOpen || group.bytes >= kMostGroupBytes ||
           std::chrono::steady_clock::now() - group.opened >= kMostGroupAge;
}

void PrintMaterialLine(const Pipeline& pipeline, size_t index) {
    WriteConsoleText("Bake material " + MaterialSource(pipeline.names[index]) + "...");
}

// Makes the group's files durable with one flush, then puts each in place
// with its line and "ok!". A flush that fails fails the group's first
// material; a file that cannot be put in place fails its own, and the files
// after it are dropped.
void PutGroupInPlace(Pipeline& pipeline, Group& group) {
    if (group.files.empty()) {
        return;
    }
    std::vector<StagedFile*> staged;
    for (BakedFile& file : group.files) {
        staged.push_back(&file.staged);
    }
    std::string reason;
    if (!MakeStagedFilesDurable(staged.data(), staged.size(), reason)) {
        PrintMaterialLine(pipeline, group.indices.front());
        RaiseFailure(kFailed, MaterialDestination(pipeline.names[group.indices.front()]), reason);
    }
    for (size_t i = 0; i < group.files.size(); ++i) {
        PrintMaterialLine(pipeline, group.indices[i]);
        WriteBakedFile(pipeline.names[group.indices[i]], group.files[i]);
        WriteConsoleText("ok!\n");
    }
    group.indices.clear();
    group.files.clear();
    group.bytes = 0;
}

// One material's file: its result (baked here when no worker bakes) staged
// into the group, which goes in place when full, or, where staging cannot be
// had or fails (a full disk), the group put in place first (which frees the
// files it replaces) and this file written alone and flushed as ever, with
// its line. A failure is raised here, after the files of the materials
// before it are in place and their lines printed: the transcript is the
// serial one, its lines in bursts.
void WriteMaterial(Pipeline& pipeline, bool bakeHere, size_t index, Group& group) {
    const std::string& name = pipeline.names[index];
    if (bakeHere) {
        BakeNextMaterial(pipeline);
    }
    Result result;
    {
        std::unique_lock<std::mutex> held(pipeline.lock);
        const auto ready = [&] { return pipeline.results[index].done; };
        if (!group.files.empty() && !pipeline.changed.wait_until(held, group.opened + kMostGroupAge, ready)) {
            // The group is old enough: its files go in place meanwhile.
            held.unlock();
            PutGroupInPlace(pipeline, group);
            held.lock();
        }
        pipeline.changed.wait(held, ready);
        result = std::move(pipeline.results[index]);
    }
    if (result.failure) {
        PutGroupInPlace(pipeline, group);
        PrintMaterialLine(pipeline, index);
        std::rethrow_exception(result.failure);
    }
    const uint64_t held = result.file.image.size;
    const bool staged = group.files.size() < group.mostOpen && StageBakedFile(name, result.file);
    if (!staged) {
        PutGroupInPlace(pipeline, group);
        PrintMaterialLine(pipeline, index);
        WriteBakedFile(name, result.file);
        result.file.image.bytes.reset();
    }
    {
        std::lock_guard<std::mutex> lock(pipeline.lock);
        pipeline.heldBytes -= held;
        pipeline.nextToWrite = index + 1;
    }
    pipeline.changed.notify_all();
    if (!staged) {
        WriteConsoleText("ok!\n");
        return;
    }
    if (group.files.empty()) {
        group.opened = std::chrono::steady_clock::now();
    }
    group.indices.push_back(index);
    group.bytes += result.file.stagedBytes;
    group.files.push_back(std::move(result.file));
    if (GroupIsFull(group)) {
        PutGroupInPlace(pipeline, group);
    }
}

}  // namespace

struct MaterialBakery::State {
    std::vector<std::string> names;
    size_t threads;
    Pipeline pipeline{names, MemoryBudget()};
    Workers running{pipeline, {}};  // stopped and joined first
};

namespace {

// One baker is the run's thread; a worker with no material of its own would
// only wait.
size_t WorkerThreads(size_t materials, unsigned workers) {
    return workers > 1 && materials > 1 ? std::min<size_t>(workers, materials) : 0;
}

}  // namespace

MaterialBakery::MaterialBakery(std::vector<std::string> names, unsigned workers) {
    const size_t threads = WorkerThreads(names.size(), workers);
    state.reset(new State{std::move(names), threads});
    Pipeline& pipeline = state->pipeline;
    pipeline.results.resize(state->names.size());
    for (size_t i = 0; i < state->threads; ++i) {
        try {
            state->running.threads.emplace_back(RunWorker, std::ref(pipeline));
        } catch (const std::system_error&) {
            break;  // as many workers as the system gives, or none
        }
    }
    if (state->running.threads.size() > 1) {
        {
            std::lock_guard<std::mutex> held(pipeline.lock);
            pipeline.earlyBakers = state->running.threads.size() - 1;
        }
        pipeline.changed.notify_all();
    }
}

MaterialBakery::~MaterialBakery() = default;

void MaterialBakery::Bake(const TintTable* tint) {
    Pipeline& pipeline = state->pipeline;
    {
        std::lock_guard<std::mutex> held(pipeline.lock);
        pipeline.tint = tint;
        pipeline.coloursKnown = true;
    }
    pipeline.changed.notify_all();
    const bool bakeHere = state->running.threads.empty();
    Group group(MostStagedFiles(state->running.threads.size()));
    for (size_t index = 0; index < state->names.size(); ++index) {
        WriteMaterial(pipeline, bakeHere, index, group);
    }
    PutGroupInPlace(pipeline, group);
    state->running.Stop();  // nothing is left to bake
}

