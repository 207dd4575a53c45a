// Damaged and hostile images: each ends in a defined outcome, either a load
// that gives exactly the pixels of the undamaged image, or a failure that
// leaves the surface empty and says why, quickly and without taking the
// memory that the file claims to need.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <set>
#include <string>

#include "tool_surfaces.h"
#include "hostile_images.h"
#include "scratch_folder.h"

namespace {

struct FailingCase {
    const char* name;
    std::function<std::string()> bytes;
    const char* reason;  // the reason the load gives
};

void PrintTo(const FailingCase& c, std::ostream* os) { *os << c.name; }

class HostileImage : public ::testing::TestWithParam<FailingCase> {};

TEST_P(HostileImage, FailsWithAReasonAndLeavesTheSurfaceEmpty) {
    ScratchFolder folder;
    WriteFileBytes(folder / "image", GetParam().bytes());
    ImageSurface surface;
    std::string reason;
    EXPECT_FALSE(LoadImageSurface(surface, folder / "image", &reason));
    EXPECT_EQ(reason, GetParam().reason);
    EXPECT_EQ(surface.bitmap(), nullptr);
    EXPECT_EQ(surface.bits, nullptr);
    EXPECT_EQ(surface.width, 0);
    EXPECT_EQ(surface.height, 0);
    EXPECT_EQ(surface.bitsPerPixel, 0);
    EXPECT_FALSE(surface.hasAlpha);
}

INSTANTIATE_TEST_SUITE_P(
    Png, HostileImage,
    ::testing::Values(
        FailingCase{"SideBeyondTheLimit",
                    [] {
                        return kPngSignatureText + PngChunk("IHDR", PngHeaderData((1u << 20) + 1, 1, 8, 2)) +
                               PngChunk("IDAT", Deflate(RgbRows())) + PngChunk("IEND", "");
                    },
                    "image too large to hold"},
        FailingCase{"PixelsBeyondTheLimit",
                    [] {
                        return kPngSignatureText + PngChunk("IHDR", PngHeaderData(16385, 16385, 8, 2)) +
                               PngChunk("IDAT", Deflate(RgbRows())) + PngChunk("IEND", "");
                    },
                    "image too large to hold"},
        // 1 GiB of pixels declared by a file of a hundred bytes: refused
        // before the surface is allocated.
        FailingCase{"TinyFileHugeImage",
                    [] {
                        return kPngSignatureText + PngChunk("IHDR", PngHeaderData(16384, 16384, 8, 6)) +
                               PngChunk("IDAT", Deflate(std::string(4000, '\0'))) + PngChunk("IEND", "");
                    },
                    "damaged image: the file is too small for the image it declares"},
        FailingCase{"BrokenChecksumInHeader",
                    [] { return kPngSignatureText + BrokenPngChunk("IHDR", PngHeaderData(8, 8, 8, 2)) + PngChunk("IEND", ""); },
                    "damaged image: a checksum does not match"},
        FailingCase{"BrokenChecksumInPalette",
                    [] {
                        std::string png = PalettePng(4, 1);
                        const size_t plte = png.find("PLTE");
                        png[plte + 4 + 12] ^= 1;  // after its 12 data bytes
                        return png;
                    },
                    "damaged image: a checksum does not match"},
        FailingCase{"BrokenChecksumInImageData",
                    [] {
                        return kPngSignatureText + PngChunk("IHDR", PngHeaderData(8, 8, 8, 2)) +
                               BrokenPngChunk("IDAT", Deflate(RgbRows())) + PngChunk("IEND", "");
                    },
                    "damaged image: a checksum does not match"},
        FailingCase{"BrokenDeflateChecksum",
                    [] {
                        std::string data = Deflate(RgbRows());
                        data.back() ^= 1;  // the Adler-32 at the end of the zlib stream
                        return kPngSignatureText + PngChunk("IHDR", PngHeaderData(8, 8, 8, 2)) + PngChunk("IDAT", data) +
                               PngChunk("IEND", "");
                    },
                    "damaged image: the image data does not decode"},
        FailingCase{"ImageDataEndsEarly",
                    [] {
                        return kPngSignatureText + PngChunk("IHDR", PngHeaderData(8, 8, 8, 2)) + PngChunk("IDAT", Deflate(RgbRows(5))) +
                               PngChunk("IEND", "");
                    },
                    "damaged image: the image data does not decode"},
        FailingCase{"NoImageData",
                    [] { return kPngSignatureText + PngChunk("IHDR", PngHeaderData(8, 8, 8, 2)) + PngChunk("IEND", ""); },
                    "damaged image: the file's structure is broken"},
        FailingCase{"AncillaryChunkLongerThanTheFile",
                    [] {
                        return kPngSignatureText + PngChunk("IHDR", PngHeaderData(8, 8, 8, 2)) + std::string("\x7F\xFF\xFF\xFF", 4) + "prIv" +
                               std::string(100, 'x');
                    },
                    "damaged image: the file ends before the image does"},
        FailingCase{"PaletteIndexBeyondThePalette", [] { return PalettePng(4, 4); }, "damaged image: a pixel refers to a colour beyond the palette"},
        FailingCase{"PaletteIndexBeyondThePaletteInterlaced", [] { return PalettePng(4, 200, true); },
                    "damaged image: a pixel refers to a colour beyond the palette"}),
    [](const auto& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(
    Jpeg, HostileImage,
    ::testing::Values(
        FailingCase{"PixelsBeyondTheLimit",
                    [] { return WithJpegSize(JpegBytes(JpegKind::kBaseline), 65500, 65500); }, "image too large to hold"},
        // An arithmetic-coded stream may end early and be padded with
        // zeros, so a few hundred bytes could stand for 268 megapixels.
        FailingCase{"TinyFileHugeImage",
                    [] { return WithJpegSize(JpegBytes(JpegKind::kArithmetic), 16384, 16384); },
                    "damaged image: the file is too small for the image it declares"},
        // Big enough a file for its size, but a progressive image of 256
        // megapixels needs 768 MB of coefficients before the first pixel.
        FailingCase{"ProgressiveBeyondTheWorkingMemory",
                    [] {
                        return WithJpegComment(WithJpegSize(JpegBytes(JpegKind::kProgressive), 16000, 16000), 8000);
                    },
                    "image too large to hold (decoder memory)"},
        FailingCase{"MoreThanAHundredScans", [] { return OneCoefficientPerScanJpeg(true); }, "more than 100 scans"},
        FailingCase{"Truncated",
                    [] {
                        const std::string jpeg = JpegBytes(JpegKind::kBaseline);
                        return jpeg.substr(0, jpeg.size() * 2 / 3);
                    },
                    "damaged image: the file ends before the image does"},
        FailingCase{"TruncatedProgressive",
                    [] {
                        const std::string jpeg = JpegBytes(JpegKind::kProgressive);
                        return jpeg.substr(0, jpeg.size() * 2 / 3);
                    },
                    "damaged image: the file ends before the image does"},
        FailingCase{"TruncatedArithmetic",
                    [] {
                        const std::string jpeg = JpegBytes(JpegKind::kArithmetic);
                        return jpeg.substr(0, jpeg.size() / 2);
                    },
                    "damaged image: the file ends before the image does"},
        // A marker in the middle of the coded data: the library would fill
        // the rest of the image with grey.
        FailingCase{"MarkerInsideTheData",
                    [] {
                        std::string jpeg = JpegBytes(JpegKind::kBaseline);
                        const size_t middle = (FirstJpegScanData(jpeg) + jpeg.size()) / 2;
                        return jpeg.substr(0, middle) + "\xFF\xD9" + jpeg.substr(middle);
                    },
                    "damaged image: the image data does not decode"},
        FailingCase{"ZeroWidth", [] { return WithJpegSize(JpegBytes(JpegKind::kBaseline), 0, 48); },
                    "damaged image: the file's structure is broken"},
        FailingCase{"OnlyStartAndEnd", [] { return std::string("\xFF\xD8\xFF\xD9", 4); }, "damaged image: the file's structure is broken"}),
    [](const auto& info) { return std::string(info.param.name); });

struct LoadingCase {
    const char* name;
    std::function<std::string()> bytes;
    std::function<std::string()> undamaged;  // what it must load as
};

void PrintTo(const LoadingCase& c, std::ostream* os) { *os << c.name; }

class HostileButWholeImage : public ::testing::TestWithParam<LoadingCase> {};

TEST_P(HostileButWholeImage, LoadsTheUndamagedPixels) {
    ScratchFolder folder;
    WriteFileBytes(folder / "image", GetParam().bytes());
    WriteFileBytes(folder / "undamaged", GetParam().undamaged());
    ImageSurface surface;
    ImageSurface expected;
    std::string reason;
    ASSERT_TRUE(LoadImageSurface(expected, folder / "undamaged", &reason)) << reason;
    ASSERT_TRUE(LoadImageSurface(surface, folder / "image", &reason)) << reason;
    ASSERT_EQ(surface.width, expected.width);
    ASSERT_EQ(surface.height, expected.height);
    ASSERT_EQ(surface.bitsPerPixel, expected.bitsPerPixel);
    EXPECT_EQ(surface.hasAlpha, expected.hasAlpha);
    for (int y = 0; y < surface.height; ++y) {
        ASSERT_EQ(std::memcmp(surface.bits + y * surface.pitch, expected.bits + y * expected.pitch,
                              static_cast<size_t>(surface.width) * surface.bitsPerPixel / 8),
                  0)
            << "row " << y;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Png, HostileButWholeImage,
    ::testing::Values(
        // Ancillary data with a broken checksum is dropped; the pixels are whole.
        LoadingCase{"BrokenChecksumInAncillaryChunk",
                    [] { return RgbPng(BrokenPngChunk("tEXt", std::string("Title\0desk", 10))); }, [] { return RgbPng(); }},
        // Through libpng too: a palette image whose colour key is broken
        // loads without transparency.
        LoadingCase{"BrokenChecksumInPaletteColourKey",
                    [] {
                        const std::string png = PalettePng(4, 1);
                        const size_t data = png.find("IDAT") - 4;
                        return png.substr(0, data) + BrokenPngChunk("tRNS", std::string(4, '\x80')) + png.substr(data);
                    },
                    [] { return PalettePng(4, 1); }},
        // Chunks beyond 8 MB are skipped over, never held in memory.
        LoadingCase{"HugeTextChunk",
                    [] { return RgbPng(PngChunk("tEXt", "Comment" + std::string(1, '\0') + std::string(9000000, 'z'))); },
                    [] { return RgbPng(); }},
        LoadingCase{"HugePrivateChunk", [] { return RgbPng(PngChunk("prIv", std::string(9000000, 'p'))); },
                    [] { return RgbPng(); }},
        // Nothing after the last row is read.
        LoadingCase{"BytesAfterTheEnd", [] { return RgbPng("", "trailing bytes"); }, [] { return RgbPng(); }},
        LoadingCase{"NoEndChunk",
                    [] {
                        return kPngSignatureText + PngChunk("IHDR", PngHeaderData(8, 8, 8, 2)) + PngChunk("IDAT", Deflate(RgbRows()));
                    },
                    [] { return RgbPng(); }},
        LoadingCase{"PaletteShorterThanTheDepthButEveryIndexInside", [] { return PalettePng(4, 3, true); },
                    [] { return PalettePng(4, 3); }}),
    [](const auto& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(
    Jpeg, HostileButWholeImage,
    ::testing::Values(
        // Stray bytes between two markers leave the coded data whole.
        LoadingCase{"StrayBytesBetweenMarkers",
                    [] {
                        const std::string jpeg = JpegBytes(JpegKind::kBaseline);
                        const size_t dqt = FindJpegMarker(jpeg, 0xDB);
                        return jpeg.substr(0, dqt) + "stray" + jpeg.substr(dqt);
                    },
                    [] { return JpegBytes(JpegKind::kBaseline); }},
        // So is a 0xFF 0x00 pair there, which marks a stuffed byte only in
        // coded data.
        LoadingCase{"StuffedPairBetweenMarkers",
                    [] {
                        const std::string jpeg = JpegBytes(JpegKind::kBaseline);
                        const size_t dqt = FindJpegMarker(jpeg, 0xDB);
                        return jpeg.substr(0, dqt) + std::string("\xFF\x00", 2) + jpeg.substr(dqt);
                    },
                    [] { return JpegBytes(JpegKind::kBaseline); }},
        LoadingCase{"BytesAfterTheEnd", [] { return JpegBytes(JpegKind::kBaseline) + "trailing bytes"; },
                    [] { return JpegBytes(JpegKind::kBaseline); }},
        // A grey file with one scan per coefficient: 64 scans, within the limit.
        LoadingCase{"SixtyFourScans", [] { return OneCoefficientPerScanJpeg(false); },
                    [] { return OneCoefficientPerScanJpeg(false, false); }}),
    [](const auto& info) { return std::string(info.param.name); });

// Every input kept after it once made the loader misbehave, with the
// outcome tests/data/crashers/README gives it: refused with its reason, or
// loaded at its size.
struct KeptCrasher {
    const char* file;
    const char* reason;  // the reason the load gives; null for a file that loads
    int width = 0;
    int height = 0;
};

const KeptCrasher kKeptCrashers[] = {
    {"arithmetic-298-bytes-declaring-16384x16384.jpg",
     "damaged image: the file is too small for the image it declares"},
    {"progressive-620-bytes-declaring-16384x16384.jpg",
     "damaged image: the file is too small for the image it declares"},
    {"empty-file", "not a PNG or JPEG image"},
    {"png-with-jpeg-markers-after-its-end.png", nullptr, 32, 32},
    {"jpeg-fill-bytes-before-a-stuffed-ff.jpg", nullptr, 16, 8},
};

// Each ends in its outcome, as the fuzz target checks any input: a failed
// load leaves the surface empty; a load gives a well-formed surface that
// saves and loads again unchanged. A file kept there without a line above
// fails the test.
TEST(HostileImage, KeptCrashersEndInTheirStatedOutcome) {
    const std::filesystem::path crashers = std::filesystem::path(DESKBAKE_TEST_DATA) / "crashers";
    std::set<std::string> listed;
    for (const KeptCrasher& kept : kKeptCrashers) {
        SCOPED_TRACE(kept.file);
        listed.insert(kept.file);
        const std::filesystem::path path = crashers / kept.file;
        ASSERT_TRUE(std::filesystem::is_regular_file(path));
        ImageSurface surface;
        std::string reason;
        const bool loaded = LoadImageSurface(surface, path.string(), &reason);
        if (kept.reason != nullptr) {
            EXPECT_FALSE(loaded);
            EXPECT_EQ(reason, kept.reason);
            EXPECT_EQ(surface.bitmap(), nullptr);
            EXPECT_EQ(surface.bits, nullptr);
            EXPECT_EQ(surface.width, 0);
            continue;
        }
        ASSERT_TRUE(loaded) << reason;
        EXPECT_EQ(surface.width, kept.width);
        EXPECT_EQ(surface.height, kept.height);
        ASSERT_TRUE(surface.bitsPerPixel == 24 || surface.bitsPerPixel == 32);
        EXPECT_EQ(surface.hasAlpha, surface.bitsPerPixel == 32);
        ScratchFolder folder;
        ASSERT_TRUE(SaveImageSurface(surface, folder / "again.png", &reason)) << reason;
        ImageSurface again;
        ASSERT_TRUE(LoadImageSurface(again, folder / "again.png", &reason)) << reason;
        ASSERT_EQ(again.width, surface.width);
        ASSERT_EQ(again.height, surface.height);
        for (int y = 0; y < surface.height; ++y) {
            ASSERT_EQ(std::memcmp(again.bits + y * again.pitch, surface.bits + y * surface.pitch,
                                  static_cast<size_t>(surface.width) * surface.bitsPerPixel / 8),
                      0);
        }
    }
    for (const auto& entry : std::filesystem::directory_iterator(crashers)) {
        const std::string name = entry.path().filename().string();
        EXPECT_TRUE(name == "README" || listed.count(name) == 1) << name << " has no outcome in kKeptCrashers";
    }
}

}  // namespace
