// The PNG encoder's row filters: every filter the encoder can pick, and the
// per-row choice, must give back the surface's bytes exactly when the file
// is read by libpng. Noise reaches every branch of the Paeth predictor and
// every carry of the byte arithmetic; rows that mostly repeat the row above
// take Up where the others take no filter. Then the filters and level chosen
// per image, images of few colours written as a palette, and sizes too
// large for memory.
#include <gtest/gtest.h>

#include <array>
#include <climits>
#include <cstring>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "fixture_images.h"
#include "noise_picture.h"
#include "platform/codec/writer/png_encode.h"
#include "platform/vocabulary/load_failure.h"
#include "scratch_folder.h"
#include "surface_comparison.h"
#include "surface_helpers.h"

namespace {

const char* const kFilteringNames[] = {"None",   "Sub",         "Up", "Average", "Paeth",
                                       "PerRow", "UpOnRepeats", "ChosenPerImage"};

struct FilterCase {
    const char* name;
    PngEncodeSettings settings;
};

// A case's name and its bits per pixel, as the test's name.
std::string CaseName(const ::testing::TestParamInfo<std::tuple<FilterCase, int>>& info) {
    return std::string(std::get<0>(info.param).name) + "_" + std::to_string(std::get<1>(info.param));
}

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

// Beside the candidates below: the tool's own choice, the one filter no
// candidate uses, and the strongest level.
const FilterCase kFilterCases[] = {
    {"ChosenPerImage", kPngEncodeSettings},
    {"Average", {PngFiltering::kAverage, 6}},
    {"PerRowChoiceStrongest", {PngFiltering::kPerRow, 12}},
};

INSTANTIATE_TEST_SUITE_P(Filters, PngFilterRoundTrip,
                         ::testing::Combine(::testing::ValuesIn(kFilterCases), ::testing::Values(24, 32)),
                         CaseName);

// Every setting the encoder can take writes a file that reads back: each
// candidate of the per-image choice, and the settings tiny and small images
// take without a choice.
std::vector<FilterCase> CandidateCases() {
    static const std::vector<std::pair<std::string, PngEncodeSettings>> named = [] {
        std::vector<std::pair<std::string, PngEncodeSettings>> list;
        auto add = [&](const std::string& prefix, const PngEncodeSettings& c) {
            list.emplace_back(prefix + kFilteringNames[static_cast<size_t>(c.filtering)] + "Level" +
                                  std::to_string(c.deflateLevel),
                              c);
        };
        for (size_t i = 0; i < kPngCandidateCount; ++i) {
            add("", PngCandidate(i));
        }
        add("Tiny", kPngTinyImageSettings);
        add("Small", kPngSmallImageSettings);
        return list;
    }();
    std::vector<FilterCase> cases;
    for (const auto& [name, settings] : named) {
        cases.push_back({name.c_str(), settings});
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Candidates, PngFilterRoundTrip,
                         ::testing::Combine(::testing::ValuesIn(CandidateCases()), ::testing::Values(24, 32)),
                         CaseName);

std::string Encoded(const ImageSurface& surface, const PngEncodeSettings& settings) {
    EncodedImage file;
    LoadFailure failure = LoadFailure::kCannotRead;
    EXPECT_TRUE(BuildPngFile(surface, settings, file, failure)) << LoadFailureText(failure);
    return file.bytes ? std::string(reinterpret_cast<const char*>(file.bytes.get()), file.size) : std::string();
}

// A picture of `colours` colours (and, at 32 bits, alphas), in runs along
// the rows, as flat art has them. Among them are colours that differ only
// in alpha, and colours under alpha 0, which a palette must keep apart like
// any other.
OwnedSurface FewColours(int width, int height, int bitsPerPixel, unsigned colours, unsigned seed) {
    std::mt19937 random(seed);
    std::vector<uint32_t> table(colours);
    for (unsigned i = 0; i < colours; ++i) {
        const uint32_t alpha = bitsPerPixel == 32 ? (i % 4 == 0 ? 0u : i % 4 == 1 ? 255u : 40u * (i % 7)) : 255u;
        // At 32 bits, i and i + 1 share a colour and differ in alpha.
        const uint32_t rgb = ((bitsPerPixel == 32 ? i / 2 : i) * 0x010305u) & 0xFFFFFFu;
        table[i] = (alpha << 24) | rgb;
    }
    OwnedSurface owned(width, height, bitsPerPixel == 32);
    uint32_t colour = table[0];
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // Every colour at least once, then runs of random ones.
            const size_t at = size_t(y) * size_t(width) + size_t(x);
            if (at < colours) {
                colour = table[at];
            } else if (random() % 5 == 0) {
                colour = table[random() % colours];
            }
            std::memcpy(owned.Pixel(x, y), &colour, size_t(bitsPerPixel / 8));
        }
    }
    return owned;
}

uint8_t ColourType(const std::string& file) { return file.size() > 25 ? uint8_t(file[25]) : 0; }

class PngPaletteRoundTrip : public ::testing::TestWithParam<std::tuple<FilterCase, int>> {};

// Every setting writes a palette image's indices that read back as the
// surface's pixels, alpha and hidden colours too.
TEST_P(PngPaletteRoundTrip, GivesBackEveryPixel) {
    const auto& [filterCase, bitsPerPixel] = GetParam();
    PngEncodeSettings settings = filterCase.settings;
    settings.colours = PngColours::kPaletteWhereItFits;
    const OwnedSurface owned = FewColours(61, 40, bitsPerPixel, 200, 7);
    const std::string bytes = Encoded(owned.surface, settings);
    EXPECT_EQ(ColourType(bytes), 3);
    ScratchFolder folder;
    WriteFileBytes(folder / "palette.png", bytes);
    EXPECT_EQ(PngMismatch(folder / "palette.png", owned.surface), "");
}

std::vector<FilterCase> PaletteCases() {
    std::vector<FilterCase> cases = CandidateCases();
    cases.push_back({"ChosenPerImage", kPngEncodeSettings});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Candidates, PngPaletteRoundTrip,
                         ::testing::Combine(::testing::ValuesIn(PaletteCases()), ::testing::Values(24, 32)),
                         CaseName);

// A palette holds 256 colours and no more: one colour beyond, and the image
// is written in true colour. Either way every pixel reads back, and a
// surface with alpha reads back with alpha even where every pixel is
// opaque. Large enough for the choice to sample the indices.
TEST(PngEncode, PaletteUpTo256ColoursTrueColourBeyond) {
    struct Case {
        unsigned colours;
        int bitsPerPixel;
        bool opaque;
        uint8_t colourType;
    };
    const Case cases[] = {{256, 24, true, 3}, {256, 32, false, 3}, {256, 32, true, 3},
                          {257, 24, true, 2}, {257, 32, false, 6}, {1, 32, true, 3}};
    for (const Case& c : cases) {
        OwnedSurface owned = FewColours(700, 500, c.bitsPerPixel, c.colours, 3);
        if (c.opaque && c.bitsPerPixel == 32) {
            for (int y = 0; y < 500; ++y) {
                for (int x = 0; x < 700; ++x) {
                    owned.Pixel(x, y)[3] = 255;
                }
            }
        }
        const std::string bytes = Encoded(owned.surface, kPngEncodeSettings);
        const std::string what = std::to_string(c.colours) + " colours at " + std::to_string(c.bitsPerPixel) +
                                 (c.opaque ? " bits, opaque" : " bits");
        EXPECT_EQ(ColourType(bytes), c.colourType) << what;
        ScratchFolder folder;
        WriteFileBytes(folder / "image.png", bytes);
        EXPECT_EQ(PngMismatch(folder / "image.png", owned.surface), "") << what;
    }
}

// Up on the rows that mostly repeat the row above, no filter on the others:
// where no row repeats, the bytes of no filter; where rows do, other bytes,
// and still every pixel back. Every other row repeats the one above, whole
// or in all but its last pixel.
TEST(PngEncode, UpOnRepeatedRowsOnlyAndEveryByteBack) {
    const PngEncodeSettings upOnRepeats{PngFiltering::kUpOnRepeats, 4};
    const PngEncodeSettings none{PngFiltering::kNone, 4};
    for (const int channels : {3, 4}) {
        const OwnedSurface noise(NoisePicture(37, 12, channels, 3));
        EXPECT_EQ(Encoded(noise.surface, upOnRepeats), Encoded(noise.surface, none)) << channels << " channels";

        OwnedSurface repeats(NoisePicture(37, 12, channels, 3));
        for (int y = 1; y < 12; y += 2) {
            for (int x = 0; x < (y % 4 == 1 ? 37 : 36); ++x) {
                std::memcpy(repeats.Pixel(x, y), repeats.Pixel(x, y - 1), size_t(channels));
            }
        }
        const std::string file = Encoded(repeats.surface, upOnRepeats);
        EXPECT_NE(file, Encoded(repeats.surface, none)) << channels << " channels";
        ScratchFolder folder;
        WriteFileBytes(folder / "repeats.png", file);
        EXPECT_EQ(PngMismatch(folder / "repeats.png", repeats.surface), "") << channels << " channels";
    }
}

// Large surfaces for the choice, in memory order (blue, green, red, alpha).
// Noise: every byte random, which no predictor helps and which a quick
// level compresses as well as a thorough one. Gradient: smooth in both
// directions with a little grain, where a predictor turns each row into
// small differences.
void FillNoise(OwnedSurface& owned, unsigned seed) {
    std::mt19937 random(seed);
    for (int y = 0; y < owned.surface.height; ++y) {
        for (int x = 0; x < owned.surface.width; ++x) {
            for (int i = 0; i < owned.surface.bitsPerPixel / 8; ++i) {
                owned.Pixel(x, y)[i] = static_cast<uint8_t>(0x40 + (random() & 0x3F));
            }
        }
    }
}

void FillGradient(OwnedSurface& owned, unsigned seed) {
    std::mt19937 random(seed);
    for (int y = 0; y < owned.surface.height; ++y) {
        for (int x = 0; x < owned.surface.width; ++x) {
            for (int i = 0; i < owned.surface.bitsPerPixel / 8; ++i) {
                owned.Pixel(x, y)[i] = static_cast<uint8_t>((x * (i + 1) + y * 2) / 7 + (random() & 1));
            }
        }
    }
}

// Pixel art: blocks of 8 x 8 pixels in a few colours, so that seven rows in
// eight repeat the row above and every row is runs of one colour.
void FillPixelArt(OwnedSurface& owned, unsigned seed) {
    std::mt19937 random(seed);
    const size_t across = size_t(owned.surface.width / 8 + 1);
    std::vector<uint32_t> blocks(across * size_t(owned.surface.height / 8 + 1));
    for (uint32_t& block : blocks) {
        block = 0xFF000000u | (0x3F3F3Fu * (random() % 5));
    }
    for (int y = 0; y < owned.surface.height; ++y) {
        for (int x = 0; x < owned.surface.width; ++x) {
            const uint32_t colour = blocks[size_t(y / 8) * across + size_t(x / 8)];
            for (int i = 0; i < owned.surface.bitsPerPixel / 8; ++i) {
                owned.Pixel(x, y)[i] = static_cast<uint8_t>(colour >> (8 * i));
            }
        }
    }
}

struct ChoiceCase {
    const char* name;
    int width;
    int height;
    void (*fill)(OwnedSurface&, unsigned);
    bool (*expected)(const PngEncodeSettings&);
};

void PrintTo(const ChoiceCase& c, std::ostream* os) { *os << c.name; }

class PngChoice : public ::testing::TestWithParam<ChoiceCase> {};

TEST_P(PngChoice, FollowsTheContent) {
    const ChoiceCase& c = GetParam();
    OwnedSurface owned(c.width, c.height, true);
    c.fill(owned, 5);
    PngEncodeSettings chosen{};
    ASSERT_TRUE(ChoosePngSettings(owned.surface, chosen));
    EXPECT_TRUE(c.expected(chosen)) << kFilteringNames[static_cast<size_t>(chosen.filtering)] << ", level "
                                    << chosen.deflateLevel;
}

INSTANTIATE_TEST_SUITE_P(
    Content, PngChoice,
    ::testing::Values(
        // Tiny images are not sampled: no filter at their own level, up to
        // 128 x 128 pixels and no further.
        ChoiceCase{"TinyGradient", 128, 128, FillGradient,
                   [](const PngEncodeSettings& s) {
                       return s.filtering == PngFiltering::kNone &&
                              s.deflateLevel == kPngTinyImageSettings.deflateLevel;
                   }},
        ChoiceCase{"JustOverTinyNoise", 129, 128, FillNoise,
                   [](const PngEncodeSettings& s) {
                       return s.filtering == PngFiltering::kUpOnRepeats &&
                              s.deflateLevel == kPngSmallImageSettings.deflateLevel;
                   }},
        // Small images are not sampled: no filter (Up on repeated rows) at
        // their own level.
        ChoiceCase{"SmallNoise", 256, 256, FillNoise,
                   [](const PngEncodeSettings& s) {
                       return s.filtering == PngFiltering::kUpOnRepeats &&
                              s.deflateLevel == kPngSmallImageSettings.deflateLevel;
                   }},
        // Noise: no filter, and the quick level.
        ChoiceCase{"LargeNoise", 1024, 512, FillNoise,
                   [](const PngEncodeSettings& s) {
                       return s.filtering == PngFiltering::kNone && s.deflateLevel == kPngCandidateLevels[0];
                   }},
        // Pixel art is runs and repeats: Up on the repeated rows and no
        // filter on the others, at the middle or the thorough level.
        ChoiceCase{"LargePixelArt", 1024, 512, FillPixelArt,
                   [](const PngEncodeSettings& s) {
                       return s.filtering == PngFiltering::kUpOnRepeats && s.deflateLevel >= kPngCandidateLevels[1];
                   }},
        // A gradient: a filter on every row.
        ChoiceCase{"LargeGradient", 1024, 512, FillGradient,
                   [](const PngEncodeSettings& s) { return s.filtering != PngFiltering::kNone; }}),
    [](const auto& info) { return std::string(info.param.name); });

// The choice is made from the pixels alone: encoding the same surfaces on
// several threads at once gives the bytes of one thread.
TEST(PngEncode, SameBytesOnOneThreadAndOnMany) {
    std::vector<std::unique_ptr<OwnedSurface>> surfaces;
    for (unsigned i = 0; i < 4; ++i) {
        surfaces.push_back(std::make_unique<OwnedSurface>(768, 400, i % 2 == 0));
        (i < 2 ? FillNoise : FillGradient)(*surfaces.back(), i);
    }
    auto encode = [&](size_t i) {
        EncodedImage file;
        LoadFailure failure = LoadFailure::kCannotRead;
        EXPECT_TRUE(BuildPngFile(surfaces[i]->surface, kPngEncodeSettings, file, failure)) << LoadFailureText(failure);
        return std::string(reinterpret_cast<const char*>(file.bytes.get()), file.size);
    };
    std::vector<std::string> serial;
    for (size_t i = 0; i < surfaces.size(); ++i) {
        serial.push_back(encode(i));
    }
    std::vector<std::string> parallel(surfaces.size());
    std::vector<std::thread> threads;
    for (size_t i = 0; i < surfaces.size(); ++i) {
        threads.emplace_back([&, i] { parallel[i] = encode(i); });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    for (size_t i = 0; i < surfaces.size(); ++i) {
        EXPECT_TRUE(parallel[i] == serial[i]) << "surface " << i;
        EXPECT_FALSE(serial[i].empty());
    }
}

// Sizes too large for memory fail the encode as such, before any pixel is
// read. In the 32-bit build (the Windows unit tests) their products do not
// fit a size_t: 2^30 RGBA pixels make a row of 2^32 bytes, which wraps to
// none, and only the checked products keep the encoder from filtering such
// rows into a few bytes. In a 64-bit build the sizes fit and the memory is
// refused (2^49 bytes of filtered rows and more).
TEST(PngEncode, SizesTooLargeForMemoryFailAsOutOfMemory) {
    struct Case {
        int32_t width;
        int32_t height;
        PngEncodeSettings settings;
    };
    const Case cases[] = {
        {INT32_MAX, INT32_MAX, kPngEncodeSettings},
        {INT32_MAX, INT32_MAX, PngCandidate(0)},
        {int32_t{1} << 30, int32_t{1} << 17, PngCandidate(0)},
    };
    uint8_t pixel[4] = {};
    for (const Case& c : cases) {
        ImageSurface huge;
        huge.bits = pixel;
        huge.width = c.width;
        huge.height = c.height;
        huge.pitch = 0;
        huge.bitsPerPixel = 32;
        huge.hasAlpha = true;
        EncodedImage file;
        LoadFailure failure = LoadFailure::kCannotRead;
        EXPECT_FALSE(BuildPngFile(huge, c.settings, file, failure)) << c.width << " x " << c.height;
        EXPECT_EQ(failure, LoadFailure::kOutOfMemory) << c.width << " x " << c.height;
    }
}

// A surface large enough to be sampled still reads back exactly, and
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
