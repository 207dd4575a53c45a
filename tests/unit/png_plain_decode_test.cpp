// The common kind of PNG (8-bit RGB or RGBA, not interlaced, one zlib stream
// with a 32 KiB window) is decoded without libpng; the same pixels in any
// other shape go to libpng. Whichever way a file goes, the surface must hold
// its pixels exactly. Every row filter is used, at both depths.
#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>

#include "hostile_images.h"
#include "platform/image_codec.h"
#include "platform/png_writer/png_encode.h"
#include "platform/shared/surface_pixels.h"
#include "scratch_folder.h"
#include "surface_helpers.h"

namespace {

constexpr int kWidth = 37;
constexpr int kHeight = 11;
// Signature, then the IHDR chunk; the writer's IDAT chunk follows.
constexpr size_t kImageDataChunk = 8 + 25;

// Half the rows noise, half smooth, so every filter meets carries and every
// branch of the Paeth predictor.
void FillPixels(OwnedSurface& owned, int bytesPerPixel) {
    std::mt19937 random(static_cast<unsigned>(bytesPerPixel));
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            for (int i = 0; i < bytesPerPixel; ++i) {
                owned.Pixel(x, y)[i] = static_cast<uint8_t>(y % 2 ? random() : x * 7 + y * 5 + i * 40);
            }
        }
    }
}

// The compressed image data of a file from the tool's own writer.
std::string ImageDataOf(const std::string& png) {
    const uint32_t length = (uint32_t(uint8_t(png[kImageDataChunk])) << 24) |
                            (uint32_t(uint8_t(png[kImageDataChunk + 1])) << 16) |
                            (uint32_t(uint8_t(png[kImageDataChunk + 2])) << 8) | uint8_t(png[kImageDataChunk + 3]);
    return png.substr(kImageDataChunk + 8, length);
}

std::string WithImageData(const std::string& png, const std::string& chunks) {
    return png.substr(0, kImageDataChunk) + chunks + PngChunk("IEND", "");
}

struct Shape {
    const char* name;
    std::function<std::string(const std::string& png)> reshape;
};

const Shape kShapes[] = {
    {"AsWritten", [](const std::string& png) { return png; }},
    {"ImageDataInThreeChunks",
     [](const std::string& png) {
         const std::string data = ImageDataOf(png);
         const size_t third = data.size() / 3;
         return WithImageData(png, PngChunk("IDAT", data.substr(0, third)) +
                                       PngChunk("IDAT", data.substr(third, third)) +
                                       PngChunk("IDAT", data.substr(2 * third)));
     }},
    // A 4 KiB window holds the whole image data of a picture this small;
    // the header's check bits are set again for the new window size.
    {"SmallWindow",
     [](const std::string& png) {
         std::string data = ImageDataOf(png);
         const unsigned header = 0x48 * 256 + (uint8_t(data[1]) & 0xE0);
         data[0] = char(0x48);
         data[1] = char((uint8_t(data[1]) & 0xE0) | (31 - header % 31) % 31);
         return WithImageData(png, PngChunk("IDAT", data));
     }},
};

class PngDecodePaths : public ::testing::TestWithParam<std::tuple<Shape, int, int>> {};

TEST_P(PngDecodePaths, GiveThePixelsExactly) {
    const auto& [shape, filter, bitsPerPixel] = GetParam();
    OwnedSurface owned(kWidth, kHeight, bitsPerPixel == 32);
    FillPixels(owned, bitsPerPixel / 8);
    EncodedImage file;
    LoadFailure failure = LoadFailure::kCannotRead;
    const PngEncodeSettings settings{false, static_cast<uint8_t>(filter), 6};
    ASSERT_TRUE(BuildPngFile(owned.surface, settings, file, failure)) << LoadFailureText(failure);
    ScratchFolder folder;
    WriteFileBytes(folder / "image.png",
                   shape.reshape(std::string(reinterpret_cast<const char*>(file.bytes.get()), file.size)));

    ImageSurface loaded;
    ASSERT_TRUE(DecodeImageFile(folder / "image.png", loaded, failure)) << LoadFailureText(failure);
    EXPECT_EQ(loaded.width, kWidth);
    EXPECT_EQ(loaded.height, kHeight);
    EXPECT_EQ(loaded.bitsPerPixel, bitsPerPixel);
    for (int y = 0; y < kHeight && loaded.bits != nullptr; ++y) {
        const size_t rowBytes = size_t(kWidth) * size_t(bitsPerPixel / 8);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(loaded.bits + ptrdiff_t(y) * loaded.pitch), rowBytes),
                  std::string(reinterpret_cast<const char*>(owned.Pixel(0, y)), rowBytes))
            << "row " << y;
    }
}

INSTANTIATE_TEST_SUITE_P(Shapes, PngDecodePaths,
                         ::testing::Combine(::testing::ValuesIn(kShapes), ::testing::Range(0, 5),
                                            ::testing::Values(24, 32)),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) + "_Filter" +
                                    std::to_string(std::get<1>(info.param)) + "_" +
                                    std::to_string(std::get<2>(info.param));
                         });

}  // namespace
