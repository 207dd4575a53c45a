// A run stopped at any moment (Ctrl+C, a closed console, a kill) leaves every
// output either as it was or complete, and no temporary file behind.
#include <signal.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <random>

#include "game_folder.h"

namespace {

const ColorRGBA kStock{100, 50, 200, 255};
const ColorRGBA kFelt{46, 90, 216, 255};

Picture NoisePicture(int size, uint32_t seed) {
    std::mt19937 random(seed);
    Picture picture = SolidPicture(size, size, 4, 0, 0, 0);
    for (uint8_t& byte : picture.pixels) {
        byte = static_cast<uint8_t>(random());
    }
    return picture;
}

TEST(InterruptedRun, LeavesOldOrCompleteFilesOnly) {
    GameFolder game;
    game.SetDeskColors(kStock, kFelt);
    // Large enough that encoding takes a while, so signals land mid-save.
    const Picture big = NoisePicture(1200, 1);
    game.AddMaterial("big.png", big);
    game.AddMaterial("second.png", NoisePicture(900, 2));
    const Picture old = NoisePicture(8, 3);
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

}  // namespace
