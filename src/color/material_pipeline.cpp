#include "color/material_pipeline.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <utility>
#include <variant>

#include "color/bake_material.h"
#include "color/run_limits.h"
#include "color/tint.h"
#include "failure.h"
#include "platform/console.h"
#include "platform/file_system.h"
#include "platform/image_codec.h"
#include "platform/worker_thread.h"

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

// Memory booked against the budget: the bytes are added to a counter of the
// pipeline when the booking is made and taken off again when it dies, so no
// site adds or subtracts by hand. A booking lives only inside a job (below),
// and jobs change only under the pipeline's lock, so the counters do too; it
// can be moved from one stage of its job to the next but not copied.
class MemoryBooking {
public:
    MemoryBooking() = default;
    MemoryBooking(const std::unique_lock<std::mutex>& held, uint64_t& counter, uint64_t bytes)
        : counter_(&counter), bytes_(bytes) {
        (void)held;  // made under the pipeline's lock
        counter += bytes;
    }
    MemoryBooking(MemoryBooking&& other) noexcept
        : counter_(std::exchange(other.counter_, nullptr)), bytes_(std::exchange(other.bytes_, 0)) {}
    MemoryBooking& operator=(MemoryBooking&& other) noexcept {
        MemoryBooking taken(std::move(other));
        std::swap(counter_, taken.counter_);
        std::swap(bytes_, taken.bytes_);
        return *this;
    }
    MemoryBooking(const MemoryBooking&) = delete;
    MemoryBooking& operator=(const MemoryBooking&) = delete;
    ~MemoryBooking() {
        if (counter_ != nullptr) {
            *counter_ -= bytes_;
        }
    }

private:
    uint64_t* counter_ = nullptr;
    uint64_t bytes_ = 0;
};

// One material's job. Its stage is the alternative it holds, and each stage
// holds what it needs and no more (the diagram is in material_pipeline.h).
// Workers wait for a Queued or Decoded job they may take, the writer for its
// next job to be Baked or Failed.
struct Queued {};
struct Opening {};  // a baker reads the file and waits for room to bake it
struct InHand {
    MemoryBooking booking;  // its file, its pixels and its filtered rows at their peak
};
struct Decoded {
    ImageSurface surface;
    MemoryBooking booking;
};
struct Baked {
    BakedFile file;
    MemoryBooking booking;  // the encoded file, held until it is written
};
struct Writing {
    MemoryBooking booking;
};
struct Failed {
    std::exception_ptr failure;
};
struct Written {};
using Job = std::variant<Queued, Opening, InHand, Decoded, Baked, Writing, Failed, Written>;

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
    size_t decodedJobs = 0;    // jobs Decoded
    uint64_t heldBytes = 0;    // booked by Baked and Writing jobs: encoded files not yet written
    uint64_t bakingBytes = 0;  // booked by InHand and Decoded jobs
    std::mutex lock{};
    std::condition_variable changed{};
    std::vector<Job> jobs{};
    size_t nextToBake = 0;   // the first Queued job
    size_t nextToWrite = 0;  // the job the writer takes next
    // A baker has read the next material and waits for room to bake it;
    // the others take nothing meanwhile, so materials start in order and at
    // most one file is held outside the budget.
    bool opening = false;
    bool stopping = false;
    // What sampling the larger desk takes, booked until the colours are
    // known: materials decoded meanwhile fit beside it.
    MemoryBooking desks{};
};

using Held = std::unique_lock<std::mutex>;

// Whether a baker may take the next material now: before the colours are
// known, only while fewer than earlyBakers decode.
bool MaterialToTake(const Pipeline& pipeline) {
    return !pipeline.opening && pipeline.nextToBake < pipeline.names.size() &&
           pipeline.heldBytes <= kMostBytesAhead &&
           (pipeline.coloursKnown || pipeline.decodingEarly < pipeline.earlyBakers);
}

// Whether a material decoded early waits for a baker to finish it.
bool DecodedToFinish(const Pipeline& pipeline) {
    return pipeline.coloursKnown && pipeline.decodedJobs > 0;
}

// Marks the next material taken; `early` when the colours are not known.
size_t TakeNextMaterial(Pipeline& pipeline, bool& early) {
    pipeline.opening = true;
    early = !pipeline.coloursKnown;
    pipeline.decodingEarly += early ? 1 : 0;
    pipeline.jobs[pipeline.nextToBake] = Opening{};
    return pipeline.nextToBake++;
}

// Takes the next material, or returns false when the run stops.
bool TakeMaterial(Pipeline& pipeline, size_t& index, bool& early) {
    Held held(pipeline.lock);
    pipeline.changed.wait(held, [&] { return pipeline.stopping || MaterialToTake(pipeline); });
    if (pipeline.stopping) {
        return false;
    }
    index = TakeNextMaterial(pipeline, early);
    return true;
}

// Waits until the material fits in what the budget has left, then books
// it; false when the run stops. Once the colours are known, the material the
// writer waits for always goes ahead: by then nothing else is baked or held,
// so it bakes alone as in a run of one baker, and a run of several never runs
// short where a run of one does not. Before, while a desk is sampled, every
// material waits for room beside the desk's booking, as a run of one baker
// decodes nothing then.
bool BookMemory(Pipeline& pipeline, size_t index, uint64_t bytes) {
    {
        Held held(pipeline.lock);
        pipeline.changed.wait(held, [&] {
            return pipeline.stopping || (pipeline.coloursKnown && index == pipeline.nextToWrite) ||
                   pipeline.bakingBytes + pipeline.heldBytes + bytes <= pipeline.budget;
        });
        pipeline.opening = false;
        if (pipeline.stopping) {
            return false;
        }
        pipeline.jobs[index] = InHand{MemoryBooking(held, pipeline.bakingBytes, bytes)};
    }
    pipeline.changed.notify_all();
    return true;
}

// Ends a job in hand, or one being opened: its file baked, or its failure.
// Its booking goes with its stage.
void CompleteMaterial(Pipeline& pipeline, size_t index, BakedFile&& file, std::exception_ptr failure) {
    {
        Held held(pipeline.lock);
        if (failure) {
            pipeline.jobs[index] = Failed{std::move(failure)};
        } else {
            const uint64_t bytes = file.image.size;
            pipeline.jobs[index] = Baked{std::move(file), MemoryBooking(held, pipeline.heldBytes, bytes)};
        }
    }
    pipeline.changed.notify_all();
}

// Re-colours and encodes a decoded material into its file.
void FinishMaterial(Pipeline& pipeline, size_t index, ImageSurface&& surface) {
    BakedFile file;
    std::exception_ptr failure;
    try {
        file.image = FinishBake(std::move(surface), pipeline.names[index], pipeline.tint);
    } catch (...) {
        failure = std::current_exception();
    }
    CompleteMaterial(pipeline, index, std::move(file), failure);
}

// Bakes the material taken, or only decodes it while the colours are not
// known (`early`); false when the run stops.
bool BakeTakenMaterial(Pipeline& pipeline, size_t index, bool early) {
    const std::string& name = pipeline.names[index];
    std::exception_ptr failure;
    OpenedImage image;
    try {
        image = OpenBakeSource(name);
    } catch (...) {
        failure = std::current_exception();
    }
    const uint64_t bytes = failure ? 0 : BakingBytes(image);
    if (!BookMemory(pipeline, index, bytes)) {
        return false;
    }
    ImageSurface surface;
    if (!failure) {
        try {
            surface = DecodeBakeSource(image, name);
        } catch (...) {
            failure = std::current_exception();
        }
    }
    image = OpenedImage{};  // the file is not needed once decoded
    bool waitsForColours = false;
    {
        Held held(pipeline.lock);
        pipeline.decodingEarly -= early ? 1 : 0;
        waitsForColours = !failure && !pipeline.coloursKnown;
        if (waitsForColours) {
            InHand& hand = std::get<InHand>(pipeline.jobs[index]);
            pipeline.jobs[index] = Decoded{std::move(surface), std::move(hand.booking)};
            ++pipeline.decodedJobs;
        }
    }
    if (waitsForColours) {
        pipeline.changed.notify_all();
    } else if (failure) {
        CompleteMaterial(pipeline, index, BakedFile{}, failure);
    } else {
        FinishMaterial(pipeline, index, std::move(surface));
    }
    return true;
}

// Takes the next material and bakes it: what the writer does itself when it
// has no workers (the colours are known by then).
void BakeNextMaterial(Pipeline& pipeline) {
    size_t index = 0;
    bool early = false;
    if (TakeMaterial(pipeline, index, early)) {
        BakeTakenMaterial(pipeline, index, early);
    }
}

// Takes the earliest Decoded job back in hand, with its pixels: the writer
// waits for it first.
size_t TakeDecoded(Pipeline& pipeline, ImageSurface& surface) {
    size_t index = pipeline.nextToWrite;
    while (!std::holds_alternative<Decoded>(pipeline.jobs[index])) {
        ++index;
    }
    Decoded& decoded = std::get<Decoded>(pipeline.jobs[index]);
    surface = std::move(decoded.surface);
    pipeline.jobs[index] = InHand{std::move(decoded.booking)};
    --pipeline.decodedJobs;
    return index;
}

// What each worker does until the run stops: finish a material decoded
// before the colours were known (the earliest first: the writer waits for
// it), or bake the next material.
void RunWorker(void* context) {
    Pipeline& pipeline = *static_cast<Pipeline*>(context);
    for (;;) {
        bool finish = false;
        size_t index = 0;
        bool early = false;
        ImageSurface surface;
        {
            Held held(pipeline.lock);
            pipeline.changed.wait(held, [&] {
                return pipeline.stopping || DecodedToFinish(pipeline) || MaterialToTake(pipeline);
            });
            if (pipeline.stopping) {
                return;
            }
            finish = DecodedToFinish(pipeline);
            index = finish ? TakeDecoded(pipeline, surface) : TakeNextMaterial(pipeline, early);
        }
        if (finish) {
            FinishMaterial(pipeline, index, std::move(surface));
        } else if (!BakeTakenMaterial(pipeline, index, early)) {
            return;
        }
    }
}

// Stops the workers and waits for them however the writer leaves: a failure
// raised on this thread drops whatever was done ahead.
struct Workers {
    Pipeline& pipeline;
    std::vector<WorkerThread> threads;
    void Stop() {
        {
            std::lock_guard<std::mutex> held(pipeline.lock);
            pipeline.stopping = true;
        }
        pipeline.changed.notify_all();
        threads.clear();  // each joined as it goes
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

std::string MaterialLine(const Pipeline& pipeline, size_t index) {
    return "Bake material " + MaterialSource(pipeline.names[index]) + "...";
}

void PrintMaterialLine(const Pipeline& pipeline, size_t index) {
    WriteConsoleText(MaterialLine(pipeline, index));
}

// Makes the group's files durable with one flush, then puts each in place;
// their lines, each with "ok!", go out together once they are. A flush that
// fails fails the group's first material; a file that cannot be put in
// place fails its own, after the lines of those before it, and the files
// after it are dropped.
void PutGroupInPlace(Pipeline& pipeline, Group& group) {
    if (group.files.empty()) {
        return;
    }
    std::vector<StagedFile*> staged;
    for (BakedFile& file : group.files) {
        staged.push_back(&file.staged);
    }
    FileFailure failure;
    if (!MakeStagedFilesDurable(staged.data(), staged.size(), failure)) {
        PrintMaterialLine(pipeline, group.indices.front());
        RaiseFailure(kFailed, MaterialDestination(pipeline.names[group.indices.front()]), FileFailureText(failure));
    }
    std::string lines;
    for (size_t i = 0; i < group.files.size(); ++i) {
        const size_t index = group.indices[i];
        if (!PutBakedFileInPlace(pipeline.names[index], group.files[i], failure)) {
            WriteConsoleText(lines + MaterialLine(pipeline, index));
            RaiseFailure(kFailed, MaterialDestination(pipeline.names[index]), FileFailureText(failure));
        }
        lines += MaterialLine(pipeline, index) + "ok!\n";
    }
    WriteConsoleText(lines);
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
    BakedFile file;
    std::exception_ptr failure;
    {
        Held held(pipeline.lock);
        const auto ready = [&] {
            return std::holds_alternative<Baked>(pipeline.jobs[index]) ||
                   std::holds_alternative<Failed>(pipeline.jobs[index]);
        };
        if (!group.files.empty() && !pipeline.changed.wait_until(held, group.opened + kMostGroupAge, ready)) {
            // The group is old enough: its files go in place meanwhile.
            held.unlock();
            PutGroupInPlace(pipeline, group);
            held.lock();
        }
        pipeline.changed.wait(held, ready);
        if (Failed* failed = std::get_if<Failed>(&pipeline.jobs[index])) {
            failure = failed->failure;
        } else {
            Baked& baked = std::get<Baked>(pipeline.jobs[index]);
            file = std::move(baked.file);
            pipeline.jobs[index] = Writing{std::move(baked.booking)};
        }
    }
    if (failure) {
        PutGroupInPlace(pipeline, group);
        PrintMaterialLine(pipeline, index);
        std::rethrow_exception(failure);
    }
    const bool staged = group.files.size() < group.mostOpen && StageBakedFile(name, file);
    if (!staged) {
        PutGroupInPlace(pipeline, group);
        PrintMaterialLine(pipeline, index);
        WriteBakedFile(name, file);
        file.image.bytes.reset();
    }
    {
        Held held(pipeline.lock);
        pipeline.jobs[index] = Written{};  // its file's bytes are off the budget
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
    group.bytes += file.stagedBytes;
    group.files.push_back(std::move(file));
    if (GroupIsFull(group)) {
        PutGroupInPlace(pipeline, group);
    }
}

}  // namespace

struct MaterialBakery::State {
    std::vector<std::string> names;
    size_t threads;
    Pipeline pipeline{names, MemoryBudget(threads)};
    Workers running{pipeline, {}};  // stopped and joined first
};

namespace {

// One baker is the run's thread; a worker with no material of its own would
// only wait.
size_t WorkerThreads(size_t materials, unsigned workers) {
    return workers > 1 && materials > 1 ? std::min<size_t>(workers, materials) : 0;
}

}  // namespace

MaterialBakery::MaterialBakery(std::vector<std::string> names, unsigned workers, uint64_t deskBytes) {
    const size_t threads = WorkerThreads(names.size(), workers);
    state.reset(new State{std::move(names), threads});
    Pipeline& pipeline = state->pipeline;
    pipeline.jobs.resize(state->names.size());
    {
        Held held(pipeline.lock);
        pipeline.desks = MemoryBooking(held, pipeline.bakingBytes, deskBytes);
    }
    state->running.threads.reserve(state->threads);
    for (size_t i = 0; i < state->threads; ++i) {
        WorkerThread thread;
        if (!StartWorkerThread(thread, RunWorker, &pipeline)) {
            break;  // as many workers as the system gives, or none
        }
        state->running.threads.push_back(std::move(thread));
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
        pipeline.desks = MemoryBooking();  // both desks are sampled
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

