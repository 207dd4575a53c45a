// An output another program holds open, as a virus scanner, an image viewer
// or the game itself does for a moment on a player's Windows: the Windows
// build waits for it a bounded time (about two seconds), then fails saying
// the file is in use. Run under Wine only, with a holder program cross-built
// for Windows (tests/windows/file_holder.cpp).
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "game_folder.h"

extern char** environ;

namespace {

// The holder, started under Wine in the game folder, holding ui/button.png
// opened for reading with the share mode `share` (read 1, write 2, delete 4)
// from the moment its constructor returns; `release` says when it lets go
// (file_holder.cpp).
class Holder {
public:
    Holder(const GameFolder& game, const char* share, const std::vector<std::string>& release) {
        const char* loader = std::getenv("DESKBAKE_WINE_LOADER");
        std::vector<std::string> arguments = {loader != nullptr ? loader : "wine", DESKBAKE_FILE_HOLDER,
                                              "ui\\button.png", share, "held"};
        arguments.insert(arguments.end(), release.begin(), release.end());
        std::vector<char*> argv;
        for (std::string& argument : arguments) {
            argv.push_back(argument.data());
        }
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addchdir_np(&actions, game.path().c_str());
        // Its output to no pipe: a Wine helper outliving it would hold one.
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        spawned_ = posix_spawn(&process_, argv[0], &actions, nullptr, argv.data(), environ) == 0;
        posix_spawn_file_actions_destroy(&actions);
        // Wine starts slowly under emulation: up to two minutes to hold it.
        for (int waited = 0; spawned_ && waited < 120000 && !std::filesystem::exists(game / "held"); waited += 10) {
            if (waitpid(process_, &status_, WNOHANG) == process_) {
                spawned_ = false;
            }
            usleep(10000);
        }
        holding_ = spawned_ && std::filesystem::exists(game / "held");
    }
    ~Holder() {
        if (spawned_) {
            kill(process_, SIGKILL);
            waitpid(process_, &status_, 0);
        }
    }
    bool holding() const { return holding_; }
    // Waits for it to let go; true when it ended having let go.
    bool Ended() {
        spawned_ = spawned_ && waitpid(process_, &status_, 0) != process_;
        return !spawned_ && WIFEXITED(status_) && WEXITSTATUS(status_) == 0;
    }

private:
    pid_t process_ = -1;
    int status_ = 0;
    bool spawned_ = false;
    bool holding_ = false;
};

struct HeldGame : GameFolder {
    HeldGame() {
        SetDeskColors(kStock, kFelt);
        AddMaterial("button.png", icon);
        WritePng(*this / "ui/button.png", NoisePicture(8, 8, 4, 3));
        oldBytes = ReadFileBytes(*this / "ui/button.png");
    }
    const Picture icon = PatternPicture(6, 5, 4);
    std::string oldBytes;
};

// A virus scanner's hold (read, write and delete sharing) that ends soon
// after the run wrote its new file under a temporary name: the run waits,
// then puts the file in place.
TEST(HeldOutput, AHolderThatLetsGoWithinTheBoundIsWaitedFor) {
    HeldGame game;
    Holder holder(game, "7", {"after-temporary", "ui", "500"});
    ASSERT_TRUE(holder.holding());

    const ToolRun run = game.Run();

    EXPECT_TRUE(holder.Ended());
    EXPECT_EQ(run.out, game.RunTranscript({"button.png"}));
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.exitStatus, 0);
    EXPECT_EQ(ReadPng(game / "ui/button.png").pixels, TintedPicture(game.icon, kFelt).pixels);
}

// An image viewer's hold (read sharing) past the bound: the run fails at
// that file with a reason that blames no permission, the old file whole and
// no temporary file left.
TEST(HeldOutput, AHolderPastTheBoundFailsTheRunAsInUse) {
    HeldGame game;
    Holder holder(game, "1", {"until", "release"});
    ASSERT_TRUE(holder.holding());

    const ToolRun run = game.Run();
    WriteFileBytes(game / "release", "");

    EXPECT_TRUE(holder.Ended());
    EXPECT_EQ(run.out, DeskTranscript(false) + "Bake material ui/raw/button.png...");
    EXPECT_EQ(run.err, "deskbake: failed: ui/button.png: cannot replace the destination: in use by another program\n");
    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_EQ(ReadFileBytes(game / "ui/button.png"), game.oldBytes);
    EXPECT_EQ(game.Names("ui"), (std::vector<std::string>{"button.png", "raw"}));
}

}  // namespace
