// Workers stage their files (write and flush them ahead) and the run's
// thread only names them. Staging is a head start and never a way to fail:
// a flush refused on a worker leaves that file to the run's thread, which
// writes it as a serial run does.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "color/material_pipeline.h"
#include "fixture_images.h"
#include "noise_picture.h"
#include "refused_flushes.h"
#include "scratch_folder.h"

namespace {

struct Bake {
    bool failed = false;
    size_t refusedFlushes = 0;
    std::string transcript;
    std::map<std::string, std::string> files;  // every entry of ui/ but raw, with its bytes
};

// Bakes forty materials of the stock desk (written unchanged) in a scratch
// game folder, with the flushes `refused` refuses.
Bake BakeInScratchFolder(unsigned workers, RefusedFlushes refused) {
    ScratchFolder game;
    game.MakeFolder("ui/raw");
    std::vector<std::string> names;
    for (int i = 0; i < 40; ++i) {
        names.push_back(std::to_string(i) + ".png");
        WritePng(game / ("ui/raw/" + names.back()), NoisePicture(4 + i * 3, 9, 4, i));
    }
    const std::filesystem::path home = std::filesystem::current_path();
    std::filesystem::current_path(game.path());
    Bake bake;
    testing::internal::CaptureStdout();
    RefuseFlushes(refused);
    try {
        MaterialBakery(names, workers).Bake(nullptr);
    } catch (...) {
        bake.failed = true;
    }
    bake.refusedFlushes = RefusedFlushCount();
    RefuseFlushes(RefusedFlushes::kNone);
    bake.transcript = testing::internal::GetCapturedStdout();
    std::filesystem::current_path(home);
    for (const auto& entry : std::filesystem::directory_iterator(game / "ui")) {
        const std::string name = entry.path().filename().string();
        if (name != "raw") {
            bake.files[name] = ReadFileBytes(entry.path().string());
        }
    }
    return bake;
}

std::vector<std::string> NamesOf(const std::map<std::string, std::string>& files) {
    std::vector<std::string> names;
    for (const auto& file : files) {
        names.push_back(file.first);
    }
    return names;
}

TEST(StagedFiles, ThatWorkersCannotFlushAreWrittenByTheRunsThread) {
    const Bake serial = BakeInScratchFolder(1, RefusedFlushes::kNone);
    const Bake parallel = BakeInScratchFolder(4, RefusedFlushes::kOnOtherThreads);

    EXPECT_FALSE(serial.failed);
    EXPECT_EQ(serial.files.size(), 40u);
    EXPECT_GT(parallel.refusedFlushes, 0u) << "no worker staged a file";
    EXPECT_FALSE(parallel.failed);
    EXPECT_EQ(parallel.transcript, serial.transcript);
    EXPECT_EQ(NamesOf(parallel.files), NamesOf(serial.files)) << "a file missing or left over";
    EXPECT_TRUE(parallel.files == serial.files) << "the bytes of a file differ";
}

}  // namespace
