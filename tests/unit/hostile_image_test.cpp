// Damaged and hostile images: each ends in a defined outcome, either a load
// that gives exactly the pixels of the undamaged image, or a failure that
// leaves the surface empty and says why, quickly and without taking the
// memory that the file claims to need.
#include <gtest/gtest.h>
#include <stdio.h>  // jpeglib.h needs FILE and size_t first

#include <jpeglib.h>
#include <zlib.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <stdexcept>

#include "color/image_surface.h"
#include "fixture_images.h"
#include "scratch_folder.h"

namespace {

// --- PNG files built chunk by chunk ---

std::string Be32(uint32_t value) {
    return {static_cast<char>(value >> 24), static_cast<char>(value >> 16), static_cast<char>(value >> 8),
            static_cast<char>(value)};
}

uint32_t Crc(const std::string& bytes) {
    return static_cast<uint32_t>(
        crc32(0, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size())));
}

std::string Chunk(const std::string& type, const std::string& data) {
    return Be32(static_cast<uint32_t>(data.size())) + type + data + Be32(Crc(type + data));
}

// The same chunk with its checksum off by one.
std::string BrokenChunk(const std::string& type, const std::string& data) {
    std::string chunk = Chunk(type, data);
    chunk.back() = static_cast<char>(chunk.back() ^ 1);
    return chunk;
}

std::string Ihdr(uint32_t width, uint32_t height, int depth, int colorType, int interlace = 0) {
    return Be32(width) + Be32(height) + std::string{static_cast<char>(depth), static_cast<char>(colorType), 0, 0,
                                                    static_cast<char>(interlace)};
}

std::string Deflate(const std::string& raw) {
    uLongf size = compressBound(static_cast<uLong>(raw.size()));
    std::string packed(size, '\0');
    if (compress(reinterpret_cast<Bytef*>(packed.data()), &size, reinterpret_cast<const Bytef*>(raw.data()),
                 static_cast<uLong>(raw.size())) != Z_OK) {
        throw std::runtime_error("compress failed");
    }
    packed.resize(size);
    return packed;
}

const std::string kPngSignature("\x89PNG\r\n\x1a\n", 8);

// Rows of an 8 x 8 RGB image, each led by filter type 0.
std::string RgbRows(int rows = 8) {
    std::string raw;
    for (int y = 0; y < rows; ++y) {
        raw.push_back('\0');
        for (int x = 0; x < 8; ++x) {
            raw += {static_cast<char>(x * 30), static_cast<char>(y * 30), static_cast<char>(x * y)};
        }
    }
    return raw;
}

// An 8 x 8 RGB PNG with the given chunks between IHDR and IDAT, and after IEND.
std::string RgbPng(const std::string& beforeData = "", const std::string& afterEnd = "") {
    return kPngSignature + Chunk("IHDR", Ihdr(8, 8, 8, 2)) + beforeData + Chunk("IDAT", Deflate(RgbRows())) +
           Chunk("IEND", "") + afterEnd;
}

// An 8 x 8 palette PNG with `entries` colours and every index `index`,
// except the last pixel, which is `lastIndex`.
std::string PalettePng(int entries, uint8_t lastIndex, int interlace = 0) {
    std::string palette;
    for (int i = 0; i < entries; ++i) {
        palette += {static_cast<char>(i * 40), static_cast<char>(200 - i * 40), 7};
    }
    std::string raw;
    for (int y = 0; y < 8; ++y) {
        raw.push_back('\0');
        for (int x = 0; x < 8; ++x) {
            raw.push_back(static_cast<char>(x == 7 && y == 7 ? lastIndex : 0));
        }
    }
    if (interlace != 0) {
        // Adam7 passes of an 8 x 8 image hold 1, 1, 2, 4, 8, 16 and 32
        // pixels in rows of 1, 1, 2, 2, 4, 4 and 8; the last pixel (7, 7) is
        // the last of the seventh pass.
        raw.clear();
        const int passRows[7] = {1, 1, 1, 2, 2, 4, 4};
        const int passWidth[7] = {1, 1, 2, 2, 4, 4, 8};
        for (int pass = 0; pass < 7; ++pass) {
            for (int y = 0; y < passRows[pass]; ++y) {
                raw.push_back('\0');
                for (int x = 0; x < passWidth[pass]; ++x) {
                    const bool last = pass == 6 && y == passRows[pass] - 1 && x == passWidth[pass] - 1;
                    raw.push_back(static_cast<char>(last ? lastIndex : 0));
                }
            }
        }
    }
    return kPngSignature + Chunk("IHDR", Ihdr(8, 8, 8, 3, interlace)) + Chunk("PLTE", palette) +
           Chunk("IDAT", Deflate(raw)) + Chunk("IEND", "");
}

// --- JPEG files from the fixture writer, then altered ---

std::string JpegBytes(JpegKind kind, int width = 64, int height = 48) {
    ScratchFolder folder;
    Picture picture = SolidPicture(width, height, 3, 0, 0, 0);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            uint8_t* p = picture.At(x, y);
            p[0] = static_cast<uint8_t>(x * 4);
            p[1] = static_cast<uint8_t>(y * 5);
            p[2] = static_cast<uint8_t>((x ^ y) * 3);
        }
    }
    WriteJpeg(folder / "a.jpg", picture, 85, kind);
    return ReadFileBytes(folder / "a.jpg");
}

// Where the marker `code` starts (its 0xFF byte); npos when it is absent.
size_t FindMarker(const std::string& jpeg, unsigned char code) {
    size_t at = 2;
    while (at + 4 <= jpeg.size() && static_cast<unsigned char>(jpeg[at]) == 0xFF) {
        const unsigned char marker = static_cast<unsigned char>(jpeg[at + 1]);
        if (marker == code) {
            return at;
        }
        if (marker == 0xDA) {
            break;  // entropy-coded data follows; no marker search past it
        }
        at += 2 + ((static_cast<unsigned char>(jpeg[at + 2]) << 8) | static_cast<unsigned char>(jpeg[at + 3]));
    }
    return std::string::npos;
}

std::string WithJpegSize(std::string jpeg, uint16_t width, uint16_t height) {
    size_t sof = FindMarker(jpeg, 0xC0);
    for (unsigned char code : {0xC2, 0xC9, 0xCA}) {
        sof = sof == std::string::npos ? FindMarker(jpeg, code) : sof;
    }
    if (sof == std::string::npos) {
        throw std::runtime_error("no frame header");
    }
    jpeg[sof + 5] = static_cast<char>(height >> 8);
    jpeg[sof + 6] = static_cast<char>(height);
    jpeg[sof + 7] = static_cast<char>(width >> 8);
    jpeg[sof + 8] = static_cast<char>(width);
    return jpeg;
}

// A comment segment right after SOI: bytes that make the file bigger and
// nothing else.
std::string WithComment(const std::string& jpeg, size_t length) {
    const size_t size = length + 2;
    return jpeg.substr(0, 2) + "\xFF\xFE" + std::string{static_cast<char>(size >> 8), static_cast<char>(size)} +
           std::string(length, 'c') + jpeg.substr(2);
}

// Where the entropy-coded data of the first scan starts.
size_t FirstScanData(const std::string& jpeg) {
    const size_t sos = FindMarker(jpeg, 0xDA);
    return sos + 2 + ((static_cast<unsigned char>(jpeg[sos + 2]) << 8) | static_cast<unsigned char>(jpeg[sos + 3]));
}

// A progressive JPEG whose every scan holds one coefficient of one component
// (after one DC scan of all of them): 64 scans for grey, 190 for colour. Or,
// for comparison, the same image as a single baseline scan.
std::string OneCoefficientPerScanJpeg(bool colour, bool progressive = true) {
    ScratchFolder folder;
    const std::string path = folder / "scans.jpg";
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        throw std::runtime_error("cannot write " + path);
    }
    jpeg_compress_struct encoder;
    jpeg_error_mgr errors;
    encoder.err = jpeg_std_error(&errors);
    jpeg_create_compress(&encoder);
    jpeg_stdio_dest(&encoder, file);
    encoder.image_width = 16;
    encoder.image_height = 16;
    encoder.input_components = colour ? 3 : 1;
    encoder.in_color_space = colour ? JCS_RGB : JCS_GRAYSCALE;
    jpeg_set_defaults(&encoder);
    const int components = encoder.num_components;
    std::vector<jpeg_scan_info> scans(1);
    scans[0].comps_in_scan = components;
    for (int c = 0; c < components; ++c) {
        scans[0].component_index[c] = c;
    }
    for (int c = 0; c < components; ++c) {
        for (int k = 1; k < 64; ++k) {
            jpeg_scan_info scan{};
            scan.comps_in_scan = 1;
            scan.component_index[0] = c;
            scan.Ss = k;
            scan.Se = k;
            scans.push_back(scan);
        }
    }
    if (progressive) {
        encoder.scan_info = scans.data();
        encoder.num_scans = static_cast<int>(scans.size());
    }
    jpeg_start_compress(&encoder, TRUE);
    std::vector<JSAMPLE> row(16 * static_cast<size_t>(encoder.input_components));
    while (encoder.next_scanline < encoder.image_height) {
        for (size_t i = 0; i < row.size(); ++i) {
            row[i] = static_cast<JSAMPLE>((i * 37 + encoder.next_scanline * 11) & 0xFF);
        }
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&encoder, rows, 1);
    }
    jpeg_finish_compress(&encoder);
    jpeg_destroy_compress(&encoder);
    std::fclose(file);
    return ReadFileBytes(path);
}

// --- The cases ---

struct FailingCase {
    const char* name;
    std::function<std::string()> bytes;
    const char* reason;  // a part of the reason the load gives
};

void PrintTo(const FailingCase& c, std::ostream* os) { *os << c.name; }

class HostileImage : public ::testing::TestWithParam<FailingCase> {};

TEST_P(HostileImage, FailsWithAReasonAndLeavesTheSurfaceEmpty) {
    ScratchFolder folder;
    WriteFileBytes(folder / "image", GetParam().bytes());
    ImageSurface surface;
    std::string reason;
    EXPECT_FALSE(LoadImageSurface(surface, folder / "image", &reason));
    EXPECT_NE(reason.find(GetParam().reason), std::string::npos) << reason;
    EXPECT_EQ(surface.bitmap, nullptr);
    EXPECT_EQ(surface.bits, nullptr);
    EXPECT_EQ(surface.width, 0);
    EXPECT_EQ(surface.height, 0);
    EXPECT_EQ(surface.bitsPerPixel, 0);
    EXPECT_FALSE(surface.hasAlpha);
    ReleaseImageSurface(surface);
}

INSTANTIATE_TEST_SUITE_P(
    Png, HostileImage,
    ::testing::Values(
        FailingCase{"SideBeyondTheLimit",
                    [] {
                        return kPngSignature + Chunk("IHDR", Ihdr((1u << 20) + 1, 1, 8, 2)) +
                               Chunk("IDAT", Deflate(RgbRows())) + Chunk("IEND", "");
                    },
                    "too large to hold"},
        FailingCase{"PixelsBeyondTheLimit",
                    [] {
                        return kPngSignature + Chunk("IHDR", Ihdr(16385, 16385, 8, 2)) +
                               Chunk("IDAT", Deflate(RgbRows())) + Chunk("IEND", "");
                    },
                    "too large to hold"},
        // 1 GiB of pixels declared by a file of a hundred bytes: refused
        // before the surface is allocated.
        FailingCase{"TinyFileHugeImage",
                    [] {
                        return kPngSignature + Chunk("IHDR", Ihdr(16384, 16384, 8, 6)) +
                               Chunk("IDAT", Deflate(std::string(4000, '\0'))) + Chunk("IEND", "");
                    },
                    "too small for the image it declares"},
        FailingCase{"BrokenChecksumInHeader",
                    [] { return kPngSignature + BrokenChunk("IHDR", Ihdr(8, 8, 8, 2)) + Chunk("IEND", ""); },
                    "CRC error"},
        FailingCase{"BrokenChecksumInPalette",
                    [] {
                        std::string png = PalettePng(4, 1);
                        const size_t plte = png.find("PLTE");
                        png[plte + 4 + 12] ^= 1;  // after its 12 data bytes
                        return png;
                    },
                    "CRC error"},
        FailingCase{"BrokenChecksumInImageData",
                    [] {
                        return kPngSignature + Chunk("IHDR", Ihdr(8, 8, 8, 2)) +
                               BrokenChunk("IDAT", Deflate(RgbRows())) + Chunk("IEND", "");
                    },
                    "CRC error"},
        FailingCase{"BrokenDeflateChecksum",
                    [] {
                        std::string data = Deflate(RgbRows());
                        data.back() ^= 1;  // the Adler-32 at the end of the zlib stream
                        return kPngSignature + Chunk("IHDR", Ihdr(8, 8, 8, 2)) + Chunk("IDAT", data) +
                               Chunk("IEND", "");
                    },
                    "damaged PNG"},
        FailingCase{"ImageDataEndsEarly",
                    [] {
                        return kPngSignature + Chunk("IHDR", Ihdr(8, 8, 8, 2)) + Chunk("IDAT", Deflate(RgbRows(5))) +
                               Chunk("IEND", "");
                    },
                    "damaged PNG"},
        FailingCase{"NoImageData",
                    [] { return kPngSignature + Chunk("IHDR", Ihdr(8, 8, 8, 2)) + Chunk("IEND", ""); },
                    "damaged PNG"},
        FailingCase{"AncillaryChunkLongerThanTheFile",
                    [] {
                        return kPngSignature + Chunk("IHDR", Ihdr(8, 8, 8, 2)) + Be32(0x7FFFFFFF) + "prIv" +
                               std::string(100, 'x');
                    },
                    "damaged PNG"},
        FailingCase{"PaletteIndexBeyondThePalette", [] { return PalettePng(4, 4); }, "beyond the palette"},
        FailingCase{"PaletteIndexBeyondThePaletteInterlaced", [] { return PalettePng(4, 200, 1); },
                    "beyond the palette"}),
    [](const auto& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(
    Jpeg, HostileImage,
    ::testing::Values(
        FailingCase{"PixelsBeyondTheLimit",
                    [] { return WithJpegSize(JpegBytes(JpegKind::kBaseline), 65500, 65500); }, "too large to hold"},
        // An arithmetic-coded stream may end early and be padded with
        // zeros, so a few hundred bytes could stand for 268 megapixels.
        FailingCase{"TinyFileHugeImage",
                    [] { return WithJpegSize(JpegBytes(JpegKind::kArithmetic), 16384, 16384); },
                    "too small for the image it declares"},
        // Big enough a file for its size, but a progressive image of 256
        // megapixels needs 768 MB of coefficients before the first pixel.
        FailingCase{"ProgressiveBeyondTheWorkingMemory",
                    [] {
                        return WithComment(WithJpegSize(JpegBytes(JpegKind::kProgressive), 16000, 16000), 8000);
                    },
                    "too large to hold"},
        FailingCase{"MoreThanAHundredScans", [] { return OneCoefficientPerScanJpeg(true); }, "more than 100 scans"},
        FailingCase{"Truncated",
                    [] {
                        const std::string jpeg = JpegBytes(JpegKind::kBaseline);
                        return jpeg.substr(0, jpeg.size() * 2 / 3);
                    },
                    "damaged JPEG"},
        FailingCase{"TruncatedProgressive",
                    [] {
                        const std::string jpeg = JpegBytes(JpegKind::kProgressive);
                        return jpeg.substr(0, jpeg.size() * 2 / 3);
                    },
                    "damaged JPEG"},
        FailingCase{"TruncatedArithmetic",
                    [] {
                        const std::string jpeg = JpegBytes(JpegKind::kArithmetic);
                        return jpeg.substr(0, jpeg.size() / 2);
                    },
                    "damaged JPEG"},
        // A marker in the middle of the coded data: the library would fill
        // the rest of the image with grey.
        FailingCase{"MarkerInsideTheData",
                    [] {
                        std::string jpeg = JpegBytes(JpegKind::kBaseline);
                        const size_t middle = (FirstScanData(jpeg) + jpeg.size()) / 2;
                        return jpeg.substr(0, middle) + "\xFF\xD9" + jpeg.substr(middle);
                    },
                    "damaged JPEG"},
        FailingCase{"ZeroWidth", [] { return WithJpegSize(JpegBytes(JpegKind::kBaseline), 0, 48); },
                    "damaged JPEG"},
        FailingCase{"OnlyStartAndEnd", [] { return std::string("\xFF\xD8\xFF\xD9", 4); }, "damaged JPEG"}),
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
    ReleaseImageSurface(surface);
    ReleaseImageSurface(expected);
}

INSTANTIATE_TEST_SUITE_P(
    Png, HostileButWholeImage,
    ::testing::Values(
        // Ancillary data with a broken checksum is dropped; the pixels are whole.
        LoadingCase{"BrokenChecksumInAncillaryChunk",
                    [] { return RgbPng(BrokenChunk("tEXt", std::string("Title\0desk", 10))); }, [] { return RgbPng(); }},
        // Chunks beyond 8 MB are skipped over, never held in memory.
        LoadingCase{"HugeTextChunk",
                    [] { return RgbPng(Chunk("tEXt", "Comment" + std::string(1, '\0') + std::string(9000000, 'z'))); },
                    [] { return RgbPng(); }},
        LoadingCase{"HugePrivateChunk", [] { return RgbPng(Chunk("prIv", std::string(9000000, 'p'))); },
                    [] { return RgbPng(); }},
        // Nothing after the last row is read.
        LoadingCase{"BytesAfterTheEnd", [] { return RgbPng("", "trailing bytes"); }, [] { return RgbPng(); }},
        LoadingCase{"NoEndChunk",
                    [] {
                        return kPngSignature + Chunk("IHDR", Ihdr(8, 8, 8, 2)) + Chunk("IDAT", Deflate(RgbRows()));
                    },
                    [] { return RgbPng(); }},
        LoadingCase{"PaletteShorterThanTheDepthButEveryIndexInside", [] { return PalettePng(4, 3, 1); },
                    [] { return PalettePng(4, 3); }}),
    [](const auto& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(
    Jpeg, HostileButWholeImage,
    ::testing::Values(
        // Stray bytes between two markers leave the coded data whole.
        LoadingCase{"StrayBytesBetweenMarkers",
                    [] {
                        const std::string jpeg = JpegBytes(JpegKind::kBaseline);
                        const size_t dqt = FindMarker(jpeg, 0xDB);
                        return jpeg.substr(0, dqt) + "stray" + jpeg.substr(dqt);
                    },
                    [] { return JpegBytes(JpegKind::kBaseline); }},
        LoadingCase{"BytesAfterTheEnd", [] { return JpegBytes(JpegKind::kBaseline) + "trailing bytes"; },
                    [] { return JpegBytes(JpegKind::kBaseline); }},
        // A grey file with one scan per coefficient: 64 scans, within the limit.
        LoadingCase{"SixtyFourScans", [] { return OneCoefficientPerScanJpeg(false); },
                    [] { return OneCoefficientPerScanJpeg(false, false); }}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
