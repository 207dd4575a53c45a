// Every PngSuite colour type and depth must load to the 24- or 32-bit surface
// a reference unpacking of the raw samples gives, byte for byte, and each
// interlaced file to the same surface as its plain twin.
#include <png.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "tool_surfaces.h"

namespace {

// Each test decodes one file twice and compares the results. UnpackReference reads the packed
// samples through libpng and works out colour, depth scaling and transparency by hand, using
// Sample and ToEightBits. LoadImageSurface then loads the same file, and its interlaced twin where
// one exists, and SurfaceBytes strips the row padding so both sides are plain byte lists. The last
// checks move the surface, so they come after everything that reads its pixels.
const std::string kSuite = std::string(DESKBAKE_TEST_DATA) + "/pngsuite/";

// The expected surface bytes (BGR or BGRA), unpacked here from the raw
// samples without libpng's transformations.
struct Expected {
    int width = 0;
    int height = 0;
    bool alpha = false;
    std::vector<uint8_t> bytes;
};

// The index counts samples, not pixels, from the start of the row. Below 8 bits the first sample
// sits in the highest bits: at depth 2, index 5 is the second sample of byte 1, so the shift is 4
// and the mask 3.
unsigned Sample(const png_bytep row, int index, int depth) {
    if (depth == 16) {
        return (unsigned{row[2 * index]} << 8) | row[2 * index + 1];
    }
    if (depth == 8) {
        return row[index];
    }
    const int perByte = 8 / depth;
    const int shift = 8 - depth * (index % perByte + 1);
    return (row[index / perByte] >> shift) & ((1u << depth) - 1);
}

uint8_t ToEightBits(unsigned value, int depth) {
    if (depth == 16) {
        // Adding half the divisor rounds to nearest: 128 gives 0 and 129 gives 1. The largest
        // product, 65535 * 255 + 32767, still fits in 32 bits.
        return static_cast<uint8_t>((value * 255 + 32767) / 65535);  // rounded
    }
    // The divisor is 1, 3, 15 or 255, each of which divides 255, so nothing is lost: at depth 4, 5
    // becomes 85.
    return static_cast<uint8_t>(value * 255 / ((1u << depth) - 1));
}

Expected UnpackReference(const std::string& path) {
    FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        // A fatal assertion needs a void function, so this records the failure and returns an
        // empty result.
        ADD_FAILURE() << "cannot open " << path;
        return {};
    }
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_init_io(png, file);
    png_read_info(png, info);
    // Has to precede png_read_update_info. It affects how passes are read, not the sample values,
    // so the rows stay packed at the file's own depth.
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    const int width = static_cast<int>(png_get_image_width(png, info));
    const int height = static_cast<int>(png_get_image_height(png, info));
    const int depth = png_get_bit_depth(png, info);
    const int type = png_get_color_type(png, info);
    std::vector<std::vector<png_byte>> rows(height, std::vector<png_byte>(png_get_rowbytes(png, info)));
    std::vector<png_bytep> pointers;
    for (auto& row : rows) {
        pointers.push_back(row.data());
    }
    png_read_image(png, pointers.data());

    png_colorp palette = nullptr;
    int paletteSize = 0;
    png_bytep paletteAlpha = nullptr;
    int alphaCount = 0;
    png_color_16p key = nullptr;
    if (type == PNG_COLOR_TYPE_PALETTE) {
        // The palette, like the tRNS data fetched below, belongs to libpng's structs and must be
        // used before they are destroyed.
        png_get_PLTE(png, info, &palette, &paletteSize);
    }
    const bool hasKey = png_get_tRNS(png, info, &paletteAlpha, &alphaCount, &key) != 0;

    // One tRNS chunk gives the whole image an alpha byte, even if every pixel turns out opaque.
    Expected expected{width, height, (type & PNG_COLOR_MASK_ALPHA) != 0 || hasKey, {}};
    const int channels = png_get_channels(png, info);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            unsigned raw[4] = {};
            for (int c = 0; c < channels; ++c) {
                // Samples are interleaved: pixel 2 of an RGB row is samples 6, 7 and 8.
                raw[c] = Sample(rows[y].data(), x * channels + c, depth);
            }
            uint8_t r, g, b, a = 255;
            if (type == PNG_COLOR_TYPE_PALETTE) {
                r = palette[raw[0]].red;
                g = palette[raw[0]].green;
                b = palette[raw[0]].blue;
                // A tRNS may be shorter than the palette; indices past its end are opaque. Without
                // one, alphaCount stays 0.
                a = static_cast<int>(raw[0]) < alphaCount ? paletteAlpha[raw[0]] : 255;
            } else if ((type & PNG_COLOR_MASK_COLOR) == 0) {
                r = g = b = ToEightBits(raw[0], depth);
                if (type & PNG_COLOR_MASK_ALPHA) {
                    a = ToEightBits(raw[1], depth);
                } else if (hasKey && raw[0] == key->gray) {
                    // The key is matched on raw samples, since distinct 16-bit greys such as 127
                    // and 128 both scale to 0. The pixel keeps its colour bytes.
                    a = 0;
                }
            } else {
                r = ToEightBits(raw[0], depth);
                g = ToEightBits(raw[1], depth);
                b = ToEightBits(raw[2], depth);
                if (type & PNG_COLOR_MASK_ALPHA) {
                    a = ToEightBits(raw[3], depth);
                } else if (hasKey && raw[0] == key->red && raw[1] == key->green && raw[2] == key->blue) {
                    a = 0;
                }
            }
            expected.bytes.insert(expected.bytes.end(), {b, g, r});
            if (expected.alpha) {
                expected.bytes.push_back(a);
            }
        }
    }
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(file);
    return expected;
}

std::vector<uint8_t> SurfaceBytes(const ImageSurface& surface) {
    std::vector<uint8_t> bytes;
    const int rowBytes = surface.width * surface.bitsPerPixel / 8;
    for (int y = 0; y < surface.height; ++y) {
        // The pitch can exceed the bytes used in a row, so rows are found by pitch but only
        // rowBytes are copied.
        const uint8_t* row = surface.bits + static_cast<std::ptrdiff_t>(y) * surface.pitch;
        bytes.insert(bytes.end(), row, row + rowBytes);
    }
    return bytes;
}

class PngSuiteLoad : public ::testing::TestWithParam<const char*> {};

// A copy would free the same pixels twice.
static_assert(!std::is_copy_constructible_v<ImageSurface> && !std::is_copy_assignable_v<ImageSurface>);

TEST_P(PngSuiteLoad, GivesTheReferenceBytes) {
    const std::string name = GetParam();
    const Expected expected = UnpackReference(kSuite + name);
    std::vector<std::string> files = {name};
    // The twin is optional: for basn0g01.png it is ibasn0g01.png, and if absent only the plain
    // file is tested.
    if (std::filesystem::exists(kSuite + "i" + name)) {
        files.push_back("i" + name);  // the interlaced twin must give the same surface
    }
    for (const std::string& file : files) {
        SCOPED_TRACE(file);
        ImageSurface surface;
        std::string reason;
        ASSERT_TRUE(LoadImageSurface(surface, kSuite + file, &reason)) << reason;
        EXPECT_EQ(surface.width, expected.width);
        EXPECT_EQ(surface.height, expected.height);
        EXPECT_EQ(surface.hasAlpha, expected.alpha);
        EXPECT_EQ(surface.bitsPerPixel, expected.alpha ? 32 : 24);
        // Comparing inside EXPECT_TRUE keeps a mismatch to a short message instead of printing
        // both byte lists.
        EXPECT_TRUE(SurfaceBytes(surface) == expected.bytes) << "pixel bytes differ";
        // The handle that owns the pixels is the block the rows lie in.
        EXPECT_EQ(surface.bitmap(), surface.bits);
        // The pixels have one owner at a time: a move hands them over whole.
        const uint8_t* pixels = surface.bits;
        const ImageSurface taken = std::move(surface);
        EXPECT_EQ(taken.bits, pixels);
        EXPECT_EQ(taken.bitmap(), pixels);
        EXPECT_TRUE(surface.bitmap() == nullptr && surface.bits == nullptr && surface.width == 0 &&
                    surface.height == 0 && !surface.hasAlpha);
    }
}

// Every basic colour type and depth, with and without transparency.
INSTANTIATE_TEST_SUITE_P(
    Suite, PngSuiteLoad,
    ::testing::Values("basn0g01.png", "basn0g02.png", "basn0g04.png", "basn0g08.png", "basn0g16.png",
                      "basn2c08.png", "basn2c16.png", "basn3p01.png", "basn3p02.png", "basn3p04.png",
                      "basn3p08.png", "basn4a08.png", "basn4a16.png", "basn6a08.png", "basn6a16.png",
                      "ftbbn0g01.png", "ftbbn0g02.png", "ftbbn0g04.png", "ftbbn2c16.png", "ftbbn3p08.png",
                      "ftbgn2c16.png", "ftbgn3p08.png", "ftbrn2c08.png", "ftbwn0g16.png", "ftbwn3p08.png",
                      "ftbyn3p08.png", "ftp0n0g08.png", "ftp0n2c08.png", "ftp0n3p08.png", "ftp1n3p08.png"),
    [](const ::testing::TestParamInfo<const char*>& info) {
        std::string name = info.param;
        // Test names may not contain a dot, so basn0g01.png becomes basn0g01.
        return name.substr(0, name.find('.'));
    });

}  // namespace
