// The kinds of PNG games ship (not interlaced: RGB and RGBA at 8 and 16
// bits, grey with alpha at 8 and 16, palette at 1 to 8 bits with and
// without tRNS, grey without a colour key) are decoded without libpng, by
// DecodePlainPngBytes; it declines everything else and every file it
// doubts, and the loader hands that to libpng. The cases check which way
// each file goes, that the plain road's surface is the libpng road's byte
// for byte (every row filter, odd widths whose sub-byte rows end in
// padding, every 16-bit sample value), and that the loader gives the same,
// or libpng's own failure and reason for a file the plain road declines.
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <functional>
#include <iterator>
#include <random>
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
constexpr size_t kFirstChunk = 8;

// Where the first IDAT chunk of a file made here begins.
size_t ImageDataChunkOf(const std::string& png) {
    size_t at = kFirstChunk;
    while (png.compare(at + 4, 4, "IDAT") != 0) {
        at += 12 + ((size_t(uint8_t(png[at])) << 24) | (size_t(uint8_t(png[at + 1])) << 16) |
                    (size_t(uint8_t(png[at + 2])) << 8) | uint8_t(png[at + 3]));
    }
    return at;
}

// The compressed image data of a file in one IDAT chunk.
std::string ImageDataOf(const std::string& png) {
    const size_t at = ImageDataChunkOf(png);
    const uint32_t length = (uint32_t(uint8_t(png[at])) << 24) | (uint32_t(uint8_t(png[at + 1])) << 16) |
                            (uint32_t(uint8_t(png[at + 2])) << 8) | uint8_t(png[at + 3]);
    return png.substr(at + 8, length);
}

// The same file with `chunks` in place of its image data.
std::string WithImageData(const std::string& png, const std::string& chunks) {
    return png.substr(0, ImageDataChunkOf(png)) + chunks + PngChunk("IEND", "");
}

struct Shape {
    const char* name;
    std::function<std::string(const std::string& png)> reshape;
    bool plain;          // DecodePlainPngBytes takes it...
    bool severalChunks;  // ...if so, only when its data is no larger than the pixels
};

const Shape kShapes[] = {
    {"AsWritten", [](const std::string& png) { return png; }, true, false},
    {"ImageDataInThreeChunks",
     [](const std::string& png) {
         const std::string data = ImageDataOf(png);
         const size_t third = data.size() / 3;
         return WithImageData(png, PngChunk("IDAT", data.substr(0, third)) +
                                       PngChunk("IDAT", data.substr(third, third)) +
                                       PngChunk("IDAT", data.substr(2 * third)));
     },
     true, true},
    // A 4 KiB window holds the whole image data of a picture this small (as
    // libpng writes small images); the header's check bits are set again for
    // the new window size.
    {"SmallWindow",
     [](const std::string& png) {
         std::string data = ImageDataOf(png);
         const unsigned header = 0x48 * 256 + (uint8_t(data[1]) & 0xE0);
         data[0] = char(0x48);
         data[1] = char((uint8_t(data[1]) & 0xE0) | (31 - header % 31) % 31);
         return WithImageData(png, PngChunk("IDAT", data));
     },
     true, false},
    // A 512-byte window, shorter than the image data, the stream deflated
    // with it: zlib holds the stream to its window and libdeflate would not,
    // so it goes to libpng.
    {"WindowShorterThanTheData",
     [](const std::string& png) {
         Bytef rows[kHeight * (kWidth * 4 + 1)];
         uLongf size = sizeof rows;
         const std::string data = ImageDataOf(png);
         EXPECT_EQ(uncompress(rows, &size, reinterpret_cast<const Bytef*>(data.data()), uLong(data.size())), Z_OK);
         return WithImageData(png, PngChunk("IDAT", Deflate(std::string(reinterpret_cast<char*>(rows), size), 9)));
     },
     false, false},
};

class PngDecodePaths : public ::testing::TestWithParam<std::tuple<Shape, int, int>> {};

// Which decoder takes the file at `path`: true when the plain road did,
// whose surface libpng must read the file as; false when it declined and left the
// surface empty. Either way the loader then gives the pixels libpng reads.
bool PlainRoadTakes(const std::string& path) {
    const std::string bytes = ReadFileBytes(path);
    const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
    ImageStructure structure;
    LoadFailure failure = LoadFailure::kCannotRead;
    EXPECT_TRUE(CheckImageStructure(data, bytes.size(), structure, failure));
    ImageSurface plain;
    const bool taken = DecodePlainPngBytes(data, structure, plain);
    if (taken) {
        EXPECT_EQ(PngMismatch(path, plain), "") << "the plain road and libpng disagree";
    } else {
        EXPECT_FALSE(SurfaceHasPixels(plain)) << "a declined file leaves the surface empty";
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
    // Data in several chunks is joined in a copy, which with the pixels
    // must stay within the booking of twice the surface: data larger than
    // the pixels (as the noise rows can make it) goes to libpng.
    const size_t dataBytes =
        ImageDataOf(std::string(reinterpret_cast<const char*>(file.bytes.get()), file.size)).size();
    const size_t pixelBytes = size_t{kWidth} * kHeight * size_t(bitsPerPixel / 8);
    EXPECT_EQ(PlainRoadTakes(folder / "image.png"), shape.plain && (!shape.severalChunks || dataBytes <= pixelBytes));
}

INSTANTIATE_TEST_SUITE_P(Shapes, PngDecodePaths,
                         ::testing::Combine(::testing::ValuesIn(kShapes), ::testing::Range(0, 5),
                                            ::testing::Values(24, 32)),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) + "_Filter" +
                                    std::to_string(std::get<1>(info.param)) + "_" +
                                    std::to_string(std::get<2>(info.param));
                         });

// PNGs of 8 x 8 pixels made byte by byte, each as the plain road wants it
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

TEST_P(PngKindDecodePath, TakesThePlainRoadOnlyForPlainFiles) {
    ScratchFolder folder;
    WriteFileBytes(folder / "kind.png", KindPng(GetParam()));
    EXPECT_EQ(PlainRoadTakes(folder / "kind.png"), GetParam().plain);
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, PngKindDecodePath,
    ::testing::Values(KindCase{"Rgb", 8, 2, 0, "", true}, KindCase{"Rgba", 8, 6, 0, "", true},
                      KindCase{"Grey", 8, 0, 0, "", true}, KindCase{"GreyAlpha", 8, 4, 0, "", true},
                      KindCase{"Palette", 8, 3, 0, PngChunk("PLTE", std::string("\x10\x20\x30\xF0\xE0\xD0", 6)), true},
                      KindCase{"PaletteWithAlpha", 8, 3, 0,
                               PngChunk("PLTE", std::string("\x10\x20\x30\xF0\xE0\xD0", 6)) +
                                   PngChunk("tRNS", std::string(1, '\x80')),
                               true},
                      // A damaged ancillary chunk puts only a palette's tRNS in doubt.
                      KindCase{"PaletteBesideABrokenChunk", 8, 3, 0,
                               PngChunk("PLTE", std::string("\x10\x20\x30\xF0\xE0\xD0", 6)) +
                                   BrokenPngChunk("tEXt", std::string("Title\0x", 7)),
                               true},
                      KindCase{"Rgb16", 16, 2, 0, "", true}, KindCase{"Rgba16", 16, 6, 0, "", true},
                      KindCase{"Grey16", 16, 0, 0, "", true}, KindCase{"GreyAlpha16", 16, 4, 0, "", true},
                      KindCase{"InterlacedRgb", 8, 2, 1, "", false}, KindCase{"InterlacedRgba", 8, 6, 1, "", false},
                      KindCase{"InterlacedPalette", 8, 3, 1,
                               PngChunk("PLTE", std::string("\x10\x20\x30\xF0\xE0\xD0", 6)), false},
                      KindCase{"RgbWithColourKey", 8, 2, 0, PngChunk("tRNS", std::string(6, '\0')), false},
                      KindCase{"Rgb16WithColourKey", 16, 2, 0, PngChunk("tRNS", std::string(6, '\xFF')), false},
                      KindCase{"GreyWithColourKey", 8, 0, 0, PngChunk("tRNS", std::string(2, '\0')), false}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// The plain road against the libpng road, on files made here byte by byte.

// The decode of PNG bytes by one road: its surface, or its failure.
struct RoadResult {
    bool decoded = false;
    LoadFailure failure = LoadFailure::kCannotRead;
    ImageSurface surface;
};

ImageStructure WalkedStructure(const std::string& png) {
    ImageStructure structure;
    LoadFailure failure = LoadFailure::kCannotRead;
    EXPECT_TRUE(CheckImageStructure(reinterpret_cast<const uint8_t*>(png.data()), png.size(), structure, failure))
        << LoadFailureText(failure);
    return structure;
}

RoadResult PlainRoad(const std::string& png) {
    RoadResult result;
    result.decoded =
        DecodePlainPngBytes(reinterpret_cast<const uint8_t*>(png.data()), WalkedStructure(png), result.surface);
    return result;
}

RoadResult LibpngRoad(const std::string& png) {
    RoadResult result;
    result.decoded = DecodePngBytesWithLibpng(reinterpret_cast<const uint8_t*>(png.data()), png.size(),
                                              WalkedStructure(png), result.surface, result.failure);
    return result;
}

RoadResult Loader(const std::string& png) {
    ScratchFolder folder;
    WriteFileBytes(folder / "image.png", png);
    RoadResult result;
    result.decoded = DecodeImageFile(folder / "image.png", result.surface, result.failure);
    return result;
}

// The plain road takes the file and gives the libpng road's surface; so
// does the loader.
void ExpectPlainRoadAsLibpng(const std::string& png) {
    const RoadResult libpng = LibpngRoad(png);
    ASSERT_TRUE(libpng.decoded) << LoadFailureText(libpng.failure);
    const RoadResult plain = PlainRoad(png);
    EXPECT_TRUE(plain.decoded) << "the plain road declined the file";
    if (plain.decoded) {
        EXPECT_EQ(SurfaceDifference(plain.surface, libpng.surface), "") << "the plain road and libpng disagree";
    }
    const RoadResult loaded = Loader(png);
    ASSERT_TRUE(loaded.decoded) << LoadFailureText(loaded.failure);
    EXPECT_EQ(SurfaceDifference(loaded.surface, libpng.surface), "") << "the loader and libpng disagree";
}

// The row filters as the format defines them, applied to unfiltered rows
// of `bpp`-byte pixels: row y gets filter (firstFilter + y) % 5.
std::string FilteredRows(const std::vector<std::string>& rows, size_t bpp, int firstFilter) {
    const auto paeth = [](int a, int b, int c) {
        const int p = a + b - c;
        const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
        return pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
    };
    std::string out;
    std::string previous(rows.front().size(), '\0');
    for (size_t y = 0; y < rows.size(); ++y) {
        const int filter = static_cast<int>((size_t(firstFilter) + y) % 5);
        const std::string& row = rows[y];
        out += char(filter);
        for (size_t i = 0; i < row.size(); ++i) {
            const int a = i >= bpp ? uint8_t(row[i - bpp]) : 0;
            const int b = uint8_t(previous[i]);
            const int c = i >= bpp ? uint8_t(previous[i - bpp]) : 0;
            const int predicted = filter == 1   ? a
                                  : filter == 2 ? b
                                  : filter == 3 ? (a + b) / 2
                                  : filter == 4 ? paeth(a, b, c)
                                                : 0;
            out += char(uint8_t(row[i]) - predicted);
        }
        previous = row;
    }
    return out;
}

int ChannelsOf(int colorType) {
    return colorType == 2 ? 3 : colorType == 6 ? 4 : colorType == 4 ? 2 : 1;
}

// A PNG of the given rows (unfiltered, padding bits included), filtered as
// FilteredRows does, with `chunks` between IHDR and IDAT.
std::string PngOfRows(uint32_t width, int depth, int colorType, const std::string& chunks,
                      const std::vector<std::string>& rows, int firstFilter) {
    const size_t bpp = std::max(1, ChannelsOf(colorType) * depth / 8);
    return kPngSignatureText +
           PngChunk("IHDR", PngHeaderData(width, uint32_t(rows.size()), depth, colorType)) + chunks +
           PngChunk("IDAT", Deflate(FilteredRows(rows, bpp, firstFilter))) + PngChunk("IEND", "");
}

struct PlainKind {
    const char* name;
    int colorType;
    int depth;
    int paletteEntries;  // palette images: entries of the PLTE
    int alphaEntries;    // palette images: entries of the tRNS, 0 for none
};

void PrintTo(const PlainKind& kind, std::ostream* os) { *os << kind.name; }

// Random rows of the kind: palette indices within the palette, and random
// bits after the last pixel of a row that ends inside a byte.
std::vector<std::string> RandomRows(const PlainKind& kind, uint32_t width, uint32_t height, std::minstd_rand& random) {
    const size_t bits = size_t(width) * ChannelsOf(kind.colorType) * kind.depth;
    std::vector<std::string> rows;
    for (uint32_t y = 0; y < height; ++y) {
        std::string row((bits + 7) / 8, '\0');
        for (char& byte : row) {
            byte = char(random());
        }
        if (kind.colorType == 3) {
            for (uint32_t x = 0; x < width; ++x) {
                const size_t at = x * size_t(kind.depth);
                const int shift = 8 - kind.depth - int(at % 8);
                const int mask = ((1 << kind.depth) - 1) << shift;
                const int index = int(random() % unsigned(kind.paletteEntries));
                row[at / 8] = char((uint8_t(row[at / 8]) & ~mask) | (index << shift));
            }
        }
        rows.push_back(row);
    }
    return rows;
}

std::string PaletteChunks(int entries, int alphaEntries, std::minstd_rand& random) {
    std::string palette, alphas;
    for (int i = 0; i < 3 * entries; ++i) {
        palette += char(random());
    }
    for (int i = 0; i < alphaEntries; ++i) {
        alphas += char(random());
    }
    return PngChunk("PLTE", palette) + (alphaEntries > 0 ? PngChunk("tRNS", alphas) : "");
}

class PlainKinds : public ::testing::TestWithParam<PlainKind> {};

TEST_P(PlainKinds, DecodeAsTheLibpngRoadDoes) {
    const PlainKind& kind = GetParam();
    std::minstd_rand random(uint32_t(kind.colorType * 100 + kind.depth));
    const uint32_t widths[] = {1, 3, 5, 7, 13, 37};
    for (size_t i = 0; i < std::size(widths); ++i) {
        SCOPED_TRACE("width " + std::to_string(widths[i]));
        const std::string chunks =
            kind.colorType == 3 ? PaletteChunks(kind.paletteEntries, kind.alphaEntries, random) : "";
        // Six rows: every filter, the first row's changing with the width.
        ExpectPlainRoadAsLibpng(PngOfRows(widths[i], kind.depth, kind.colorType, chunks,
                                          RandomRows(kind, widths[i], 6, random), int(i % 5)));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, PlainKinds,
    ::testing::Values(PlainKind{"Palette1", 3, 1, 2, 0}, PlainKind{"Palette1Alpha", 3, 1, 2, 1},
                      PlainKind{"Palette2", 3, 2, 3, 0}, PlainKind{"Palette2Alpha", 3, 2, 4, 2},
                      // libpng keeps only the entries the depth can index; the tRNS
                      // may be as long as those.
                      PlainKind{"Palette2LongerThanTheDepth", 3, 2, 7, 4},
                      PlainKind{"Palette4", 3, 4, 11, 0}, PlainKind{"Palette4Alpha", 3, 4, 16, 5},
                      PlainKind{"Palette8", 3, 8, 200, 0}, PlainKind{"Palette8Alpha", 3, 8, 256, 100},
                      PlainKind{"Palette8AlphaWhole", 3, 8, 70, 70}, PlainKind{"GreyAlpha8", 4, 8, 0, 0},
                      PlainKind{"GreyAlpha16", 4, 16, 0, 0}, PlainKind{"Rgb16", 2, 16, 0, 0},
                      PlainKind{"Rgba16", 6, 16, 0, 0}, PlainKind{"Grey1", 0, 1, 0, 0}, PlainKind{"Grey2", 0, 2, 0, 0},
                      PlainKind{"Grey4", 0, 4, 0, 0}, PlainKind{"Grey8", 0, 8, 0, 0}, PlainKind{"Grey16", 0, 16, 0, 0},
                      PlainKind{"Rgb8", 2, 8, 0, 0}, PlainKind{"Rgba8", 6, 8, 0, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// The same file with its image data cut into `parts` IDAT chunks.
std::string InSeveralChunks(const std::string& png, size_t parts) {
    const std::string data = ImageDataOf(png);
    const size_t part = data.size() / parts + 1;
    std::string chunks;
    for (size_t at = 0; at < data.size(); at += part) {
        chunks += PngChunk("IDAT", data.substr(at, part));
    }
    return WithImageData(png, chunks);
}

std::string RandomPng(const PlainKind& kind, uint32_t width, uint32_t height) {
    std::minstd_rand random(uint32_t(kind.colorType * 100 + kind.depth));
    const std::string chunks =
        kind.colorType == 3 ? PaletteChunks(kind.paletteEntries, kind.alphaEntries, random) : "";
    return PngOfRows(width, kind.depth, kind.colorType, chunks, RandomRows(kind, width, height, random), 4);
}

// Image data in several chunks is joined, where the copy and the pixels fit
// in twice the surface: for these kinds, random rows do.
class PlainKindsInSeveralChunks : public ::testing::TestWithParam<PlainKind> {};

TEST_P(PlainKindsInSeveralChunks, DecodeAsTheLibpngRoadDoes) {
    ExpectPlainRoadAsLibpng(InSeveralChunks(RandomPng(GetParam(), 37, 6), 3));
}

INSTANTIATE_TEST_SUITE_P(Kinds, PlainKindsInSeveralChunks,
                         ::testing::Values(PlainKind{"Palette1Alpha", 3, 1, 2, 1}, PlainKind{"Palette4", 3, 4, 11, 0},
                                           PlainKind{"Palette8Alpha", 3, 8, 256, 100},
                                           PlainKind{"GreyAlpha8", 4, 8, 0, 0}, PlainKind{"Grey2", 0, 2, 0, 0},
                                           PlainKind{"Grey16", 0, 16, 0, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

// Every 16-bit sample value, 0 to 65535 in turn through the samples of one
// image of each 16-bit kind, rounds to the byte libpng's png_set_scale_16
// gives it.
class EverySixteenBitValue : public ::testing::TestWithParam<PlainKind> {};

TEST_P(EverySixteenBitValue, RoundsAsLibpngDoes) {
    const PlainKind& kind = GetParam();
    constexpr uint32_t kWidth = 256;
    const size_t rowSamples = kWidth * size_t(ChannelsOf(kind.colorType));
    std::vector<std::string> rows;
    for (size_t sample = 0; sample < 65536; sample += rowSamples) {
        std::string row;
        for (size_t i = sample; i < sample + rowSamples; ++i) {
            row += {char((i >> 8) & 0xFF), char(i & 0xFF)};
        }
        rows.push_back(row);
    }
    ExpectPlainRoadAsLibpng(PngOfRows(kWidth, 16, kind.colorType, "", rows, 0));
}

INSTANTIATE_TEST_SUITE_P(Kinds, EverySixteenBitValue,
                         ::testing::Values(PlainKind{"Grey16", 0, 16, 0, 0}, PlainKind{"GreyAlpha16", 4, 16, 0, 0},
                                           PlainKind{"Rgb16", 2, 16, 0, 0}, PlainKind{"Rgba16", 6, 16, 0, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

// Files the plain road declines although their kind is one it takes: the
// loader gives what libpng gives, pixels or failure and reason.
struct DeclinedCase {
    const char* name;
    std::function<std::string()> bytes;
    const char* reason;  // why libpng fails it; null where it decodes it
};

void PrintTo(const DeclinedCase& c, std::ostream* os) { *os << c.name; }

class DeclinedByThePlainRoad : public ::testing::TestWithParam<DeclinedCase> {};

TEST_P(DeclinedByThePlainRoad, GoesToLibpng) {
    const std::string png = GetParam().bytes();
    const RoadResult plain = PlainRoad(png);
    EXPECT_FALSE(plain.decoded);
    EXPECT_FALSE(SurfaceHasPixels(plain.surface)) << "a declined file leaves the surface empty";
    const RoadResult libpng = LibpngRoad(png);
    if (GetParam().reason == nullptr) {
        EXPECT_TRUE(libpng.decoded) << LoadFailureText(libpng.failure);
    } else {
        EXPECT_FALSE(libpng.decoded);
        EXPECT_STREQ(LoadFailureText(libpng.failure), GetParam().reason);
    }
    const RoadResult loaded = Loader(png);
    ASSERT_EQ(loaded.decoded, libpng.decoded);
    if (loaded.decoded) {
        EXPECT_EQ(SurfaceDifference(loaded.surface, libpng.surface), "");
    } else {
        EXPECT_EQ(loaded.failure, libpng.failure)
            << LoadFailureText(loaded.failure) << " where libpng says " << LoadFailureText(libpng.failure);
    }
}

// Four rows of seven pixels: a palette image (indices `index`), each row
// filtered None.
std::string PalettePngOf(int depth, const std::string& chunks, int index) {
    std::string row(size_t(7 * depth + 7) / 8, '\0');
    for (size_t at = 0; at < size_t(7 * depth); at += size_t(depth)) {
        row[at / 8] = char(uint8_t(row[at / 8]) | (index << (8 - depth - int(at % 8))));
    }
    return PngOfRows(7, depth, 3, chunks, std::vector<std::string>(4, row), 0);
}

constexpr const char* kBeyondThePalette = "damaged image: a pixel refers to a colour beyond the palette";
constexpr const char* kDoesNotDecode = "damaged image: the image data does not decode";

const std::string kFourColours = PngChunk("PLTE", std::string("\x10\x20\x30\x40\x50\x60\x70\x80\x90\xA0\xB0\xC0", 12));
const std::string kThreeColours = PngChunk("PLTE", std::string("\x10\x20\x30\x40\x50\x60\x70\x80\x90", 9));

INSTANTIATE_TEST_SUITE_P(
    Files, DeclinedByThePlainRoad,
    ::testing::Values(
        DeclinedCase{"PaletteIndexBeyondThePalette", [] { return PalettePngOf(8, kFourColours, 4); },
                     kBeyondThePalette},
        DeclinedCase{"SubBytePaletteIndexBeyondThePalette", [] { return PalettePngOf(2, kThreeColours, 3); },
                     kBeyondThePalette},
        DeclinedCase{"InterlacedPalette", [] { return PalettePng(4, 3, true); }, nullptr},
        DeclinedCase{"InterlacedRgba16", [] { return KindPng(KindCase{"", 16, 6, 1, "", false}); }, nullptr},
        DeclinedCase{"InterlacedGreyAlpha16", [] { return KindPng(KindCase{"", 16, 4, 1, "", false}); }, nullptr},
        // libpng ignores a tRNS longer than the palette, before it, empty,
        // or a second one, and drops one whose checksum is wrong; a file
        // with any damaged ancillary chunk beside a tRNS goes to it too.
        DeclinedCase{"EmptyAlpha", [] { return PalettePngOf(2, kThreeColours + PngChunk("tRNS", ""), 1); }, nullptr},
        DeclinedCase{"AlphaLongerThanThePalette",
                     [] { return PalettePngOf(2, kThreeColours + PngChunk("tRNS", std::string(4, '\x80')), 1); },
                     nullptr},
        DeclinedCase{"AlphaLongerThanTheDepthAllows",
                     [] {
                         return PalettePngOf(1, kFourColours + PngChunk("tRNS", std::string(3, '\x80')), 1);
                     },
                     nullptr},
        DeclinedCase{"AlphaBeforeThePalette",
                     [] { return PalettePngOf(2, PngChunk("tRNS", std::string(2, '\x80')) + kFourColours, 1); },
                     nullptr},
        DeclinedCase{"TwoAlphaChunks",
                     [] {
                         return PalettePngOf(2, kFourColours + PngChunk("tRNS", std::string(2, '\x80')) +
                                                    PngChunk("tRNS", std::string(1, '\x40')),
                                             1);
                     },
                     nullptr},
        DeclinedCase{"AlphaWithABrokenChecksum",
                     [] { return PalettePngOf(2, kFourColours + BrokenPngChunk("tRNS", std::string(2, '\x80')), 1); },
                     nullptr},
        DeclinedCase{"AlphaBesideABrokenChunk",
                     [] {
                         return PalettePngOf(2, kFourColours + PngChunk("tRNS", std::string(2, '\x80')) +
                                                    BrokenPngChunk("tEXt", std::string("Title\0x", 7)),
                                             1);
                     },
                     nullptr},
        DeclinedCase{"TwoPalettes", [] { return PalettePngOf(2, kFourColours + kFourColours, 1); }, kDoesNotDecode},
        DeclinedCase{"UnknownCriticalChunk", [] { return RgbPng(PngChunk("CRIT", "x")); }, kDoesNotDecode},
        DeclinedCase{"EmptyPaletteInRgb", [] { return RgbPng(PngChunk("PLTE", "")); }, kDoesNotDecode},
        DeclinedCase{"SuggestedPaletteInRgb",
                     [] {
                         std::minstd_rand random(3);
                         const std::vector<std::string> rows = RandomRows(PlainKind{"", 2, 8, 0, 0}, 5, 3, random);
                         return PngOfRows(5, 8, 2, kFourColours, rows, 0);
                     },
                     nullptr},
        DeclinedCase{"BadFilterType",
                     [] {
                         std::string raw = FilteredRows(std::vector<std::string>(4, std::string(2, '\x11')), 1, 0);
                         raw[3] = 5;  // the second row's filter
                         return kPngSignatureText + PngChunk("IHDR", PngHeaderData(7, 4, 2, 3)) + kFourColours +
                                PngChunk("IDAT", Deflate(raw)) + PngChunk("IEND", "");
                     },
                     kDoesNotDecode},
        DeclinedCase{"ImageDataEndsEarly",
                     [] {
                         const std::string raw =
                             FilteredRows(std::vector<std::string>(4, std::string(2, '\x11')), 1, 0);
                         return kPngSignatureText + PngChunk("IHDR", PngHeaderData(7, 5, 2, 3)) + kFourColours +
                                PngChunk("IDAT", Deflate(raw)) + PngChunk("IEND", "");
                     },
                     kDoesNotDecode},
        // 16-bit RGBA rows are twice the surface: with a joined copy of
        // the data beside them they would be more than the booking.
        DeclinedCase{"Rgba16InSeveralChunks",
                     [] { return InSeveralChunks(RandomPng(PlainKind{"", 6, 16, 0, 0}, 9, 9), 3); }, nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
