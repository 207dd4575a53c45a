// A run stopped at any moment (Ctrl+C, a closed console, a kill) leaves every
// output either as it was or complete, and no temporary file behind that the
// next run does not remove.
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>

#include "game_folder.h"

namespace {

TEST(InterruptedRun, LeavesOldOrCompleteFilesOnly) {
    GameFolder game;
    game.SetDeskColors(kStock, kFelt);
    // Large enough that encoding takes a while, so signals land mid-save.
    const Picture big = NoisePicture(1200, 1200, 4, 1);
    game.AddMaterial("big.png", big);
    game.AddMaterial("second.png", NoisePicture(900, 900, 4, 2));
    const Picture old = NoisePicture(8, 8, 4, 3);
    WritePng(game / "ui/big.png", old);
    const std::string oldBytes = ReadFileBytes(game / "ui/big.png");
    const Picture baked = TintedPicture(big, kFelt);

    for (int signalNumber : {SIGINT, SIGTERM, SIGKILL}) {
        for (int delay = 0; delay <= 400; delay += 40) {
            SCOPED_TRACE("signal " + std::to_string(signalNumber) + " after " + std::to_string(delay) + " ms");
            RunToolAndSignal(DESKBAKE_BINARY, game.path(), delay, signalNumber);
            for (const std::string& name : game.Names("ui")) {
                EXPECT_TRUE(name == "big.png" || name == "second.png" || name == "config.txt" || name == "raw")
                    << "left behind: " << name;
            }
            if (ReadFileBytes(game / "ui/big.png") != oldBytes) {
                EXPECT_TRUE(ReadPng(game / "ui/big.png").pixels == baked.pixels);
            }
            std::filesystem::remove(game / "ui/second.png");
            WriteFileBytes(game / "ui/big.png", oldBytes);
        }
    }
}

// Runs killed at several moments, on one worker and on several, in a folder
// of a few hundred small materials, half of them with an earlier output:
// after each kill every output is absent, the earlier file or the complete
// new one, and the next complete run leaves no temporary file.
#ifdef DESKBAKE_E2E_UNDER_WINE
constexpr int kStartMilliseconds = 1500;  // Wine's start, before the tool's own
#else
constexpr int kStartMilliseconds = 0;
#endif

TEST(KilledRun, LeavesOldOrCompleteOutputsAndTheNextRunCleansUp) {
    GameFolder game;
    game.SetDeskColors(kStock, kFelt);
    const int kMaterials = 240;
    std::vector<std::string> names;
    std::vector<Picture> baked;
    std::vector<std::string> earlier(kMaterials);
    for (int i = 0; i < kMaterials; ++i) {
        names.push_back(std::to_string(1000 + i) + ".png");
        const Picture picture = NoisePicture(24, 24, 4, 100 + i);
        game.AddMaterial(names[i], picture);
        baked.push_back(TintedPicture(picture, kFelt));
        if (i % 2 == 0) {
            WritePng(game / ("ui/" + names[i]), NoisePicture(4, 4, 4, 1000 + i));
            earlier[i] = ReadFileBytes(game / ("ui/" + names[i]));
        }
    }
    for (const char* threads : {"1", "4"}) {
        const ThreadCount count(threads);
        for (int delay : {10, 40, 90, 160, 250}) {
            delay += kStartMilliseconds;
            SCOPED_TRACE(std::string(threads) + " threads, killed after " + std::to_string(delay) + " ms");
            RunToolAndSignal(DESKBAKE_BINARY, game.path(), delay, SIGKILL);
            for (int i = 0; i < kMaterials; ++i) {
                const std::string output = game / ("ui/" + names[i]);
                if (!std::filesystem::exists(output)) {
                    EXPECT_TRUE(earlier[i].empty()) << names[i] << " lost its earlier file";
                } else if (earlier[i].empty() || ReadFileBytes(output) != earlier[i]) {
                    EXPECT_TRUE(ReadPng(output).pixels == baked[i].pixels) << names[i];
                }
                if (earlier[i].empty()) {
                    std::filesystem::remove(output);  // the next kill starts from the same folder
                }
            }
        }
    }
    const ToolRun complete = game.Run();
    EXPECT_EQ(complete.exitStatus, 0) << complete.err;
    for (const std::string& name : game.Names("ui")) {
        EXPECT_FALSE(name.starts_with(".deskbake-")) << "left behind: " << name;
    }
}

// Ctrl+C while the run waits for its key ends it as interrupted, never with
// the status of a complete run.
TEST(InterruptedRun, EndsWithAFailingStatus) {
    GameFolder game;
    game.SetDeskColors(kStock, kFelt);
    // A program started in the background inherits SIGINT ignored; a
    // player's console delivers it.
    const auto inherited = std::signal(SIGINT, SIG_DFL);
    const ToolRun run = RunToolAtText(DESKBAKE_BINARY, game.path(), kPrompt, [](int processId) {
        kill(processId, SIGINT);
        // The key press that follows must find the run ended already.
        usleep(2000 * 1000);
    });
    std::signal(SIGINT, inherited);
    EXPECT_NE(run.exitStatus, 0) << "signal " << run.signal;
}

// A run killed between writing a temporary file and renaming it leaves the
// file behind (Windows' named files, or any file system without unnamed
// ones), and a later run with the same process id would come to its name:
// the next run removes such files from ui/, but never one that a live run is
// still writing (it holds the file locked) nor a file that only looks alike.
TEST(KilledRun, LeftoversAreRemovedByTheNextRun) {
    GameFolder game;
    game.SetDeskColors(kStock, kFelt);
    game.AddMaterial("icon.png", SolidPicture(3, 2, 4, 1, 2, 3));
    WriteFileBytes(game / "ui/.deskbake-1-1.tmp", std::string(5000, 'x'));
    WriteFileBytes(game / "ui/.deskbake-4194304-17.tmp", "");
    WriteFileBytes(game / "ui/.deskbake-notes.txt", "kept");
    std::vector<std::string> kept{".deskbake-notes.txt", "config.txt", "icon.png", "raw"};
#ifndef DESKBAKE_E2E_UNDER_WINE
    // Wine does not see a Linux lock; there the live writer's handle guards it.
    WriteFileBytes(game / "ui/.deskbake-2-1.tmp", "being written");
    const int live = open((game / "ui/.deskbake-2-1.tmp").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_EQ(flock(live, LOCK_EX | LOCK_NB), 0);
    kept.insert(kept.begin(), ".deskbake-2-1.tmp");
#endif

    const ToolRun run = game.Run();

#ifndef DESKBAKE_E2E_UNDER_WINE
    close(live);
    EXPECT_EQ(ReadFileBytes(game / "ui/.deskbake-2-1.tmp"), "being written");
#endif
    EXPECT_EQ(run.exitStatus, 0) << run.err;
    EXPECT_EQ(game.Names("ui"), kept);
    EXPECT_EQ(ReadFileBytes(game / "ui/config.txt"), kFeltSettings);
}

// Links named like leftovers, as a mod's archive may carry them: to a file
// outside the game folder and to a material. The clean-up removes a regular
// file that is the entry itself, never what a link leads to (Wine shows the
// Windows build a Unix link as the file it leads to), and leaves the links.
TEST(KilledRun, LinksNamedLikeLeftoversAreLeftAloneWithWhatTheyLeadTo) {
    ScratchFolder outside;
    WriteFileBytes(outside / "save.dat", "the player's own");
    GameFolder game;
    game.SetDeskColors(kStock, kFelt);
    game.AddMaterial("button.png", SolidPicture(3, 2, 4, 1, 2, 3));
    const std::string material = ReadFileBytes(game / "ui/raw/button.png");
    std::filesystem::create_symlink(outside / "save.dat", game / "ui/.deskbake-1-1.tmp");
    std::filesystem::create_symlink("raw/button.png", game / "ui/.deskbake-1-2.tmp");
    WriteFileBytes(game / "ui/.deskbake-1-3.tmp", "left behind");

    const ToolRun run = game.Run();

    EXPECT_EQ(run.exitStatus, 0) << run.err;
    EXPECT_EQ(ReadFileBytes(outside / "save.dat"), "the player's own");
    EXPECT_EQ(ReadFileBytes(game / "ui/raw/button.png"), material);
    EXPECT_TRUE(std::filesystem::is_symlink(game / "ui/.deskbake-1-1.tmp"));
    EXPECT_TRUE(std::filesystem::is_symlink(game / "ui/.deskbake-1-2.tmp"));
    EXPECT_FALSE(std::filesystem::exists(game / "ui/.deskbake-1-3.tmp")) << "a real leftover still goes";
}

}  // namespace
