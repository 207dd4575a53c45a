// The bakery hands its files to the writer, which makes a group of them
// durable with one device flush before each is named in turn: a flush
// refused fails the run at the group's first material, as a serial run
// fails at its file, at any worker count. (How files are grouped is the
// writer's, group_writer_test.cpp; that any worker count gives the serial
// run's transcript and files, parallel_bake_test.cpp.)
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
        MaterialBakery(names, workers, 0).Bake(nullptr);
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
