#include "color/average_color.h"

#include <gtest/gtest.h>

#include "noise_picture.h"
#include "surface_helpers.h"

namespace {

struct UniformCase {
    const char* name;
    int width;
    int height;
    int bitsPerPixel;
    std::vector<uint8_t> bytes;  // one pixel in memory order
    ColorRGBA expected;
};

void PrintTo(const UniformCase& c, std::ostream* os) { *os << c.name; }

class AverageOfUniformImage : public ::testing::TestWithParam<UniformCase> {};

TEST_P(AverageOfUniformImage, FollowsTheSumsFrom255) {
    const UniformCase& c = GetParam();
    OwnedSurface owned(c.width, c.height, c.bitsPerPixel == 32);
    for (int y = 0; y < c.height; ++y) {
        for (int x = 0; x < c.width; ++x) {
            std::copy(c.bytes.begin(), c.bytes.end(), owned.Pixel(x, y));
        }
    }
    const ColorRGBA average = AverageSurfaceColor(owned.surface);
    EXPECT_EQ(average.r, c.expected.r);
    EXPECT_EQ(average.g, c.expected.g);
    EXPECT_EQ(average.b, c.expected.b);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AverageOfUniformImage,
    ::testing::Values(
        UniformCase{"black1x1", 1, 1, 24, {0, 0, 0}, {255, 255, 255, 0}},
        // 510 would keep only its low bits (254); it saturates instead.
        UniformCase{"white1x1", 1, 1, 24, {255, 255, 255}, {255, 255, 255, 0}},
        // 1275 / 4 = 318: low bits would give 62.
        UniformCase{"white2x2", 2, 2, 24, {255, 255, 255}, {255, 255, 255, 0}},
        UniformCase{"black2x2", 2, 2, 24, {0, 0, 0}, {63, 63, 63, 0}},
        UniformCase{"row255", 255, 1, 24, {100, 150, 200}, {201, 151, 101, 0}},
        UniformCase{"square16", 16, 16, 24, {100, 150, 200}, {200, 150, 100, 0}},
        UniformCase{"pureRed", 16, 16, 24, {0, 0, 255}, {255, 0, 0, 0}},
        // A fully transparent pixel counts like an opaque one.
        UniformCase{"transparent", 16, 16, 32, {100, 150, 200, 0}, {200, 150, 100, 0}},
        UniformCase{"opaque", 16, 16, 32, {100, 150, 200, 255}, {200, 150, 100, 0}},
        // Rows long enough that narrow running sums must be emptied midway.
        UniformCase{"longWhiteRow24", 9000, 2, 24, {255, 255, 255}, {255, 255, 255, 0}},
        UniformCase{"longWhiteRow32", 7000, 2, 32, {255, 255, 255, 255}, {255, 255, 255, 0}}),
    [](const ::testing::TestParamInfo<UniformCase>& info) { return info.param.name; });

// Each channel sum starts at 255: (255 + 30 + 50) / 2 = 167 for red, where
// a start at 0 would give 40.
TEST(AverageSurfaceColor, ChannelSumsStartAt255) {
    OwnedSurface owned(2, 1, false);
    const uint8_t bytes[] = {10, 20, 30, 30, 40, 50};
    std::copy(std::begin(bytes), std::end(bytes), owned.surface.bits);
    const ColorRGBA average = AverageSurfaceColor(owned.surface);
    EXPECT_EQ(average.r, 167);
    EXPECT_EQ(average.g, 157);
    EXPECT_EQ(average.b, 147);
}

TEST(AverageSurfaceColor, LargeDeskDoesNotOverflowTheSums) {
    // 3000 x 3000 white pixels: a 32-bit sum overflows past 8,421,503 pixels.
    OwnedSurface owned(3000, 3000, false);
    std::fill(owned.surface.bits, owned.surface.bits + size_t{3000} * 3000 * 3, 255);
    owned.Pixel(0, 0)[0] = 0;  // two blue bytes of 0 pull blue just below 255
    owned.Pixel(1, 0)[0] = 0;
    const ColorRGBA average = AverageSurfaceColor(owned.surface);
    EXPECT_EQ(average.r, 255);
    EXPECT_EQ(average.g, 255);
    EXPECT_EQ(average.b, 254);
}

// No pixels, no colour: black, whatever the sums hold, where the division
// by the pixel count would fault.
TEST(AverageOfSums, WithoutPixelsIsBlack) {
    for (const ChannelSums& sums : {ChannelSums{}, ChannelSums{1000, 2000, 3000, 0}}) {
        const ColorRGBA average = AverageOfSums(sums);
        EXPECT_EQ(average.r, 0);
        EXPECT_EQ(average.g, 0);
        EXPECT_EQ(average.b, 0);
    }
}

// The sums run in blocks of 48 bytes with a tail: widths on both sides of a
// block, at both depths, must give the plain per-pixel sums.
TEST(AverageSurfaceColor, NoiseGivesThePlainSumsAtEveryWidth) {
    for (int bitsPerPixel : {24, 32}) {
        for (int width : {1, 11, 12, 13, 15, 16, 17, 31, 32, 33, 100}) {
            OwnedSurface owned(NoisePicture(width, 5, bitsPerPixel / 8, static_cast<uint32_t>(width)));
            uint64_t sums[3] = {255, 255, 255};
            for (int y = 0; y < 5; ++y) {
                for (int x = 0; x < width; ++x) {
                    for (int i = 0; i < 3; ++i) {
                        sums[i] += owned.Pixel(x, y)[i];
                    }
                }
            }
            const uint64_t pixels = uint64_t(width) * 5;
            const ColorRGBA average = AverageSurfaceColor(owned.surface);
            EXPECT_EQ(average.b, std::min<uint64_t>(sums[0] / pixels, 255)) << bitsPerPixel << " " << width;
            EXPECT_EQ(average.g, std::min<uint64_t>(sums[1] / pixels, 255)) << bitsPerPixel << " " << width;
            EXPECT_EQ(average.r, std::min<uint64_t>(sums[2] / pixels, 255)) << bitsPerPixel << " " << width;
        }
    }
}

}  // namespace
