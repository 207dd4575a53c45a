/*
 * Checks the tint rule in three steps: known colours pin TintPixel, then TintPixel serves as the
 * reference for whole surfaces and for the lookup table. The desk colour reaches the code under
 * test through the global g_deskColor, so each test sets it before calling TintPixel or
 * BuildTintTable. A table belongs to the desk colour it was built with and has to be rebuilt when
 * that changes.
 */
#include "color/tint.h"

#include <gtest/gtest.h>

#include <random>

#include "run_state.h"
#include "surface_helpers.h"

namespace {

struct TintCase {
    ColorRGBA desk;
    ColorRGBA pixel;
    // Only r, g and b are compared; the result's alpha is checked against the pixel's own, so the
    // alpha written here has no effect.
    ColorRGBA expected;
};

// GoogleTest finds this by argument-dependent lookup, so it stays in the namespace of TintCase.
// The int casts make the components print as numbers, not characters.
void PrintTo(const TintCase& c, std::ostream* os) { *os << "desk " << int(c.desk.r) << "," << int(c.desk.g) << "," << int(c.desk.b) << " pixel " << int(c.pixel.r) << "," << int(c.pixel.g) << "," << int(c.pixel.b); }

class TintPixelRule : public ::testing::TestWithParam<TintCase> {};

TEST_P(TintPixelRule, TruncatesCapsAndKeepsAlpha) {
    const TintCase& c = GetParam();
    g_deskColor = c.desk;
    const ColorRGBA result = TintPixel(c.pixel);
    EXPECT_EQ(result.r, c.expected.r);
    EXPECT_EQ(result.g, c.expected.g);
    EXPECT_EQ(result.b, c.expected.b);
    EXPECT_EQ(result.a, c.pixel.a) << "alpha passes through";
}

// The brightness is 2r + g, and D is that sum for the desk colour. In the second case D = 240 and
// the pixel gives 122, so 90, 60, 30 scale to 45.75, 30.5, 15.25 and truncate to 45, 30, 15. In
// the third both are 49, yet rounding the quotient first leaves 1 just under 1, hence 0.
INSTANTIATE_TEST_SUITE_P(
    KnownPixels, TintPixelRule,
    ::testing::Values(
        TintCase{{100, 50, 200, 0}, {128, 64, 10, 7}, {128, 64, 255, 0}},   // 256 saturates at 255
        TintCase{{90, 60, 30, 0}, {51, 20, 7, 0}, {45, 30, 15, 0}},         // truncation
        TintCase{{1, 47, 1, 0}, {1, 47, 1, 99}, {0, 47, 0, 0}},             // quotient rounded first
        TintCase{{100, 50, 200, 0}, {100, 50, 200, 0}, {100, 50, 200, 0}},  // stays the desk colour
        TintCase{{100, 50, 200, 0}, {255, 255, 255, 0}, {255, 153, 255, 0}},
        TintCase{{120, 110, 90, 0}, {200, 180, 160, 0}, {198, 182, 149, 0}},
        TintCase{{100, 50, 200, 0}, {0, 0, 255, 0}, {0, 0, 0, 0}},          // pure blue goes black
        TintCase{{0, 0, 255, 0}, {200, 100, 50, 0}, {0, 0, 0, 0}},          // D = 0
        TintCase{{0, 0, 0, 0}, {255, 255, 255, 0}, {0, 0, 0, 0}}));

TEST(TintSurface, GivesTintPixelForEveryPixelAndKeepsAlpha) {
    // The fixed seed gives the same bytes on each run, so a failure can be repeated.
    std::mt19937 random(7);
    for (ColorRGBA desk : {ColorRGBA{1, 47, 1, 0}, ColorRGBA{46, 90, 216, 0}, ColorRGBA{255, 255, 255, 0},
                           ColorRGBA{0, 0, 9, 0}, ColorRGBA{3, 0, 250, 0}}) {
        g_deskColor = desk;
        TintTable table;
        BuildTintTable(table);
        for (int bitsPerPixel : {24, 32}) {
            OwnedSurface owned(37, 11, bitsPerPixel == 32);
            std::vector<uint8_t> before;
            for (int y = 0; y < 11; ++y) {
                for (int x = 0; x < 37; ++x) {
                    for (int i = 0; i < bitsPerPixel / 8; ++i) {
                        owned.Pixel(x, y)[i] = static_cast<uint8_t>(random());
                        // Stored without row padding, so the index below advances by 3 or 4 bytes
                        // a pixel while Pixel steps rows by the pitch.
                        before.push_back(owned.Pixel(x, y)[i]);
                    }
                }
            }
            TintSurface(owned.surface, table);
            size_t at = 0;
            for (int y = 0; y < 11; ++y) {
                for (int x = 0; x < 37; ++x, at += bitsPerPixel / 8) {
                    // Memory order is blue, green, red, so red is at offset 2. Alpha is passed as
                    // 0 because it is compared separately.
                    const ColorRGBA expected = TintPixel({before[at + 2], before[at + 1], before[at], 0});
                    const uint8_t* pixel = owned.Pixel(x, y);
                    ASSERT_EQ(pixel[0], expected.b);
                    ASSERT_EQ(pixel[1], expected.g);
                    ASSERT_EQ(pixel[2], expected.r);
                    if (bitsPerPixel == 32) {
                        ASSERT_EQ(pixel[3], before[at + 3]) << "alpha must not change";
                    }
                }
            }
        }
    }
}

TEST(TintTable, CoversEveryBrightnessWithTheRule) {
    // Every (red, green) pair must find its result in the table at 2r + g.
    g_deskColor = {77, 13, 201, 0};
    TintTable table;
    BuildTintTable(table);
    for (int r = 0; r < 256; ++r) {
        for (int g = 0; g < 256; ++g) {
            const ColorRGBA expected = TintPixel({uint8_t(r), uint8_t(g), 0, 0});
            // Runs from 0 to 765, and different pairs share a level: (1, 0) and (0, 2) both read
            // entry 2.
            const int level = 2 * r + g;
            ASSERT_EQ(table.packed[level] & 0xFF, expected.b);
            ASSERT_EQ((table.packed[level] >> 8) & 0xFF, expected.g);
            ASSERT_EQ((table.packed[level] >> 16) & 0xFF, expected.r);
            ASSERT_EQ(table.packed[level] >> 24, 0u) << "the alpha byte must come from the pixel";
        }
    }
}

}  // namespace
