// Every PngSuite image as a material of a stock-desk run: the tool writes
// each one again with exactly the pixels and the transparency its loader
// reads (the same loader on Linux and in the Windows build).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "tool_surfaces.h"
#include "game_folder.h"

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
        ASSERT_TRUE(LoadImageSurface(loaded, game / ("ui/raw/" + name)));
        Picture written = ReadPng(game / ("ui/" + name));
        ASSERT_EQ(written.width, loaded.width);
        ASSERT_EQ(written.height, loaded.height);
        ASSERT_EQ(written.channels, loaded.bitsPerPixel / 8) << "transparency kept, and only where there is some";
        int worst = 0;
        for (int y = 0; y < loaded.height; ++y) {
            const uint8_t* row = loaded.bits + static_cast<std::ptrdiff_t>(y) * loaded.pitch;
            for (int x = 0; x < loaded.width; ++x) {
                const uint8_t* source = row + x * written.channels;
                const uint8_t* target = written.At(x, y);
                const int order[4] = {2, 1, 0, 3};  // surface bytes run blue, green, red, alpha
                for (int c = 0; c < written.channels; ++c) {
                    worst = std::max(worst, std::abs(int{target[c]} - int{source[order[c]]}));
                }
            }
        }
        EXPECT_EQ(worst, 0);
    }
}

}  // namespace
