// JPEGs of every coding load to 24-bit surfaces holding what libjpeg's own
// default decoding gives; CMYK is turned into colour; damaged or foreign
// files fail the load and leave the surface empty.
#include <gtest/gtest.h>

#include <zlib.h>

#include <cstdlib>

#include "tool_surfaces.h"
#include "fixture_images.h"
#include "scratch_folder.h"

namespace {

// Writes small JPEG and PNG files into a scratch folder, loads them with LoadImageSurface and
// checks the surface's size, depth, alpha flag and pixels. Good files are compared with a second
// decoding of the same file or with colours worked out from the inks. Bad files must return false
// with a reason and leave the surface empty. The pictures made here hold red, green, blue, while a
// loaded surface holds blue, green, red, so each pixel check swaps the order.
Picture GradientPicture(int width, int height) {
    Picture picture = SolidPicture(width, height, 3, 0, 0, 0);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            uint8_t* p = picture.At(x, y);
            p[0] = static_cast<uint8_t>(x * 255 / width);
            p[1] = static_cast<uint8_t>(y * 255 / height);
            p[2] = static_cast<uint8_t>((x * y) % 251);
        }
    }
    return picture;
}

// The size and depth are asserted first because the loops index the surface by the picture's
// bounds at three bytes a pixel. A failed ASSERT returns from this helper alone and the calling
// test runs on, so call it last or check for failure afterwards.
void ExpectSurfaceEquals(const ImageSurface& surface, const Picture& rgb) {
    ASSERT_EQ(surface.width, rgb.width);
    ASSERT_EQ(surface.height, rgb.height);
    ASSERT_EQ(surface.bitsPerPixel, 24);
    EXPECT_FALSE(surface.hasAlpha);
    for (int y = 0; y < rgb.height; ++y) {
        for (int x = 0; x < rgb.width; ++x) {
            // Rows are stepped by pitch, not width * 3, since a row may be padded. The cast widens
            // the product before it can overflow an int.
            const uint8_t* pixel = surface.bits + static_cast<std::ptrdiff_t>(y) * surface.pitch + x * 3;
            const uint8_t* expected = rgb.At(x, y);
            ASSERT_EQ(pixel[0], expected[2]) << x << "," << y;
            ASSERT_EQ(pixel[1], expected[1]) << x << "," << y;
            ASSERT_EQ(pixel[2], expected[0]) << x << "," << y;
        }
    }
}

class JpegCoding : public ::testing::TestWithParam<JpegKind> {};

TEST_P(JpegCoding, LoadsAsLibjpegDecodesIt) {
    ScratchFolder folder;
    const std::string path = folder / "desk.jpg";
    // Neither 67 nor 45 is a multiple of 8, so the blocks at the right and bottom edges are only
    // partly filled.
    WriteJpeg(path, GradientPicture(67, 45), 90, GetParam());
    ImageSurface surface;
    std::string reason;
    ASSERT_TRUE(LoadImageSurface(surface, path, &reason)) << reason;
    // The expected pixels are decoded from the same file, not taken from the gradient: JPEG is
    // lossy, and only two decodings of one file can match byte for byte.
    ExpectSurfaceEquals(surface, ReadJpeg(path));
}

// Grey files are held to the same check, so they too must load at 24 bits.
INSTANTIATE_TEST_SUITE_P(Codings, JpegCoding,
                         ::testing::Values(JpegKind::kBaseline, JpegKind::kProgressive, JpegKind::kArithmetic,
                                           JpegKind::kGrey));

// gtest needs test name suffixes that are unique and made of letters and digits, so a new kind
// needs its own case here.
std::string InkJpegName(InkJpeg kind) {
    switch (kind) {
        case InkJpeg::kPlain:
            return "Plain";
        case InkJpeg::kAdobeCmyk:
            return "AdobeCmyk";
        case InkJpeg::kAdobeYcck:
            return "AdobeYcck";
    }
    return "Unknown";
}

class CmykJpeg : public ::testing::TestWithParam<InkJpeg> {};

TEST_P(CmykJpeg, LoadsAsColour) {
    ScratchFolder folder;
    const std::string path = folder / "desk.jpg";
    // Left half pure magenta + yellow ink (red), right half half-black.
    const int width = 32, height = 16;
    std::vector<uint8_t> inks;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            if (x < width / 2) {
                // Four bytes a pixel: cyan, magenta, yellow, black, with 0 for no ink and 255 for
                // full ink.
                inks.insert(inks.end(), {0, 255, 255, 0});
            } else {
                // Black ink of 128 leaves 255 - 128 = 127 in each colour channel, the grey
                // expected below.
                inks.insert(inks.end(), {0, 0, 0, 128});
            }
        }
    }
    WriteCmykJpeg(path, width, height, inks, GetParam());
    ImageSurface surface;
    std::string reason;
    ASSERT_TRUE(LoadImageSurface(surface, path, &reason)) << reason;
    ASSERT_EQ(surface.bitsPerPixel, 24);
    // Both samples lie well away from the colour edge at x = 16, where lossy coding could blur the
    // halves together. The tolerance of 3 allows for rounding.
    const uint8_t* red = surface.bits + 8 * surface.pitch + 4 * 3;
    const uint8_t* grey = surface.bits + 8 * surface.pitch + 28 * 3;
    EXPECT_NEAR(red[2], 255, 3);
    EXPECT_NEAR(red[1], 0, 3);
    EXPECT_NEAR(red[0], 0, 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(grey[i], 127, 3);
    }
}

INSTANTIATE_TEST_SUITE_P(InkStorage, CmykJpeg,
                         ::testing::Values(InkJpeg::kPlain, InkJpeg::kAdobeCmyk, InkJpeg::kAdobeYcck),
                         [](const auto& info) { return InkJpegName(info.param); });

TEST(ImageFormat, IsToldByContentNotByName) {
    ScratchFolder folder;
    const std::string pngNamedJpg = folder / "desk.jpg";
    WritePng(pngNamedJpg, SolidPicture(3, 2, 4, 10, 20, 30, 40));
    const std::string jpgNamedPng = folder / "button.png";
    WriteJpeg(jpgNamedPng, SolidPicture(8, 8, 3, 200, 100, 50));

    ImageSurface surface;
    ASSERT_TRUE(LoadImageSurface(surface, pngNamedJpg));
    EXPECT_EQ(surface.bitsPerPixel, 32);
    EXPECT_TRUE(surface.hasAlpha);
    // The fourth byte of the first pixel is its alpha, which must come through as the 40 written.
    EXPECT_EQ(surface.bits[3], 40);
    // The surface still holds the PNG here, so this also checks that a load replaces earlier
    // contents and their depth.
    ASSERT_TRUE(LoadImageSurface(surface, jpgNamedPng));
    EXPECT_EQ(surface.bitsPerPixel, 24);
}

TEST(ImageLoad, FailsCleanlyOnWhatIsNoImage) {
    ScratchFolder folder;
    WriteFileBytes(folder / "text.png", "this is not an image\n");
    WriteFileBytes(folder / "empty.png", "");
    folder.MakeFolder("folder.png");
    // A JPEG cut in the middle of its data: libjpeg would pad it with grey.
    const std::string whole = folder / "whole.jpg";
    WriteJpeg(whole, GradientPicture(64, 64));
    const std::string bytes = ReadFileBytes(whole);
    WriteFileBytes(folder / "cut.jpg", bytes.substr(0, bytes.size() / 2));
    // A PNG cut after its header.
    WritePng(folder / "whole.png", SolidPicture(64, 64, 3, 1, 2, 3));
    // The signature takes 8 bytes and the IHDR chunk 25, so 40 bytes keep the whole header and
    // break off 7 bytes into the next chunk.
    WriteFileBytes(folder / "cut.png", ReadFileBytes(folder / "whole.png").substr(0, 40));

    for (const char* name : {"text.png", "empty.png", "folder.png", "cut.jpg", "cut.png", "missing.png"}) {
        SCOPED_TRACE(name);
        // A new surface for each name keeps one case's leftovers out of the next.
        ImageSurface surface;
        std::string reason;
        EXPECT_FALSE(LoadImageSurface(surface, folder / name, &reason));
        EXPECT_FALSE(reason.empty());
        EXPECT_EQ(surface.bitmap(), nullptr);
        EXPECT_EQ(surface.bits, nullptr);
        EXPECT_EQ(surface.width, 0);
        EXPECT_EQ(surface.height, 0);
        EXPECT_FALSE(surface.hasAlpha);
    }
}

// A PNG chunk is the data length, the type, the data and a CRC, with both numbers written high
// byte first: 13 becomes 00 00 00 0D. The length counts the data alone, while the CRC covers type
// and data.
std::string PngChunk(const std::string& type, const std::string& data) {
    std::string chunk;
    for (int shift = 24; shift >= 0; shift -= 8) {
        chunk.push_back(static_cast<char>((data.size() >> shift) & 0xFF));
    }
    const std::string body = type + data;
    const uLong crc = crc32(0, reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size()));
    chunk += body;
    for (int shift = 24; shift >= 0; shift -= 8) {
        chunk.push_back(static_cast<char>((crc >> shift) & 0xFF));
    }
    return chunk;
}

TEST(ImageLoad, RefusesADeclaredSizeBeyondTheLimitBeforeAllocating) {
    // A well-formed PNG that claims 100,000 x 100,000 pixels (30 GB).
    const std::string size("\x00\x01\x86\xA0\x00\x01\x86\xA0\x08\x02\x00\x00\x00", 13);
    // The checksums are right, so the file cannot be refused for a damaged chunk before its size
    // is looked at.
    const std::string png = std::string("\x89PNG\r\n\x1a\n", 8) + PngChunk("IHDR", size) +
                            PngChunk("IDAT", std::string("\x78\x9c\x63\x00\x00\x00\x01\x00\x01", 9)) +
                            PngChunk("IEND", "");
    ScratchFolder folder;
    WriteFileBytes(folder / "huge.png", png);
    ImageSurface surface;
    std::string reason;
    EXPECT_FALSE(LoadImageSurface(surface, folder / "huge.png", &reason));
    // The false result alone would prove little, as the few bytes of IDAT could never fill such a
    // picture; the reason shows that the size was what failed.
    EXPECT_NE(reason.find("too large"), std::string::npos) << reason;
    EXPECT_EQ(surface.bits, nullptr);
}

}  // namespace
