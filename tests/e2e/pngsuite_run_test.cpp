// Every PngSuite image as a material of a stock-desk run: the tool writes
// each one again with exactly the pixels and the transparency its loader
// reads (the same loader on Linux and in the Windows build).
#include <gtest/gtest.h>

#include <filesystem>

#include "game_folder.h"
#include "platform/image_codec.h"
#include "surface_comparison.h"

namespace {

TEST(PngSuiteRun, StockDeskRewritesEveryImageWithItsOwnPixels) {
    GameFolder game;
    game.SetDeskColors({9, 8, 7, 0}, {9, 8, 7, 0});
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(std::string(DESKBAKE_TEST_DATA) + "/pngsuite")) {
        if (entry.path().extension() == ".png") {
            names.push_back(entry.path().filename().string());
            std::filesystem::copy_file(entry.path(), game / ("ui/raw/" + names.back()));
        }
    }
    ASSERT_FALSE(names.empty());

    const ToolRun run = game.Run();

    ASSERT_EQ(run.exitStatus, 0) << run.err;
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        ImageSurface loaded;
        LoadFailure failure = LoadFailure::kCannotRead;
        ASSERT_TRUE(DecodeImageFile(game / ("ui/raw/" + name), loaded, failure)) << LoadFailureText(failure);
        // Transparency kept, and only where there is some.
        EXPECT_EQ(PngMismatch(game / ("ui/" + name), loaded), "");
    }
}

}  // namespace
