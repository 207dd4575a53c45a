// The PNG encoder's row filters: every filter the encoder can pick, and the
// per-row choice, must give back the surface's bytes exactly when the file
// is read by libpng. Noise reaches every branch of the Paeth predictor and
// every carry of the byte arithmetic. Then the effort chosen per image.
#include <gtest/gtest.h>

#include <array>
#include <random>
#include <string>

#include "fixture_images.h"
#include "platform/png_writer/png_encode.h"
#include "scratch_folder.h"
#include "surface_helpers.h"

namespace {

struct FilterCase {
    const char* name;
    PngEncodeSettings settings;
};

class PngFilterRoundTrip : public ::testing::TestWithParam<std::tuple<FilterCase, int>> {};

TEST_P(PngFilterRoundTrip, GivesBackEveryByte) {
    const auto& [filterCase, bitsPerPixel] = GetParam();
    OwnedSurface owned(23, 9, bitsPerPixel == 32);
    std::mt19937 random(bitsPerPixel);
    for (int y = 0; y < 9; ++y) {
        for (int x = 0; x < 23; ++x) {
            for (int i = 0; i < bitsPerPixel / 8; ++i) {
                // Half the rows noise, half smooth, so the per-row choice varies.
                owned.Pixel(x, y)[i] = static_cast<uint8_t>(y % 2 ? random() : x * 11 + y * 3 + i);
            }
        }
    }
    EncodedImage file;
    LoadFailure failure = LoadFailure::kCannotRead;
    ASSERT_TRUE(BuildPngFile(owned.surface, filterCase.settings, file, failure)) << LoadFailureText(failure);
    ScratchFolder folder;
    WriteFileBytes(folder / "filtered.png", std::string(reinterpret_cast<const char*>(file.bytes.get()), file.size));

    Picture written = ReadPng(folder / "filtered.png");
    ASSERT_EQ(written.width, 23);
    ASSERT_EQ(written.height, 9);
    ASSERT_EQ(written.channels, bitsPerPixel / 8);
    for (int y = 0; y < 9; ++y) {
        for (int x = 0; x < 23; ++x) {
            const uint8_t* source = owned.Pixel(x, y);
            const uint8_t* pixel = written.At(x, y);
            ASSERT_EQ(pixel[0], source[2]) << x << "," << y;
            ASSERT_EQ(pixel[1], source[1]) << x << "," << y;
            ASSERT_EQ(pixel[2], source[0]) << x << "," << y;
            if (bitsPerPixel == 32) {
                ASSERT_EQ(pixel[3], source[3]) << x << "," << y;
            }
        }
    }
}

const FilterCase kFilterCases[] = {
    {"PerRowChoice", kPngEncodeSettings},
    {"None", {false, 0, 6}},
    {"Sub", {false, 1, 6}},
    {"Up", {false, 2, 6}},
    {"Average", {false, 3, 6}},
    {"Paeth", {false, 4, 1}},
    {"PerRowChoiceStrongest", {true, 0, 12}},
};

INSTANTIATE_TEST_SUITE_P(Filters, PngFilterRoundTrip,
                         ::testing::Combine(::testing::ValuesIn(kFilterCases), ::testing::Values(24, 32)),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) + "_" +
                                    std::to_string(std::get<1>(info.param));
                         });

// The effort chosen per image from its filtered rows (filter bytes
// included): the thorough level unless the image is large and textured.
struct LevelCase {
    const char* name;
    size_t size;
    bool noisy;  // fine noise; otherwise repeating runs, as flat art filters to
    int level;
};

std::string FilteredBytes(const LevelCase& c) {
    std::string bytes(c.size, '\0');
    std::mt19937 random(7);
    for (size_t i = 0; i < bytes.size(); ++i) {
        bytes[i] = static_cast<char>(c.noisy ? 0x60 + (random() & 0x3F) : (i / 300) % 5);
    }
    return bytes;
}

void PrintTo(const LevelCase& c, std::ostream* os) { *os << c.name; }

class DeflateLevelChoice : public ::testing::TestWithParam<LevelCase> {};

TEST_P(DeflateLevelChoice, FollowsTheContent) {
    const std::string bytes = FilteredBytes(GetParam());
    int level = 0;
    ASSERT_TRUE(ChooseDeflateLevel(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), level));
    EXPECT_EQ(level, GetParam().level);
}

INSTANTIATE_TEST_SUITE_P(Levels, DeflateLevelChoice,
                         ::testing::Values(LevelCase{"SmallNoisy", 512 * 1024, true, kThoroughDeflateLevel},
                                           LevelCase{"LargeNoisy", 4 << 20, true, kQuickDeflateLevel},
                                           LevelCase{"LargeRuns", 4 << 20, false, kThoroughDeflateLevel}),
                         [](const auto& info) { return std::string(info.param.name); });

// A surface large enough for the quick level still reads back exactly, and
// encoding it twice gives the same bytes.
TEST(PngEncode, LargeTexturedSurfaceRoundTripsTheSameEveryTime) {
    OwnedSurface owned(512, 300, true);
    std::mt19937 random(3);
    for (int y = 0; y < 300; ++y) {
        for (int x = 0; x < 512; ++x) {
            for (int i = 0; i < 4; ++i) {
                owned.Pixel(x, y)[i] = static_cast<uint8_t>(0x50 + (random() & 0x3F) + x / 16);
            }
        }
    }
    EncodedImage first;
    EncodedImage second;
    LoadFailure failure = LoadFailure::kCannotRead;
    ASSERT_TRUE(BuildPngFile(owned.surface, kPngEncodeSettings, first, failure)) << LoadFailureText(failure);
    ASSERT_TRUE(BuildPngFile(owned.surface, kPngEncodeSettings, second, failure)) << LoadFailureText(failure);
    const std::string bytes(reinterpret_cast<const char*>(first.bytes.get()), first.size);
    EXPECT_EQ(bytes, std::string(reinterpret_cast<const char*>(second.bytes.get()), second.size));

    ScratchFolder folder;
    WriteFileBytes(folder / "textured.png", bytes);
    const Picture written = ReadPng(folder / "textured.png");
    ASSERT_EQ(written.width, 512);
    ASSERT_EQ(written.height, 300);
    for (int y = 0; y < 300; ++y) {
        for (int x = 0; x < 512; ++x) {
            const uint8_t* source = owned.Pixel(x, y);
            const uint8_t* pixel = written.At(x, y);
            ASSERT_EQ((std::array{pixel[0], pixel[1], pixel[2], pixel[3]}),
                      (std::array{source[2], source[1], source[0], source[3]}))
                << x << "," << y;
        }
    }
}

}  // namespace
