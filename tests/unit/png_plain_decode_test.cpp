// The common kind of PNG (8-bit RGB or RGBA, not interlaced, one zlib stream
// with a 32 KiB window) is decoded without libpng, by DecodePlainPngBytes;
// it declines everything else, and the loader hands that to libpng. Each
// case checks which way the file goes, that libpng reads the file as the
// fast path's surface, and that the loader gives the pixels exactly. Every
// row filter is used, at both depths.
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "hostile_images.h"
#include "noise_picture.h"
#include "platform/codec/decoders/codec_internal.h"
#include "platform/codec/walks/structure_walks.h"
#include "platform/codec/writer/png_encode.h"
#include "platform/image_codec.h"
#include "platform/vocabulary/surface_pixels.h"
#include "scratch_folder.h"
#include "surface_comparison.h"
#include "surface_helpers.h"

namespace {

constexpr int kWidth = 37;
constexpr int kHeight = 11;
// Signature, then the IHDR chunk; the writer's IDAT chunk follows.
constexpr size_t kImageDataChunk = 8 + 25;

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
    bool plain;  // DecodePlainPngBytes takes it
};

const Shape kShapes[] = {
    {"AsWritten", [](const std::string& png) { return png; }, true},
    {"ImageDataInThreeChunks",
     [](const std::string& png) {
         const std::string data = ImageDataOf(png);
         const size_t third = data.size() / 3;
         return WithImageData(png, PngChunk("IDAT", data.substr(0, third)) +
                                       PngChunk("IDAT", data.substr(third, third)) +
                                       PngChunk("IDAT", data.substr(2 * third)));
     },
     true},
    // A 4 KiB window holds the whole image data of a picture this small;
    // the header's check bits are set again for the new window size.
    {"SmallWindow",
     [](const std::string& png) {
         std::string data = ImageDataOf(png);
         const unsigned header = 0x48 * 256 + (uint8_t(data[1]) & 0xE0);
         data[0] = char(0x48);
         data[1] = char((uint8_t(data[1]) & 0xE0) | (31 - header % 31) % 31);
         return WithImageData(png, PngChunk("IDAT", data));
     },
     false},
};

class PngDecodePaths : public ::testing::TestWithParam<std::tuple<Shape, int, int>> {};

// Which decoder takes the file at `path`: true when the fast path did, whose
// surface libpng must read the file as; false when it declined and left the
// surface empty. Either way the loader then gives the pixels libpng reads.
bool FastPathTakes(const std::string& path) {
    const std::string bytes = ReadFileBytes(path);
    const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
    ImageStructure structure;
    LoadFailure failure = LoadFailure::kCannotRead;
    EXPECT_TRUE(CheckImageStructure(data, bytes.size(), structure, failure));
    ImageSurface fast;
    const bool taken = DecodePlainPngBytes(data, structure, fast);
    if (taken) {
        EXPECT_EQ(PngMismatch(path, fast), "") << "the fast path and libpng disagree";
    } else {
        EXPECT_FALSE(SurfaceHasPixels(fast)) << "a declined file leaves the surface empty";
    }

    ImageSurface loaded;
    EXPECT_TRUE(DecodeImageFile(path, loaded, failure)) << LoadFailureText(failure);
    EXPECT_EQ(PngMismatch(path, loaded), "") << "the loader and libpng disagree";
    return taken;
}

TEST_P(PngDecodePaths, GiveThePixelsExactly) {
    const auto& [shape, filter, bitsPerPixel] = GetParam();
    OwnedSurface owned(NoisePicture(kWidth, kHeight, bitsPerPixel / 8, static_cast<uint32_t>(bitsPerPixel)));
    EncodedImage file;
    LoadFailure failure = LoadFailure::kCannotRead;
    const PngEncodeSettings settings{static_cast<PngFiltering>(filter), 6};
    ASSERT_TRUE(BuildPngFile(owned.surface, settings, file, failure)) << LoadFailureText(failure);
    ScratchFolder folder;
    WriteFileBytes(folder / "image.png",
                   shape.reshape(std::string(reinterpret_cast<const char*>(file.bytes.get()), file.size)));

    EXPECT_EQ(PngMismatch(folder / "image.png", owned.surface), "");
    EXPECT_EQ(FastPathTakes(folder / "image.png"), shape.plain);
}

INSTANTIATE_TEST_SUITE_P(Shapes, PngDecodePaths,
                         ::testing::Combine(::testing::ValuesIn(kShapes), ::testing::Range(0, 5),
                                            ::testing::Values(24, 32)),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) + "_Filter" +
                                    std::to_string(std::get<1>(info.param)) + "_" +
                                    std::to_string(std::get<2>(info.param));
                         });

// PNGs of 8 x 8 pixels made byte by byte, each as the fast path wants it
// but for its kind: one IDAT chunk, one zlib stream with a 32 KiB window, no
// gamma chunk. Samples are 0 or the largest value, which libpng reads alike
// at every depth.
struct KindCase {
    const char* name;
    int depth;
    int colorType;
    int interlace;
    std::string chunks;  // between IHDR and IDAT
    bool plain;
};

void PrintTo(const KindCase& c, std::ostream* os) { *os << c.name; }

std::string KindPng(const KindCase& c) {
    constexpr int kSide = 8;
    const int channels = c.colorType == 2 ? 3 : c.colorType == 6 ? 4 : c.colorType == 4 ? 2 : 1;
    const int sampleBytes = c.depth / 8;
    // Adam7's passes: first column and row, then steps across and down; a
    // file not interlaced is one pass over every pixel.
    using Pass = std::array<int, 4>;
    const std::vector<Pass> passes =
        c.interlace != 0 ? std::vector<Pass>{{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                                             {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}}
                         : std::vector<Pass>{{0, 0, 1, 1}};
    std::string raw;
    for (const Pass& pass : passes) {
        const int width = (kSide - pass[0] + pass[2] - 1) / pass[2];
        const int height = (kSide - pass[1] + pass[3] - 1) / pass[3];
        for (int y = 0; y < height && width > 0; ++y) {
            raw += '\0';  // filter: none
            for (int sample = 0; sample < width * channels; ++sample) {
                const bool high = (y + sample) % 2 != 0;
                const char value = c.colorType == 3 ? char(high) : high ? char(0xFF) : char(0);
                raw += std::string(size_t(sampleBytes), value);
            }
        }
    }
    return kPngSignatureText + PngChunk("IHDR", PngHeaderData(kSide, kSide, c.depth, c.colorType, c.interlace)) +
           c.chunks + PngChunk("IDAT", Deflate(raw)) + PngChunk("IEND", "");
}

class PngKindDecodePath : public ::testing::TestWithParam<KindCase> {};

TEST_P(PngKindDecodePath, IsTheFastOneOnlyForPlainFiles) {
    ScratchFolder folder;
    WriteFileBytes(folder / "kind.png", KindPng(GetParam()));
    EXPECT_EQ(FastPathTakes(folder / "kind.png"), GetParam().plain);
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, PngKindDecodePath,
    ::testing::Values(KindCase{"Rgb", 8, 2, 0, "", true}, KindCase{"Rgba", 8, 6, 0, "", true},
                      KindCase{"Grey", 8, 0, 0, "", false}, KindCase{"GreyAlpha", 8, 4, 0, "", false},
                      KindCase{"Palette", 8, 3, 0, PngChunk("PLTE", std::string("\x10\x20\x30\xF0\xE0\xD0", 6)), false},
                      KindCase{"Rgb16", 16, 2, 0, "", false}, KindCase{"Rgba16", 16, 6, 0, "", false},
                      KindCase{"InterlacedRgb", 8, 2, 1, "", false}, KindCase{"InterlacedRgba", 8, 6, 1, "", false},
                      KindCase{"RgbWithColourKey", 8, 2, 0, PngChunk("tRNS", std::string(6, '\0')), false}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
