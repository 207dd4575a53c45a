// Several workers bake ahead into memory, while the run's thread stages,
// names and writes their files in order: whatever the worker count, a run is
// byte for byte the serial one, failures included. The count
// asked for is the count of workers, whatever the machine's cores.
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "game_folder.h"
#ifndef DESKBAKE_E2E_UNDER_WINE
#include "resource_limit.h"
#include "system_cache.h"
#endif

namespace {

// Every file below the folder, by relative path, with its bytes.
std::map<std::string, std::string> FilesOf(const GameFolder& game) {
    std::map<std::string, std::string> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(game.path())) {
        if (entry.is_regular_file()) {
            files[std::filesystem::relative(entry.path(), game.path()).generic_string()] =
                ReadFileBytes(entry.path().string());
        }
    }
    return files;
}

// What the material in the middle of the search order meets.
enum class Fault {
    kNone,
    kSourceNotAnImage,
    kDestinationReadOnly,  // an earlier output the user marked read-only
#ifndef DESKBAKE_E2E_UNDER_WINE
    kFileBeyondTheDisk,  // its file does not fit on the disk; the others do
#endif
};

#ifndef DESKBAKE_E2E_UNDER_WINE
constexpr rlim_t kDiskRoom = 64 * 1024;
#endif

// Many materials of mixed sizes and kinds, so that workers finish out of
// order. The first in the search order is large (one colour, so its file is
// small): the writer waits on it while the other workers bake the materials
// after it and stage their files. Returns the name of the material in the
// middle of the search order, which meets `fault`.
std::string MakeManyMaterials(GameFolder& game, int count, Fault fault) {
    game.SetDeskColors(kStock, kFelt);
    std::vector<std::string> names;
    for (int i = 0; i < count; ++i) {
        const int side = 4 + (i * 37) % 120;
        std::string name = "m";
        name += std::to_string(i);
        name += ".png";
        game.AddMaterial(name, PatternPicture(side, side / 2 + 1, i % 2 == 0 ? 4 : 3));
        names.push_back(name);
    }
    const std::vector<std::string> order = game.BakeOrder(names);
    game.AddMaterial(order.front(), SolidPicture(1200, 1200, 3, 90, 140, 60));
    const std::string middle = order[order.size() / 2];
    switch (fault) {
        case Fault::kNone:
            break;
        case Fault::kSourceNotAnImage:
            WriteFileBytes(game / ("ui/raw/" + middle), "not a picture");
            break;
        case Fault::kDestinationReadOnly:
            WriteFileBytes(game / ("ui/" + middle), "kept");
            chmod((game / ("ui/" + middle)).c_str(), 0444);
            break;
#ifndef DESKBAKE_E2E_UNDER_WINE
        case Fault::kFileBeyondTheDisk:
            game.AddMaterial(middle, NoisePicture(256, 256, 4, 1));  // a PNG far beyond the room
            break;
#endif
    }
    WriteFileBytes(game / "ui/config.txt", "previous settings");
    return middle;
}

struct Outcome {
    ToolRun run;
    std::map<std::string, std::string> files;
    std::string middle;  // the material that meets the fault
};

Outcome RunWithThreads(const char* count, Fault fault = Fault::kNone, int materials = 24) {
    ThreadCount threads(count);
    GameFolder game;
    Outcome outcome;
    outcome.middle = MakeManyMaterials(game, materials, fault);
    {
#ifndef DESKBAKE_E2E_UNDER_WINE
        std::optional<FullDisk> disk;
        if (fault == Fault::kFileBeyondTheDisk) {
            disk.emplace(kDiskRoom);
        }
#endif
        outcome.run = game.Run();
    }
    outcome.files = FilesOf(game);
    return outcome;
}

TEST(ParallelBake, GivesTheSerialTranscriptAndBytes) {
    const Outcome serial = RunWithThreads("1");
    const Outcome parallel = RunWithThreads("4");

    EXPECT_EQ(serial.run.exitStatus, 0) << serial.run.err;
    EXPECT_EQ(parallel.run.exitStatus, 0) << parallel.run.err;
    EXPECT_EQ(parallel.run.out, serial.run.out);
    EXPECT_EQ(parallel.files, serial.files);
    EXPECT_EQ(serial.files.size(), 2 * 24 + 3u) << "raw and baked materials, two desks, the settings";
}

// Whatever fails, and wherever the workers had got to (the materials after
// the first are baked, and mostly staged, before the writer reaches them):
// the materials before the failing one are written, none after it, and no
// temporary file is left, exactly as in the serial run. A staged file whose
// destination is read-only is refused when its turn comes; a staged file
// that did not fit is written, and refused, by the writer.
TEST(ParallelBake, AFailureInTheMiddleLeavesWhatTheSerialRunLeaves) {
    struct FaultCase {
        const char* what;
        Fault fault;
        std::string failedPath;  // below the game folder, ui/raw/ or ui/ then the name
        std::string reason;
    };
    const std::vector<FaultCase> cases = {
        {"source not an image", Fault::kSourceNotAnImage, "ui/raw/", "not a PNG or JPEG image"},
        {"destination read-only", Fault::kDestinationReadOnly, "ui/", "read-only"},
#ifndef DESKBAKE_E2E_UNDER_WINE
        {"file beyond the disk", Fault::kFileBeyondTheDisk, "ui/", "cannot write: File too large"},
#endif
    };
    for (const FaultCase& c : cases) {
        SCOPED_TRACE(c.what);
        const Outcome serial = RunWithThreads("1", c.fault);
        const Outcome parallel = RunWithThreads("4", c.fault);

        EXPECT_EQ(serial.run.exitStatus, 1);
        EXPECT_EQ(parallel.run.exitStatus, 1);
        EXPECT_EQ(serial.run.err, "deskbake: failed: " + c.failedPath + serial.middle + ": " + c.reason + "\n");
        EXPECT_EQ(parallel.run.err, serial.run.err);
        EXPECT_EQ(parallel.run.out, serial.run.out);
        EXPECT_EQ(parallel.files, serial.files);
    }
}

#ifndef DESKBAKE_E2E_UNDER_WINE
// Staged files are open files: under an open-file limit far below the
// number of materials, soft or hard (a soft one is raised as far as the hard
// one allows), the writer stages only as many as leave the run what it
// opens (the sources the workers read, the files the writer makes), and the
// run is the serial one.
TEST(ParallelBake, UnderALowOpenFileLimitWritesEveryFile) {
    for (const bool hardLimit : {false, true}) {
        SCOPED_TRACE(hardLimit ? "a hard limit of 32" : "a soft limit of 32");
        Outcome outcomes[2];
        for (int i = 0; i < 2; ++i) {
            ThreadCount threads(i == 0 ? "1" : "4");
            GameFolder game;
            MakeManyMaterials(game, 80, Fault::kNone);
            if (hardLimit) {
                outcomes[i].run = RunToolWithOpenFiles(DESKBAKE_BINARY, game.path(), 0, 32);
            } else {
                const ResourceLimit limit(RLIMIT_NOFILE, 32);
                outcomes[i].run = game.Run();
            }
            outcomes[i].files = FilesOf(game);
        }
        const Outcome& serial = outcomes[0];
        const Outcome& parallel = outcomes[1];
        EXPECT_EQ(serial.run.exitStatus, 0) << serial.run.err;
        EXPECT_EQ(parallel.run.exitStatus, 0) << parallel.run.err;
        EXPECT_EQ(parallel.run.out, serial.run.out);
        EXPECT_EQ(parallel.files, serial.files);
        EXPECT_EQ(serial.files.size(), 2 * 80 + 3u);
    }
}

// A run started with few descriptors free, whatever the limit: a limit of
// four in all, or most of 64 inherited from whatever started it. The workers
// and staged files fit in what is free at the start, so more workers never
// fail where one succeeds.
TEST(ParallelBake, WithFewDescriptorsFreeGivesTheSerialRun) {
    struct DescriptorCase {
        const char* what;
        int inherited;
        unsigned long limit;
    };
    const DescriptorCase cases[] = {{"a limit of four", 0, 4}, {"50 of 64 inherited", 50, 64}};
    for (const DescriptorCase& c : cases) {
        SCOPED_TRACE(c.what);
        std::map<std::string, std::string> files[2];
        std::string transcripts[2];
        for (int i = 0; i < 2; ++i) {
            ThreadCount threads(i == 0 ? "1" : "8");
            GameFolder game;
            MakeManyMaterials(game, 40, Fault::kNone);
            const ToolRun run = RunToolWithOpenFiles(DESKBAKE_BINARY, game.path(), c.inherited, c.limit);
            EXPECT_EQ(run.exitStatus, 0) << run.err;
            EXPECT_EQ(run.err, "");
            transcripts[i] = run.out;
            files[i] = FilesOf(game);
        }
        EXPECT_EQ(transcripts[1], transcripts[0]);
        EXPECT_EQ(files[1], files[0]);
        EXPECT_EQ(files[0].size(), 2 * 40 + 3u);
    }
}

// Drops every source of the folder from the system's cache (the files are
// put on the disk first), as a player's folder is on the first run after a
// change of desk; false where the file system keeps them there.
bool DropSourcesFromCache(const GameFolder& game) {
    bool dropped = true;
    for (const auto& entry : std::filesystem::directory_iterator(game / "ui/raw")) {
        dropped = DropFromSystemCache(entry.path().string()) && dropped;
    }
    return dropped;
}

// Sources that come from the disk are read ahead of their turn by the
// workers, each asking for the next ones while it holds no file of its own:
// the run is the serial one, on many workers and under a low open-file
// limit or few descriptors free too.
TEST(ParallelBake, AFolderNotInTheCacheGivesTheSerialRun) {
    struct ColdCase {
        const char* what;
        const char* threads;
        unsigned long limit;  // descriptors in all, 0: as the tests run
    };
    const ColdCase cases[] = {{"one worker", "1", 0}, {"four workers", "4", 0},
                              {"four workers, a limit of 32", "4", 32}, {"eight workers, a limit of four", "8", 4}};
    Outcome warm;
    {
        ThreadCount threads("1");
        GameFolder game;
        MakeManyMaterials(game, 80, Fault::kNone);
        warm.run = game.Run();
        warm.files = FilesOf(game);
    }
    ASSERT_EQ(warm.run.exitStatus, 0) << warm.run.err;
    for (const ColdCase& c : cases) {
        SCOPED_TRACE(c.what);
        ThreadCount threads(c.threads);
        GameFolder game;
        MakeManyMaterials(game, 80, Fault::kNone);
        if (!DropSourcesFromCache(game)) {
            GTEST_SKIP() << "the sources cannot be dropped from the cache here";
        }
        const ToolRun run = c.limit == 0 ? game.Run() : RunToolWithOpenFiles(DESKBAKE_BINARY, game.path(), 0, c.limit);
        EXPECT_EQ(run.exitStatus, 0) << run.err;
        EXPECT_EQ(run.out, warm.run.out);
        EXPECT_EQ(FilesOf(game), warm.files);
    }
}

// A small file system mounted on a folder for as long as the object lives;
// mounted() is false where this process may not mount one.
class SmallDisk {
public:
    SmallDisk(const std::string& folder, const char* size) : folder_(folder) {
        const std::string options = std::string("size=") + size;
        mounted_ = mount("tmpfs", folder.c_str(), "tmpfs", 0, options.c_str()) == 0;
    }
    ~SmallDisk() {
        if (mounted_) {
            umount2(folder_.c_str(), MNT_DETACH);
        }
    }
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;
    bool mounted() const { return mounted_; }

private:
    std::string folder_;
    bool mounted_ = false;
};

// Runs the tool at 1, 2 and 8 workers, each in a folder whose ui/ is a
// small disk (`size`) and whose materials `make` adds (with their old
// outputs), returning the bytes of the largest file the disk is to have room
// for; the room left is three such files, the rest taken by a file that is
// no material. Every run succeeds, and every worker count gives the serial
// run.
void ExpectTheSerialRunInLittleRoom(const char* size, const std::function<uint64_t(GameFolder&)>& make) {
    std::map<std::string, std::string> files[3];
    std::string transcripts[3];
    const char* counts[] = {"1", "2", "8"};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(counts[i]);
        ThreadCount threads(counts[i]);
        GameFolder game;
        const SmallDisk disk(game / "ui", size);
        if (!disk.mounted()) {
            GTEST_SKIP() << "no file system can be mounted here";
        }
        game.MakeFolder("ui/raw");
        const uint64_t largest = make(game);
        struct statvfs room {};
        ASSERT_EQ(statvfs((game / "ui").c_str(), &room), 0);
        const uint64_t free = uint64_t{room.f_bavail} * room.f_frsize;
        const uint64_t material = largest + room.f_frsize;
        ASSERT_GT(free, 3 * material);
        WriteFileBytes(game / "ui/raw/filler.dat", std::string(free - 3 * material, 'f'));
        const ToolRun run = game.Run();
        EXPECT_EQ(run.exitStatus, 0) << run.err;
        EXPECT_EQ(run.err, "");
        transcripts[i] = run.out;
        files[i] = FilesOf(game);
    }
    EXPECT_EQ(transcripts[1], transcripts[0]);
    EXPECT_EQ(transcripts[2], transcripts[0]);
    EXPECT_TRUE(files[1] == files[0]);
    EXPECT_TRUE(files[2] == files[0]);
}

// A disk with room for the new files only as the old outputs they replace
// go: files written ahead in a group, or by workers, take room before any
// old file is freed. When the disk is full, what is written goes in place,
// which frees the old files, and the file is written again alone.
TEST(ParallelBake, OnADiskWithLittleRoomWritesWhatASerialRunWrites) {
    ExpectTheSerialRunInLittleRoom("2m", [](GameFolder& game) {
        game.SetDeskColors(kStock, kStock);  // the files written are the materials' own bytes
        for (int m = 0; m < 40; ++m) {
            std::string name = "m";
            name += std::to_string(m);
            name += ".png";
            game.AddMaterial(name, NoisePicture(48, 48, 4, m));
            WriteFileBytes(game / ("ui/" + name), ReadFileBytes(game / ("ui/raw/" + name)));
        }
        return uint64_t{std::filesystem::file_size(game / "ui/m0.png")};
    });
}

// Files the workers stage ahead take room on the disk too, and they may
// stage many after the material the writer waits for: the first one, large
// and slow to bake (its file small). Once the disk is full the workers'
// staging stops; the writer, whose own staging then fails, writes the first
// file alone, and the files staged ahead give their room back first. The
// old outputs are larger than any new file, so that each replacement frees
// more than it takes.
TEST(ParallelBake, FilesStagedAheadGiveTheirRoomBackToAFileWrittenAlone) {
    ExpectTheSerialRunInLittleRoom("4m", [](GameFolder& game) {
        MakeManyMaterials(game, 40, Fault::kNone);
        const std::string oldOutput(32 * 1024, 'o');
        for (const auto& entry : std::filesystem::directory_iterator(game / "ui/raw")) {
            WriteFileBytes(game / ("ui/" + entry.path().filename().string()), oldOutput);
        }
        return uint64_t{oldOutput.size()};
    });
}

// The threads of a running process, as Linux lists them.
size_t ThreadsOf(int processId) {
    size_t count = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/" + std::to_string(processId) + "/task")) {
        count += entry.is_directory() ? 1 : 0;
    }
    return count;
}

// The room in a process's table of descriptors (FDSize in its status).
size_t DescriptorRoomOf(int processId) {
    const std::string status = ReadFileBytes("/proc/" + std::to_string(processId) + "/status");
    const size_t at = status.find("\nFDSize:");
    return at == std::string::npos ? 0 : std::stoul(status.substr(at + 8));
}

struct WhileBaking {
    size_t threads = 0;
    size_t descriptorRoom = 0;
};

// The tool's threads, and the room in its table of descriptors, once it
// prints its first material line: by then every worker has started, and
// each waits for more work until the run ends. The long names give the
// lines after it more than the output pipe and this process's read hold, so
// the tool is still running when it is looked at, however fast it bakes.
WhileBaking SeenWhileBaking(const char* count) {
    ThreadCount threads(count);
    GameFolder game;
    game.SetDeskColors(kStock, kFelt);
    for (int i = 0; i < 60; ++i) {
        game.AddMaterial(std::string(200, static_cast<char>('a' + i % 26)) + std::to_string(i) + ".png",
                         PatternPicture(2, 2, 4));
    }
    WhileBaking seen;
    const ToolRun run = RunToolAtText(DESKBAKE_BINARY, game.path(), "Bake material ui/raw/", [&](int processId) {
        seen.threads = ThreadsOf(processId);
        seen.descriptorRoom = DescriptorRoomOf(processId);
    });
    EXPECT_EQ(run.exitStatus, 0) << run.err;
    EXPECT_GT(run.out.size() - run.out.find("Bake material"), 2 * 4096u) << "the count may have come too late";
    return seen;
}

size_t ThreadsWhileBaking(const char* count) { return SeenWhileBaking(count).threads; }

// One worker is the run's own thread; N workers are N threads beside it,
// also where the machine has fewer cores. A runtime may add a thread of its
// own once a process starts its first (ThreadSanitizer does), so 8 workers
// are counted against 2.
TEST(ParallelBake, RunsOnAsManyWorkersAsAsked) {
    const size_t serial = ThreadsWhileBaking("1");
    ASSERT_GE(serial, 1u);
    const size_t two = ThreadsWhileBaking("2");
    EXPECT_GE(two, serial + 2);
    EXPECT_LE(two, serial + 3);
    EXPECT_EQ(ThreadsWhileBaking("8"), two + 6);
}

// The table of descriptors is made as large as a run may use (its staged
// files and more) before any worker starts, so it never grows while the
// threads open files: each growth would make every thread that opens one
// wait for all processors (tens of milliseconds). Sixty small materials
// alone would need a table of 128.
TEST(ParallelBake, MakesRoomForItsDescriptorsBeforeItsThreadsStart) {
    rlimit limit{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &limit), 0);
    if (limit.rlim_max != RLIM_INFINITY && limit.rlim_max < 2048) {
        GTEST_SKIP() << "a hard open-file limit of " << limit.rlim_max;
    }
    EXPECT_GE(SeenWhileBaking("2").descriptorRoom, 2048u);
}

// By default a run takes one worker for each core it may run on, not for
// each core of the machine: started on one core (as taskset or a container's
// CPU set allows), it bakes on the run's thread alone.
TEST(ParallelBake, ByDefaultOneWorkerForEachCoreItMayRunOn) {
    cpu_set_t all;
    CPU_ZERO(&all);
    ASSERT_EQ(sched_getaffinity(0, sizeof all, &all), 0);
    if (CPU_COUNT(&all) < 2) {
        GTEST_SKIP() << "this process may run on one core only";
    }
    const size_t serial = ThreadsWhileBaking("1");
    cpu_set_t one;
    CPU_ZERO(&one);
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
        if (CPU_ISSET(cpu, &all)) {
            CPU_SET(cpu, &one);
            break;
        }
    }
    ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);  // the tool started below inherits it
    const size_t byDefault = ThreadsWhileBaking("");
    sched_setaffinity(0, sizeof all, &all);
    EXPECT_EQ(byDefault, serial);
}
#endif

// DESKBAKE_THREADS takes a whole number from 1 to 64. Anything else is named
// in one warning line, and the run goes on with the default, as any other.
TEST(ThreadSetting, OutsideOneTo64IsNamedInAWarningAndTheRunGoesOn) {
    const Outcome serial = RunWithThreads("1");
    ASSERT_EQ(serial.run.exitStatus, 0) << serial.run.err;
    EXPECT_EQ(serial.run.err, "");
    for (const char* value : {"-1", "0", "65", "abc", "2x", " 2", "+2", "18446744073709551617"}) {
        SCOPED_TRACE(value);
        const Outcome outcome = RunWithThreads(value);
        EXPECT_EQ(outcome.run.exitStatus, 0);
        EXPECT_EQ(outcome.run.err, "deskbake: DESKBAKE_THREADS=" + std::string(value) +
                                       " is not a whole number from 1 to 64; using the default\n");
        EXPECT_EQ(outcome.run.out, serial.run.out);
        EXPECT_EQ(outcome.files, serial.files);
    }
    for (const char* value : {"64", ""}) {  // the ceiling, and a value left empty (as if not set)
        EXPECT_EQ(RunWithThreads(value).run.err, "") << value;
    }
}

}  // namespace
