#include "color/material_pipeline.h"

#include <algorithm>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <new>
#include <optional>
#include <utility>
#include <variant>
#include <vector>

#include "color/bake_material.h"
#include "color/group_writer.h"
#include "color/run_limits.h"
#include "color/tint.h"
#include "platform/file_system.h"
#include "platform/image_codec.h"
#include "platform/vocabulary/heap_block.h"
#include "platform/worker_thread.h"

namespace {

// How far workers may run ahead of the writer: as long as the encoded files
// held for the writer stay within a small budget (a worker that starts under
// it adds at most one more file). No count of materials bounds it: behind
// one large material, the other workers bake on through the small ones
// after it, however many.
constexpr size_t kMostBytesAhead = 8 * 1024 * 1024;

// How many sources past the one a baker starts are asked of the disk ahead
// of their turn, once a source has come from the disk and not from the
// system's cache: a folder not read since the machine started (a player's
// first run after a change of desk) is then read with many requests in
// flight while the cores bake, instead of one file at a time between bakes.
// A folder in the cache costs no call more.
constexpr size_t kSourcesReadAhead = 32;

// What baking an image holds at its peak: the file read whole while it
// decodes, then its pixels beside the filtered rows the encoder makes of them
// (about as many bytes), then the filtered rows beside the compressed file.
// Far from overflowing: a file is under 2 GiB and a surface under 1 GiB.
uint64_t BakingBytes(const OpenedImage& image) {
    return uint64_t{image.file.size} + 2 * DecodedImageBytes(image);
}

// A share of one of the pipeline's limits: memory booked against the budget,
// or a file staged ahead of the writer. The amount is added to a counter of
// the pipeline when the booking is made and taken off again when it dies,
// so no site adds or subtracts by hand. A booking lives only inside a job
// (below), or with a worker while it stages a job's file, and both change
// only under the pipeline's lock, so the counters do too; it can be moved
// from one stage of its job to the next but not copied.
class Booking {
public:
    Booking() = default;
    Booking(const std::unique_lock<std::mutex>& held, uint64_t& counter, uint64_t amount)
        : counter_(&counter), amount_(amount) {
        (void)held;  // made under the pipeline's lock
        counter += amount;
    }
    Booking(Booking&& other) noexcept
        : counter_(std::exchange(other.counter_, nullptr)), amount_(std::exchange(other.amount_, 0)) {}
    Booking& operator=(Booking&& other) noexcept {
        Booking taken(std::move(other));
        std::swap(counter_, taken.counter_);
        std::swap(amount_, taken.amount_);
        return *this;
    }
    Booking(const Booking&) = delete;
    Booking& operator=(const Booking&) = delete;
    ~Booking() {
        if (counter_ != nullptr) {
            *counter_ -= amount_;
        }
    }
    bool Booked() const { return counter_ != nullptr; }

private:
    uint64_t* counter_ = nullptr;
    uint64_t amount_ = 0;
};

// One material's job. Its stage is the alternative it holds, and each stage
// holds what it needs and no more (the diagram is in material_pipeline.h).
// Workers wait for a Queued or Decoded job they may take, the writer for its
// next job to be Baked or Failed.
struct Queued {};
struct Opening {};  // a baker reads the file and waits for room to bake it
struct InHand {
    Booking booking;  // its file, its pixels and its filtered rows at their peak
};
struct Decoded {
    ImageSurface surface;
    Booking booking;
};
struct Baked {
    EncodedImage file;
    Booking booking;  // the encoded file, held until it is written
    // The file staged by a worker ahead of the writer, or nothing; its
    // bytes stay in `file` until it is written, so that the writer can give
    // its room on the disk back (DropFilesStagedAhead).
    StagedFile staged;
    Booking slot;  // of the files staged ahead, while it holds one
};
// A worker stages the file of a job Baked before any slot was free.
struct StagingAhead {
    EncodedImage file;
    Booking booking;
};
struct Writing {
    Booking booking;
};
struct Failed {
    std::exception_ptr failure;
};
struct Written {};
using Job = std::variant<Queued, Opening, InHand, Decoded, Baked, StagingAhead, Writing, Failed, Written>;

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
    // Files the workers stage ahead of the writer, while the writer puts
    // its group in place (staging is the system's own work for each file):
    // at most mostStagedAhead at once, booked by the workers staging them
    // and by the Baked jobs that hold them, and none from the moment a file
    // cannot be staged (stagingStopped: a full disk, or no unnamed files),
    // since the writer then writes alone, as a serial run does.
    uint64_t mostStagedAhead = 0;
    uint64_t stagedAhead = 0;
    uint64_t stagingNow = 0;  // booked by the workers staging one
    bool stagingStopped = false;
    size_t stageFrom = 0;  // no job before it has a file a worker could stage ahead
    std::mutex lock{};
    std::condition_variable changed{};
    std::vector<Job> jobs{};
    size_t nextToBake = 0;   // the first Queued job
    // A source came from the disk: from then on each baker that starts a job
    // asks for the sources ahead of it (ReadSourcesAhead), up to readAheadTo.
    bool readingAhead = false;
    size_t readAheadTo = 0;
    size_t nextToWrite = 0;  // the job the writer takes next
    // A baker has read the next material and waits for room to bake it;
    // the others take nothing meanwhile, so materials start in order and at
    // most one file is held outside the budget.
    bool opening = false;
    bool stopping = false;
    // What sampling the desks takes, booked until the colours are known:
    // materials decoded meanwhile fit beside it.
    Booking desks{};
};

using Held = std::unique_lock<std::mutex>;

// The words for what happens to a job: a baker starts a Queued job (it is
// Opening), books its memory (InHand), sets it aside Decoded while the
// colours are not known and resumes it once they are, and ends it Baked or
// Failed; the writer then takes it (Writing) and writes it (Written).

// Whether a baker may start the next Queued job now: before the colours are
// known, only while fewer than earlyBakers decode.
bool QueuedJobMayStart(const Pipeline& pipeline) {
    return !pipeline.opening && pipeline.nextToBake < pipeline.names.size() &&
           pipeline.heldBytes <= kMostBytesAhead &&
           (pipeline.coloursKnown || pipeline.decodingEarly < pipeline.earlyBakers);
}

// Whether a job set aside Decoded may be resumed: the colours are known.
bool DecodedJobMayResume(const Pipeline& pipeline) {
    return pipeline.coloursKnown && pipeline.decodedJobs > 0;
}

// The sources a baker that starts a job asks for ahead, outside the lock:
// the names [first, last), which no other baker asks for.
struct SourcesAhead {
    size_t first = 0;
    size_t last = 0;
};

// Starts the next Queued job: it is Opening. `early` when the colours are
// not known. `ahead` takes the sources up to kSourcesReadAhead past it that
// no baker has asked for yet.
size_t StartQueuedJob(Pipeline& pipeline, bool& early, SourcesAhead& ahead) {
    pipeline.opening = true;
    early = !pipeline.coloursKnown;
    pipeline.decodingEarly += early ? 1 : 0;
    const size_t index = pipeline.nextToBake++;
    pipeline.jobs[index] = Opening{};
    if (!pipeline.readingAhead) {
        return index;
    }
    ahead.first = std::max(pipeline.readAheadTo, index + 1);
    ahead.last = std::max(ahead.first, std::min(pipeline.names.size(), index + 1 + kSourcesReadAhead));
    pipeline.readAheadTo = ahead.last;
    return index;
}

void ReadSourcesAhead(const Pipeline& pipeline, const SourcesAhead& ahead) {
    for (size_t i = ahead.first; i < ahead.last; ++i) {
        ReadBakeSourceAhead(pipeline.names[i]);
    }
}

// Waits until a baker may start the next Queued job and starts it; false
// when the run stops.
bool WaitToStartQueuedJob(Pipeline& pipeline, size_t& index, bool& early) {
    SourcesAhead ahead;
    {
        Held held(pipeline.lock);
        pipeline.changed.wait(held, [&] { return pipeline.stopping || QueuedJobMayStart(pipeline); });
        if (pipeline.stopping) {
            return false;
        }
        index = StartQueuedJob(pipeline, early, ahead);
    }
    ReadSourcesAhead(pipeline, ahead);
    return true;
}

// Waits until the material fits in what the budget has left, then books
// it: the job is InHand; false when the run stops. A source that came from
// the disk (`fromDisk`) starts the reading ahead. Once the colours are
// known, the material the writer waits for always goes ahead: by then
// nothing else is baked or held, so it bakes alone as in a run of one baker,
// and a run of several never runs short where a run of one does not.
// Before, while a desk is sampled, every material waits for room beside the
// desk's booking, as a run of one baker decodes nothing then.
bool BookMemory(Pipeline& pipeline, size_t index, uint64_t bytes, bool fromDisk) {
    {
        Held held(pipeline.lock);
        pipeline.readingAhead = pipeline.readingAhead || fromDisk;
        pipeline.changed.wait(held, [&] {
            return pipeline.stopping || (pipeline.coloursKnown && index == pipeline.nextToWrite) ||
                   pipeline.bakingBytes + pipeline.heldBytes + bytes <= pipeline.budget;
        });
        pipeline.opening = false;
        if (pipeline.stopping) {
            return false;
        }
        pipeline.jobs[index] = InHand{Booking(held, pipeline.bakingBytes, bytes)};
    }
    pipeline.changed.notify_all();
    return true;
}

// Whether a worker may stage the file it baked ahead of the writer.
bool StagingAheadMayStart(const Pipeline& pipeline) {
    return !pipeline.stagingStopped && pipeline.stagedAhead < pipeline.mostStagedAhead;
}

// A worker's staging of one file ahead of the writer: its slot and the
// staging itself booked while it lasts.
struct StagingTurn {
    Booking slot;
    Booking staging;
    StagedFile staged;
    bool done = false;
};

// Books a staging turn where a slot is free; false where none is.
bool BookStagingTurn(Pipeline& pipeline, const Held& held, StagingTurn& turn) {
    if (!StagingAheadMayStart(pipeline)) {
        return false;
    }
    turn.slot = Booking(held, pipeline.stagedAhead, 1);
    turn.staging = Booking(held, pipeline.stagingNow, 1);
    return true;
}

// Stages job `index`'s file, outside the lock.
void StageInTurn(const Pipeline& pipeline, size_t index, const EncodedImage& file, StagingTurn& turn) {
    try {
        turn.done =
            StageFileBytes(MaterialDestination(pipeline.names[index]), file.bytes.get(), file.size, turn.staged);
    } catch (const std::bad_alloc&) {
        turn.staged = StagedFile();  // a head start, never a failure: the writer stages or writes it
    }
}

// Ends a staging turn, under the lock, in the step that makes its job
// Baked, so that the writer, once no worker stages, finds every file staged
// ahead in a Baked job. A file that could not be staged (for want of memory
// too) stops the staging ahead for the rest of the run; one staged while
// the writer stopped it is dropped at once.
Baked BakedJob(Pipeline& pipeline, const Held& held, EncodedImage&& file, Booking&& booking, StagingTurn&& turn) {
    (void)held;
    pipeline.stagingStopped = pipeline.stagingStopped || (turn.staging.Booked() && !turn.done);
    if (pipeline.stagingStopped) {
        turn.staged = StagedFile();  // its room on the disk goes back now
        turn.slot = Booking();
    }
    turn.staging = Booking();
    return Baked{std::move(file), std::move(booking), std::move(turn.staged), std::move(turn.slot)};
}

// Ends a job in hand, or one Opening: Baked with its file, or Failed. Its
// booking goes with its stage. Where a slot is free, the file is staged
// first, ahead of the writer.
void EndJob(Pipeline& pipeline, size_t index, EncodedImage&& file, std::exception_ptr failure) {
    StagingTurn turn;
    bool staging = false;
    if (!failure) {
        Held held(pipeline.lock);
        staging = BookStagingTurn(pipeline, held, turn);
    }
    if (staging) {
        StageInTurn(pipeline, index, file, turn);
    }
    {
        Held held(pipeline.lock);
        if (failure) {
            pipeline.jobs[index] = Failed{std::move(failure)};
        } else {
            Booking booking(held, pipeline.heldBytes, file.size);
            pipeline.jobs[index] = BakedJob(pipeline, held, std::move(file), std::move(booking), std::move(turn));
        }
    }
    pipeline.changed.notify_all();
}

// The earliest job Baked with a file not staged, where a worker may stage
// one ahead now; none (the count of jobs) where there is none. Passes by
// the jobs at stageFrom that are done with staging, and stops at the first
// one not baked yet, whose file may still come unstaged.
size_t FileToStageAhead(Pipeline& pipeline) {
    const size_t none = pipeline.jobs.size();
    if (!StagingAheadMayStart(pipeline)) {
        return none;
    }
    size_t& next = pipeline.stageFrom;
    for (next = std::max(next, pipeline.nextToWrite); next < none; ++next) {
        const Job& job = pipeline.jobs[next];
        if (const Baked* baked = std::get_if<Baked>(&job)) {
            if (baked->staged.handle == -1) {
                return next;
            }
        } else if (!std::holds_alternative<StagingAhead>(job) && !std::holds_alternative<Writing>(job) &&
                   !std::holds_alternative<Written>(job) && !std::holds_alternative<Failed>(job)) {
            break;
        }
    }
    return none;
}

// Stages the file of a job Baked unstaged (FileToStageAhead), which is
// StagingAhead meanwhile: the writer waits for it, as for a job not baked.
void StageJobAhead(Pipeline& pipeline, Held& held, size_t index) {
    StagingTurn turn;
    (void)BookStagingTurn(pipeline, held, turn);  // FileToStageAhead saw a slot free
    Baked& baked = std::get<Baked>(pipeline.jobs[index]);
    pipeline.jobs[index] = StagingAhead{std::move(baked.file), std::move(baked.booking)};
    StagingAhead& job = std::get<StagingAhead>(pipeline.jobs[index]);
    held.unlock();
    StageInTurn(pipeline, index, job.file, turn);
    held.lock();
    pipeline.jobs[index] = BakedJob(pipeline, held, std::move(job.file), std::move(job.booking), std::move(turn));
    held.unlock();
    pipeline.changed.notify_all();
}

// Re-colours and encodes a job's decoded pixels, and ends it.
void RecolourAndEncodeJob(Pipeline& pipeline, size_t index, ImageSurface&& surface) {
    EncodedImage file;
    std::exception_ptr failure;
    try {
        file = RecolourAndEncode(std::move(surface), pipeline.names[index], pipeline.tint);
    } catch (...) {
        failure = std::current_exception();
    }
    EndJob(pipeline, index, std::move(file), failure);
}

// Bakes a job just started, or, while the colours are not known (`early`),
// only decodes it and sets it aside; false when the run stops.
bool BakeStartedJob(Pipeline& pipeline, size_t index, bool early) {
    const std::string& name = pipeline.names[index];
    std::exception_ptr failure;
    OpenedImage image;
    try {
        image = OpenBakeSource(name);
    } catch (...) {
        failure = std::current_exception();
    }
    const uint64_t bytes = failure ? 0 : BakingBytes(image);
    if (!BookMemory(pipeline, index, bytes, !failure && image.file.cameFromDisk)) {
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
    bool setAside = false;
    {
        Held held(pipeline.lock);
        pipeline.decodingEarly -= early ? 1 : 0;
        setAside = !failure && !pipeline.coloursKnown;
        if (setAside) {
            InHand& hand = std::get<InHand>(pipeline.jobs[index]);
            pipeline.jobs[index] = Decoded{std::move(surface), std::move(hand.booking)};
            ++pipeline.decodedJobs;
        }
    }
    if (setAside) {
        pipeline.changed.notify_all();
    } else if (failure) {
        EndJob(pipeline, index, EncodedImage{}, failure);
    } else {
        RecolourAndEncodeJob(pipeline, index, std::move(surface));
    }
    return true;
}

// Starts the next Queued job and bakes it: what the run's thread does itself
// when it has no workers (the colours are known by then).
void BakeNextJobHere(Pipeline& pipeline) {
    size_t index = 0;
    bool early = false;
    if (WaitToStartQueuedJob(pipeline, index, early)) {
        BakeStartedJob(pipeline, index, early);
    }
}

// Resumes the earliest Decoded job, with its pixels: it is InHand again. The
// writer waits for it first.
size_t ResumeDecodedJob(Pipeline& pipeline, ImageSurface& surface) {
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

// What each worker does until the run stops: resume a job set aside Decoded
// (the earliest first: the writer waits for it), stage the file of a job
// Baked while no slot was free (the writer would stage it itself, on the
// one thread that puts files in place), or start and bake the next Queued
// one.
void RunWorker(void* context) {
    Pipeline& pipeline = *static_cast<Pipeline*>(context);
    for (;;) {
        bool resume = false;
        size_t index = 0;
        bool early = false;
        ImageSurface surface;
        SourcesAhead ahead;
        {
            Held held(pipeline.lock);
            size_t toStage = pipeline.jobs.size();
            pipeline.changed.wait(held, [&] {
                toStage = FileToStageAhead(pipeline);
                return pipeline.stopping || DecodedJobMayResume(pipeline) || toStage < pipeline.jobs.size() ||
                       QueuedJobMayStart(pipeline);
            });
            if (pipeline.stopping) {
                return;
            }
            resume = DecodedJobMayResume(pipeline);
            if (!resume && toStage < pipeline.jobs.size()) {
                StageJobAhead(pipeline, held, toStage);
                continue;
            }
            index = resume ? ResumeDecodedJob(pipeline, surface) : StartQueuedJob(pipeline, early, ahead);
        }
        ReadSourcesAhead(pipeline, ahead);
        if (resume) {
            RecolourAndEncodeJob(pipeline, index, std::move(surface));
        } else if (!BakeStartedJob(pipeline, index, early)) {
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

// Gives back the room on the disk of every file the workers staged ahead,
// and stops the staging ahead: what the writer does before it writes a file
// alone, so that the disk then holds what it holds in a serial run. Waits
// for the workers staging one; the files go back to their bytes, which
// their jobs still hold.
void DropFilesStagedAhead(Pipeline& pipeline) {
    std::vector<StagedFile> dropped;
    {
        Held held(pipeline.lock);
        pipeline.stagingStopped = true;
        pipeline.changed.wait(held, [&] { return pipeline.stagingNow == 0; });
        for (size_t i = pipeline.nextToWrite; i < pipeline.jobs.size() && pipeline.stagedAhead > 0; ++i) {
            Baked* baked = std::get_if<Baked>(&pipeline.jobs[i]);
            if (baked != nullptr && baked->staged.handle != -1) {
                dropped.push_back(std::move(baked->staged));
                baked->slot = Booking();
            }
        }
    }
    dropped.clear();  // each closed: a file without a name vanishes, one marked to go on closing goes
}

// Waits for job `index` to be Baked or Failed (baked here first when no
// worker bakes) and hands it to the writer, in order; while the job is not
// ready, the writer's group goes in place when it is due.
void WriteJob(Pipeline& pipeline, GroupWriter& writer, bool bakeHere, size_t index) {
    if (bakeHere) {
        BakeNextJobHere(pipeline);
    }
    EncodedImage file;
    StagedFile staged;
    std::exception_ptr failure;
    {
        Held held(pipeline.lock);
        const auto ready = [&] {
            return std::holds_alternative<Baked>(pipeline.jobs[index]) ||
                   std::holds_alternative<Failed>(pipeline.jobs[index]);
        };
        const std::optional<GroupWriter::Clock::time_point> due = writer.GroupDue();
        if (due && !pipeline.changed.wait_until(held, *due, ready)) {
            held.unlock();
            writer.PutGroupInPlace();
            held.lock();
        }
        pipeline.changed.wait(held, ready);
        if (Failed* failed = std::get_if<Failed>(&pipeline.jobs[index])) {
            failure = failed->failure;
        } else {
            Baked& baked = std::get<Baked>(pipeline.jobs[index]);
            file = std::move(baked.file);
            staged = std::move(baked.staged);  // the writer's group counts it from here
            pipeline.jobs[index] = Writing{std::move(baked.booking)};
        }
    }
    if (failure) {
        writer.Fail(index, failure);
    }
    writer.Write(index, std::move(file), std::move(staged));
    {
        Held held(pipeline.lock);
        pipeline.jobs[index] = Written{};  // its file's bytes are off the budget
        pipeline.nextToWrite = index + 1;
    }
    pipeline.changed.notify_all();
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
    GrowHeapInLargePages(pipeline.budget);
    pipeline.jobs.resize(state->names.size());
    {
        Held held(pipeline.lock);
        pipeline.desks = Booking(held, pipeline.bakingBytes, deskBytes);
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
        pipeline.desks = Booking();  // both desks are sampled
    }
    pipeline.changed.notify_all();
    const bool bakeHere = state->running.threads.empty();
    const StagedFileLimits staging = MostStagedFiles(state->running.threads.size());
    {
        std::lock_guard<std::mutex> held(pipeline.lock);
        pipeline.mostStagedAhead = staging.ahead;
    }
    GroupWriter writer(state->names, GroupLimits{staging.group}, [&pipeline] { DropFilesStagedAhead(pipeline); });
    for (size_t index = 0; index < state->names.size(); ++index) {
        WriteJob(pipeline, writer, bakeHere, index);
    }
    writer.PutGroupInPlace();
    state->running.Stop();  // nothing is left to bake
}

