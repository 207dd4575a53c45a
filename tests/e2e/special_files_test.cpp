// Things that are not regular files where a desk or an interface image
// should be: each ends the run with its own reason, without waiting on it,
// and nothing is written.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>

#include "game_folder.h"

// Wine shows a Windows program neither a FIFO nor a link loop (both look
// absent there), so these cases are the Linux build's.
#ifndef DESKBAKE_E2E_UNDER_WINE
namespace {

const ColorRGBA kGreenFelt{40, 120, 60, 255};

// Should the tool wait on a FIFO, a writer opens and closes the FIFO after
// a while, so that the test fails instead of hanging.
class FifoWatchdog {
public:
    explicit FifoWatchdog(std::string path)
        : path_(std::move(path)), thread_([this] {
              const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
              while (!done_) {
                  if (std::chrono::steady_clock::now() > deadline) {
                      const int fd = open(path_.c_str(), O_WRONLY | O_NONBLOCK);  // fails while no one reads
                      if (fd >= 0) {
                          close(fd);
                          intervened_ = true;
                      }
                  }
                  std::this_thread::sleep_for(std::chrono::milliseconds(50));
              }
          }) {}
    ~FifoWatchdog() { Stop(); }
    // True when the tool had to be let go.
    bool Stop() {
        done_ = true;
        if (thread_.joinable()) {
            thread_.join();
        }
        return intervened_;
    }

private:
    std::string path_;
    std::atomic<bool> done_{false};
    std::atomic<bool> intervened_{false};
    std::thread thread_;
};

struct SpecialFileCase {
    const char* what;
    const char* path;
    bool fifo;  // else a symbolic link to itself
    std::string transcript;
    const char* reason;
};

TEST(SpecialFiles, EndTheRunWithTheirOwnReasonWithoutWaiting) {
    const SpecialFileCase cases[] = {
        {"FIFO desk", "common/desk.jpg", true, kStockDeskLine + "ok!\n" + kDeskLine, "not a regular file"},
        {"FIFO image", "ui/raw/y.png", true, DeskTranscript(false) + "Bake material ui/raw/y.png...",
         "not a regular file"},
        {"link loop desk", "common/desk.jpg", false, kStockDeskLine + "ok!\n" + kDeskLine,
         "too many levels of symbolic links"},
        {"link loop image", "ui/raw/y.png", false, DeskTranscript(false) + "Bake material ui/raw/y.png...",
         "too many levels of symbolic links"},
    };
    for (const SpecialFileCase& c : cases) {
        SCOPED_TRACE(c.what);
        GameFolder game;
        game.SetDeskColors(kStock, kGreenFelt);
        std::filesystem::remove(game / c.path);
        if (c.fifo) {
            ASSERT_EQ(mkfifo((game / c.path).c_str(), 0644), 0);
        } else {
            std::filesystem::create_symlink(std::filesystem::path(c.path).filename(), game / c.path);
        }
        WriteFileBytes(game / "ui/config.txt", "previous settings");

        FifoWatchdog watchdog(game / c.path);
        const ToolRun run = game.Run();
        EXPECT_FALSE(watchdog.Stop()) << "the tool waited on the FIFO";

        EXPECT_EQ(run.out, c.transcript);
        EXPECT_EQ(run.exitStatus, 1);
        EXPECT_EQ(run.err, std::string("deskbake: failed: ") + c.path + ": " + c.reason + "\n");
        EXPECT_EQ(game.Names("ui"), (std::vector<std::string>{"config.txt", "raw"}));
        EXPECT_EQ(ReadFileBytes(game / "ui/config.txt"), "previous settings");
    }
}

}  // namespace
#endif
