// The PNG encoder's row filters: every filter the encoder can pick, and the
// per-row choice, must give back the surface's bytes exactly when the file
// is read by libpng. Noise reaches every branch of the Paeth predictor and
// every carry of the byte arithmetic. Then the effort chosen per image.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "fixture_images.h"
#include "noise_picture.h"
#include "platform/png_writer/png_encode.h"
#include "scratch_folder.h"
#include "surface_comparison.h"
#include "surface_helpers.h"

namespace {

struct FilterCase {
    const char* name;
    PngEncodeSettings settings;
};

class PngFilterRoundTrip : public ::testing::TestWithParam<std::tuple<FilterCase, int>> {};

TEST_P(PngFilterRoundTrip, GivesBackEveryByte) {
    const auto& [filterCase, bitsPerPixel] = GetParam();
    // Half the rows noise, half smooth, so the per-row choice varies.
    OwnedSurface owned(NoisePicture(23, 9, bitsPerPixel / 8, bitsPerPixel));
    EncodedImage file;
    LoadFailure failure = LoadFailure::kCannotRead;
    ASSERT_TRUE(BuildPngFile(owned.surface, filterCase.settings, file, failure)) << LoadFailureText(failure);
    ScratchFolder folder;
    WriteFileBytes(folder / "filtered.png", std::string(reinterpret_cast<const char*>(file.bytes.get()), file.size));

    EXPECT_EQ(PngMismatch(folder / "filtered.png", owned.surface), "");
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
    OwnedSurface owned(NoisePicture(512, 300, 4, 3));
    EncodedImage first;
    EncodedImage second;
    LoadFailure failure = LoadFailure::kCannotRead;
    ASSERT_TRUE(BuildPngFile(owned.surface, kPngEncodeSettings, first, failure)) << LoadFailureText(failure);
    ASSERT_TRUE(BuildPngFile(owned.surface, kPngEncodeSettings, second, failure)) << LoadFailureText(failure);
    const std::string bytes(reinterpret_cast<const char*>(first.bytes.get()), first.size);
    EXPECT_EQ(bytes, std::string(reinterpret_cast<const char*>(second.bytes.get()), second.size));

    ScratchFolder folder;
    WriteFileBytes(folder / "textured.png", bytes);
    EXPECT_EQ(PngMismatch(folder / "textured.png", owned.surface), "");
}

}  // namespace
