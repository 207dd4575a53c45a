// Baked files are written ahead without a flush each, and a group of them is
// made durable with one device flush before each is named in turn: the same
// transcript and bytes as one flush a file, at any worker count, with a
// flush for a group, and a flush refused fails the run at the group's first
// material, as a serial run fails at its file.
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
    size_t flushes = 0;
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
        MaterialBakery(names, workers, 0).Bake(nullptr);
    } catch (...) {
        bake.failed = true;
    }
    bake.refusedFlushes = RefusedFlushCount();
    bake.flushes = FlushCount();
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

TEST(GroupedFlushes, GiveTheSerialTranscriptAndBytesWithAFlushAGroup) {
    const Bake serial = BakeInScratchFolder(1, RefusedFlushes::kNone);
    const Bake parallel = BakeInScratchFolder(4, RefusedFlushes::kNone);

    EXPECT_FALSE(serial.failed);
    EXPECT_EQ(serial.files.size(), 40u);
    EXPECT_FALSE(parallel.failed);
    EXPECT_EQ(parallel.transcript, serial.transcript);
    EXPECT_EQ(NamesOf(parallel.files), NamesOf(serial.files)) << "a file missing or left over";
    EXPECT_TRUE(parallel.files == serial.files) << "the bytes of a file differ";
    // A group is put in place when it is 100 ms old: a flush a file would
    // be forty, and a slow (sanitized) build makes a few more groups.
    for (const Bake* bake : {&serial, &parallel}) {
        EXPECT_GE(bake->flushes, 1u);
        EXPECT_LT(bake->flushes, 40u);
    }
}

// A refused flush fails the group's first material: the flush of the first
// group is refused, nothing is put in place, and the transcript stops at
// the first material's line.
TEST(GroupedFlushes, ARefusedFlushFailsTheGroupsFirstMaterial) {
    for (unsigned workers : {1u, 4u}) {
        SCOPED_TRACE(workers);
        const Bake bake = BakeInScratchFolder(workers, RefusedFlushes::kAll);

        EXPECT_TRUE(bake.failed);
        EXPECT_EQ(bake.refusedFlushes, 1u);
        EXPECT_EQ(bake.transcript, "Bake material ui/raw/0.png...");
        EXPECT_TRUE(bake.files.empty()) << "nothing is put in place";
    }
}

}  // namespace
