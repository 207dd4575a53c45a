// The PNG encoder's row filters: every filter the encoder can pick, and the
// per-row choice, must give back the surface's bytes exactly when the file
// is read by libpng. Noise reaches every branch of the Paeth predictor and
// every carry of the byte arithmetic.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "fixture_images.h"
#include "platform/debian_codecs/png_encode.h"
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
    std::string reason;
    ASSERT_TRUE(BuildPngFile(owned.surface, filterCase.settings, file, reason)) << reason;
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

}  // namespace
