// Several workers bake ahead while the run writes in order: whatever the
// worker count, a run is byte for byte the serial one, failures included.
// The count asked for is the count of workers, whatever the machine's cores.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "game_folder.h"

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

// Many materials of mixed sizes and kinds, so that workers finish out of
// order; `broken` names one that fails to decode, or none.
void MakeManyMaterials(GameFolder& game, const std::string& broken) {
    game.SetDeskColors(kStock, kFelt);
    for (int i = 0; i < 24; ++i) {
        const int side = 4 + (i * 37) % 120;
        std::string name = "m";
        name += std::to_string(i);
        name += ".png";
        game.AddMaterial(name, PatternPicture(side, side / 2 + 1, i % 2 == 0 ? 4 : 3));
    }
    if (!broken.empty()) {
        WriteFileBytes(game / ("ui/raw/" + broken), "not a picture");
    }
    WriteFileBytes(game / "ui/config.txt", "previous settings");
}

struct Outcome {
    ToolRun run;
    std::map<std::string, std::string> files;
};

Outcome RunWithThreads(const char* count, const std::string& broken) {
    ThreadCount threads(count);
    GameFolder game;
    MakeManyMaterials(game, broken);
    Outcome outcome{game.Run(), {}};
    outcome.files = FilesOf(game);
    return outcome;
}

TEST(ParallelBake, GivesTheSerialTranscriptAndBytes) {
    const Outcome serial = RunWithThreads("1", "");
    const Outcome parallel = RunWithThreads("4", "");

    EXPECT_EQ(serial.run.exitStatus, 0) << serial.run.err;
    EXPECT_EQ(parallel.run.exitStatus, 0) << parallel.run.err;
    EXPECT_EQ(parallel.run.out, serial.run.out);
    EXPECT_EQ(parallel.files, serial.files);
    EXPECT_EQ(serial.files.size(), 2 * 24 + 3u) << "raw and baked materials, two desks, the settings";
}

// The broken material is in the middle of the search order, whatever it is:
// the materials before it are written, none after it, and no temporary file
// is left, exactly as in the serial run.
TEST(ParallelBake, AFailureInTheMiddleLeavesWhatTheSerialRunLeaves) {
    const Outcome serial = RunWithThreads("1", "m12.png");
    const Outcome parallel = RunWithThreads("4", "m12.png");

    EXPECT_EQ(serial.run.exitStatus, 1);
    EXPECT_EQ(parallel.run.exitStatus, 1);
    EXPECT_EQ(parallel.run.err, "deskbake: failed: ui/raw/m12.png: not a PNG or JPEG image\n");
    EXPECT_EQ(parallel.run.err, serial.run.err);
    EXPECT_EQ(parallel.run.out, serial.run.out);
    EXPECT_EQ(parallel.files, serial.files);
}

#ifndef DESKBAKE_E2E_UNDER_WINE
// The threads of a running process, as Linux lists them.
size_t ThreadsOf(int processId) {
    size_t count = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/" + std::to_string(processId) + "/task")) {
        count += entry.is_directory() ? 1 : 0;
    }
    return count;
}

// The tool's threads once it prints its first material line: by then every
// worker has started, and each waits for more work until the run ends. The
// long names give the lines after it more than the output pipe and this
// process's read hold, so the tool is still running when its threads are
// counted, however fast it bakes.
size_t ThreadsWhileBaking(const char* count) {
    ThreadCount threads(count);
    GameFolder game;
    game.SetDeskColors(kStock, kFelt);
    for (int i = 0; i < 60; ++i) {
        game.AddMaterial(std::string(200, static_cast<char>('a' + i % 26)) + std::to_string(i) + ".png",
                         PatternPicture(2, 2, 4));
    }
    size_t seen = 0;
    const ToolRun run = RunToolAtText(DESKBAKE_BINARY, game.path(), "Bake material ui/raw/",
                                      [&](int processId) { seen = ThreadsOf(processId); });
    EXPECT_EQ(run.exitStatus, 0) << run.err;
    EXPECT_GT(run.out.size() - run.out.find("Bake material"), 2 * 4096u) << "the count may have come too late";
    return seen;
}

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
#endif

// DESKBAKE_THREADS takes a whole number from 1 to 64. Anything else is named
// in one warning line, and the run goes on with the default, as any other.
TEST(ThreadSetting, OutsideOneTo64IsNamedInAWarningAndTheRunGoesOn) {
    const Outcome serial = RunWithThreads("1", "");
    ASSERT_EQ(serial.run.exitStatus, 0) << serial.run.err;
    EXPECT_EQ(serial.run.err, "");
    for (const char* value : {"-1", "0", "65", "abc", "2x", " 2", "+2", "18446744073709551617"}) {
        SCOPED_TRACE(value);
        const Outcome outcome = RunWithThreads(value, "");
        EXPECT_EQ(outcome.run.exitStatus, 0);
        EXPECT_EQ(outcome.run.err, "deskbake: DESKBAKE_THREADS=" + std::string(value) +
                                       " is not a whole number from 1 to 64; using the default\n");
        EXPECT_EQ(outcome.run.out, serial.run.out);
        EXPECT_EQ(outcome.files, serial.files);
    }
    for (const char* value : {"64", ""}) {  // the ceiling, and a value left empty (as if not set)
        EXPECT_EQ(RunWithThreads(value, "").run.err, "") << value;
    }
}

}  // namespace
