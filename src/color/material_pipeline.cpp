#include "color/material_pipeline.h"

#include <algorithm>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>

#include "color/bake_material.h"
#include "color/run_limits.h"
#include "color/tint.h"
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
    bool staging = false;       // a worker is writing its file ahead: the writer waits
    bool stagingTried = false;  // staged, or staging failed and the writer writes it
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
    uint64_t budget;    // the memory that materials being baked and files held may take
    size_t mostStaged;  // staged files open at once; 0 once staging failed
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
    size_t stagedFiles = 0;    // staged files not yet committed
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

// The baked file a worker with no material to take stages next, while a
// staged file is to be had: the first held in memory past the one the
// writer takes next, which is left to the writer (it would only wait for the
// flush); names.size() when there is none.
size_t FileToStage(const Pipeline& pipeline) {
    if (pipeline.stagedFiles >= pipeline.mostStaged) {
        return pipeline.names.size();
    }
    for (size_t index = pipeline.nextToWrite + 1; index < pipeline.nextToBake; ++index) {
        const Result& result = pipeline.results[index];
        if (result.done && !result.stagingTried && result.file.image.bytes) {
            return index;
        }
    }
    return pipeline.names.size();
}

// Writes and flushes a baked file ahead, so that the flushes of several files
// overlap and the writer only names it, and frees its bytes. Staging that
// fails leaves the bytes to the writer, which writes them as ever, and ends
// staging for the run: what failed once (no unnamed files here, a full disk)
// would fail again.
void StageHeldFile(Pipeline& pipeline, size_t index) {
    Result& result = pipeline.results[index];  // the writer waits while it is staged
    const uint64_t bytes = result.file.image.size;
    const bool staged = StageBakedFile(pipeline.names[index], result.file);
    {
        std::lock_guard<std::mutex> held(pipeline.lock);
        result.staging = false;
        if (staged) {
            pipeline.heldBytes -= bytes;
        } else {
            --pipeline.stagedFiles;
            pipeline.mostStaged = 0;
        }
    }
    pipeline.changed.notify_all();
}

// What each worker does until the run stops: finish a material decoded
// before the colours were known, bake the next material or, when it may
// take none (all are taken, the held files are at their bound, or another
// worker waits for memory to bake the next), stage a baked file. Baking
// comes first: a worker waiting for a flush bakes nothing, and staging each
// file right after its bake cost runs of heavier art up to a tenth of their
// time; in the time a worker would wait it costs nothing.
void RunWorker(Pipeline& pipeline) {
    enum class Work { kFinish, kBake, kStage };
    for (;;) {
        Work work = Work::kStage;
        size_t index = 0;
        bool early = false;
        Decoded decoded;
        {
            std::unique_lock<std::mutex> held(pipeline.lock);
            pipeline.changed.wait(held, [&] {
                work = DecodedToFinish(pipeline) ? Work::kFinish
                       : MaterialToTake(pipeline) ? Work::kBake
                                                  : Work::kStage;
                index = work == Work::kStage ? FileToStage(pipeline) : 0;
                return pipeline.stopping || work != Work::kStage || index < pipeline.names.size();
            });
            if (pipeline.stopping) {
                return;
            }
            if (work == Work::kFinish) {
                // The earliest first: the writer waits for it.
                decoded = std::move(pipeline.decoded.front());
                pipeline.decoded.erase(pipeline.decoded.begin());
            } else if (work == Work::kBake) {
                index = TakeNextMaterial(pipeline, early);
            } else {
                pipeline.results[index].staging = true;
                pipeline.results[index].stagingTried = true;
                ++pipeline.stagedFiles;
            }
        }
        if (work == Work::kFinish) {
            FinishMaterial(pipeline, std::move(decoded));
        } else if (work == Work::kStage) {
            StageHeldFile(pipeline, index);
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

// One material's line and file: "Bake material ui/raw/<name>...", its
// result (baked here when no worker bakes), its file written or its staged
// file committed, "ok!". A failure is raised here, after the files of the
// materials before it.
void BakeMaterial(Pipeline& pipeline, bool bakeHere, size_t index) {
    const std::string& name = pipeline.names[index];
    WriteConsoleText("Bake material " + MaterialSource(name) + "...");
    if (bakeHere) {
        BakeNextMaterial(pipeline);
    }
    Result result;
    {
        std::unique_lock<std::mutex> held(pipeline.lock);
        pipeline.changed.wait(held, [&] { return pipeline.results[index].done && !pipeline.results[index].staging; });
        result = std::move(pipeline.results[index]);
    }
    if (result.failure) {
        std::rethrow_exception(result.failure);
    }
    const bool staged = IsStaged(result.file);
    WriteBakedFile(name, result.file);
    result.file.image.bytes.reset();
    {
        std::lock_guard<std::mutex> held(pipeline.lock);
        pipeline.heldBytes -= result.file.image.size;  // held until written
        pipeline.stagedFiles -= staged ? 1 : 0;
        pipeline.nextToWrite = index + 1;
    }
    pipeline.changed.notify_all();
    WriteConsoleText("ok!\n");
}

}  // namespace

struct MaterialBakery::State {
    std::vector<std::string> names;
    size_t threads;
    Pipeline pipeline{names, MemoryBudget(), MostStagedFiles(threads)};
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
    for (size_t index = 0; index < state->names.size(); ++index) {
        BakeMaterial(pipeline, bakeHere, index);
    }
    state->running.Stop();  // nothing is left to bake
}

