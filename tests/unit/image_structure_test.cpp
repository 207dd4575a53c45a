// The walk of a file's structure that every platform runs before its
// decoder: JPEG segments and PNG chunks, the declared size, and the one
// reason each kind of damage gives.
#include "platform/codec/walks/structure_walks.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

Bytes Segment(uint8_t code, size_t payload, uint8_t fill = 0x11) {
    Bytes bytes(4 + payload, fill);
    bytes[0] = 0xFF;
    bytes[1] = code;
    bytes[2] = static_cast<uint8_t>((payload + 2) >> 8);
    bytes[3] = static_cast<uint8_t>((payload + 2) & 0xFF);
    return bytes;
}

Bytes Join(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& part : parts) {
        all.insert(all.end(), part.begin(), part.end());
    }
    return all;
}

const Bytes kStart = {0xFF, 0xD8};
const Bytes kEnd = {0xFF, 0xD9};
// Entropy-coded data with a stuffed 0xFF and a restart marker inside.
const Bytes kScanData = {0x12, 0xFF, 0x00, 0x34, 0xFF, 0xD0, 0x56, 0x78};

bool Check(const Bytes& bytes, LoadFailure* why = nullptr) {
    ImageStructure structure;
    LoadFailure failure = LoadFailure::kCannotRead;
    const bool whole = CheckImageStructure(bytes.data(), bytes.size(), structure, failure);
    if (why != nullptr) {
        *why = failure;
    }
    return whole;
}

// A frame header of the given kind and size with three components, the
// first sampled twice in each direction (4:2:0).
Bytes Frame(uint8_t code, uint16_t width, uint16_t height, uint8_t precision = 8) {
    Bytes frame = Segment(code, 15);
    const Bytes fields = {precision, static_cast<uint8_t>(height >> 8), static_cast<uint8_t>(height), static_cast<uint8_t>(width >> 8),
                          static_cast<uint8_t>(width), 3, 1, 0x22, 0, 2, 0x11, 1, 3, 0x11, 1};
    for (size_t i = 0; i < fields.size(); ++i) {
        frame[4 + i] = fields[i];
    }
    return frame;
}

TEST(JpegCompleteness, AcceptsStreamsThatReachTheEndMarker) {
    const Bytes baseline = Join({kStart, Segment(0xE0, 14), Segment(0xDB, 65), Frame(0xC0, 16, 16), Segment(0xC4, 30),
                                 Segment(0xDA, 10), kScanData, kEnd});
    EXPECT_TRUE(Check(baseline));
    // Progressive: several scans with tables between them, fill bytes
    // before a marker, and anything after the end marker.
    Bytes progressive = Join({kStart, Frame(0xC2, 16, 16), Segment(0xDA, 10), kScanData, Segment(0xC4, 20),
                              Segment(0xDA, 8), kScanData, {0xFF, 0xFF}, kEnd, {0x00, 0x42}});
    EXPECT_TRUE(Check(progressive));
    // A thumbnail's own end marker inside an APP1 segment is skipped whole.
    const Bytes thumbnail = Join({kStart, Segment(0xE1, 6, 0xD9), Frame(0xC0, 16, 16), Segment(0xDA, 10), kScanData,
                                  kEnd});
    EXPECT_TRUE(Check(thumbnail));
}

TEST(JpegCompleteness, RefusesEveryCutOfAWholeProgressiveStream) {
    const Bytes whole = Join({kStart, Segment(0xE1, 6, 0xD9), Frame(0xC2, 16, 16), Segment(0xDA, 10), kScanData, kEnd});
    ASSERT_TRUE(Check(whole));
    for (size_t length = 3; length < whole.size(); ++length) {
        LoadFailure why{};
        EXPECT_FALSE(Check(Bytes(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(length)), &why))
            << "cut at " << length;
        EXPECT_EQ(why, LoadFailure::kTruncated) << "cut at " << length;
    }
}

// Some encoders leave out the end marker: a baseline file of one scan that
// runs to the end is handed on, marked as possibly short; one cut before its
// scan is not.
TEST(JpegCompleteness, LeavesABaselineScanThatRunsToTheEndToTheDecoder) {
    const Bytes beforeScan = Join({kStart, Frame(0xC0, 16, 16), Segment(0xC4, 30), Segment(0xDA, 10)});
    const Bytes whole = Join({beforeScan, kScanData, kEnd});
    for (size_t length = 3; length < whole.size(); ++length) {
        SCOPED_TRACE(length);
        const Bytes cut(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(length));
        ImageStructure structure;
        LoadFailure why{};
        const bool handedOn = CheckImageStructure(cut.data(), cut.size(), structure, why);
        EXPECT_EQ(handedOn, length >= beforeScan.size());
        EXPECT_EQ(handedOn ? structure.mayEndEarly : why == LoadFailure::kTruncated, true);
    }
    ImageStructure structure;
    LoadFailure why{};
    ASSERT_TRUE(CheckImageStructure(whole.data(), whole.size(), structure, why));
    EXPECT_FALSE(structure.mayEndEarly);
    // Two scans, or arithmetic coding: no end marker, no image.
    const Bytes twoScans = Join({kStart, Frame(0xC0, 16, 16), Segment(0xDA, 10), kScanData, Segment(0xDA, 10), kScanData});
    EXPECT_FALSE(Check(twoScans, &why));
    EXPECT_EQ(why, LoadFailure::kTruncated);
    EXPECT_FALSE(Check(Join({kStart, Frame(0xC9, 16, 16), Segment(0xDA, 10), kScanData}), &why));
    EXPECT_EQ(why, LoadFailure::kTruncated);
}

TEST(JpegCompleteness, SkipsStrayBytesBetweenSegmentsAsDecodersDo) {
    EXPECT_TRUE(Check(Join({kStart, Segment(0xE0, 4), {0x42, 0x00}, Frame(0xC0, 16, 16), {0x13}, Segment(0xDA, 10),
                            kScanData, kEnd})));
    // 0xFF 0x00 is no marker outside scan data either: libjpeg passes over
    // the pair, where reading it as a segment would take 0xFFC0 for a length.
    EXPECT_TRUE(Check(Join({kStart, Segment(0xE0, 4), {0xFF, 0x00}, Frame(0xC0, 16, 16), Segment(0xDA, 10), kScanData,
                            kEnd})));
}

TEST(JpegStructure, EachKindOfDamageHasItsReason) {
    struct Case {
        const char* what;
        Bytes bytes;
        LoadFailure failure;
    };
    const Bytes scan = Join({Segment(0xDA, 10), kScanData, kEnd});
    const Case cases[] = {
        {"not an image", Join({{0x00, 0xD8}, Segment(0xDA, 10), kScanData, kEnd}), LoadFailure::kNotAnImage},
        {"a segment length below its own two bytes", Join({kStart, {0xFF, 0xE0, 0x00, 0x01}, kEnd}),
         LoadFailure::kBadStructure},
        {"no image data", Join({kStart, Segment(0xE0, 14), kEnd}), LoadFailure::kBadStructure},
        {"a scan before its frame", Join({kStart, scan}), LoadFailure::kBadStructure},
        {"no pixels declared", Join({kStart, Frame(0xC0, 0, 16), scan}), LoadFailure::kBadStructure},
        {"two frames", Join({kStart, Frame(0xC0, 16, 16), Frame(0xC0, 16, 16), scan}), LoadFailure::kBadStructure},
        {"a second start of image", Join({kStart, kStart, Frame(0xC0, 16, 16), scan}), LoadFailure::kBadStructure},
        {"12-bit samples", Join({kStart, Frame(0xC0, 16, 16, 12), scan}), LoadFailure::kUnsupported},
        {"lossless coding", Join({kStart, Frame(0xC3, 16, 16), scan}), LoadFailure::kUnsupported},
        {"hierarchical coding", Join({kStart, Frame(0xC5, 16, 16), scan}), LoadFailure::kUnsupported},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LoadFailure why{};
        EXPECT_FALSE(Check(c.bytes, &why));
        EXPECT_EQ(why, c.failure);
    }
    // Extended sequential and arithmetic-coded frames are decoded.
    for (uint8_t code : {0xC1, 0xC9, 0xCA}) {
        EXPECT_TRUE(Check(Join({kStart, Frame(code, 16, 16), scan}))) << int{code};
    }
}

TEST(JpegDeclaredSize, HoldsTheLimitsOfOtherSystems) {
    struct Case {
        const char* what;
        Bytes frame;
        bool accepted;
        LoadFailure reason;
    };
    const Case cases[] = {
        // 16384 x 16384 is within the pixel limit, but not in a few dozen bytes.
        {"huge image in a tiny file", Frame(0xC0, 16384, 16384), false, LoadFailure::kTooSmallForSize},
        {"ordinary size", Frame(0xC0, 640, 480), true, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LoadFailure why{};
        EXPECT_EQ(Check(Join({kStart, c.frame, Segment(0xDA, 10), kScanData, kEnd}), &why), c.accepted);
        if (!c.accepted) {
            EXPECT_EQ(why, c.reason);
        }
    }
}

// A scan header naming `components` of the frame's components.
Bytes ScanHeader(uint8_t components) {
    Bytes header = Segment(0xDA, 4 + 2 * size_t{components});
    header[4] = components;
    for (uint8_t i = 0; i < components; ++i) {
        header[5 + 2 * i] = static_cast<uint8_t>(i + 1);
        header[6 + 2 * i] = 0;
    }
    return Join({header, {0, 63, 0}});
}

// The decoder keeps every coefficient of a progressive frame, and of a
// sequential one whose first scan leaves out components: 16000 x 16000 at
// 4:2:0 needs some 768 MiB, beyond the 512 MiB it may take. A sequential
// frame decoded in one interleaved scan needs no such buffer. Each file is
// padded to pass the bytes-per-pixel test.
TEST(JpegDeclaredSize, HoldsTheWorkingMemoryOfEveryFrameTheDecoderBuffers) {
    const Bytes padded = Join({kStart, Segment(0xFE, 4000)});
    struct Case {
        const char* what;
        Bytes bytes;
        bool accepted;
    };
    const Case cases[] = {
        {"progressive", Join({padded, Frame(0xC2, 16000, 16000), Segment(0xDA, 10), kScanData, kEnd}), false},
        {"sequential, first scan of one component",
         Join({padded, Frame(0xC0, 16000, 16000), ScanHeader(1), kScanData, kEnd}), false},
        {"sequential, one interleaved scan", Join({padded, Frame(0xC0, 16000, 16000), ScanHeader(3), kScanData, kEnd}),
         true},
        // The buffers are whole multiples of each component's sampling: the
        // luma's 8191 columns and 341 rows of blocks become 8192 and 342,
        // and 513 MiB; 340 rows stay 340, 510 MiB.
        {"progressive, 512 MiB once rounded as the decoder does",
         Join({padded, Frame(0xC2, 65528, 2728), Segment(0xDA, 10), kScanData, kEnd}), false},
        {"progressive, within 512 MiB rounded",
         Join({padded, Frame(0xC2, 65528, 2720), Segment(0xDA, 10), kScanData, kEnd}), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LoadFailure why{};
        EXPECT_EQ(Check(c.bytes, &why), c.accepted);
        if (!c.accepted) {
            EXPECT_EQ(why, LoadFailure::kDecoderMemory);
        }
    }
}

// The walk counts every scan the decoder reads: also those after a table
// segment and a 0xFF 0x00 pair, which the decoder passes over as stray bytes.
TEST(JpegScans, MoreThanAHundredAreRefused) {
    const Bytes plainScan = Join({Segment(0xDA, 10), kScanData});
    const Bytes scanAfterStrayPair = Join({Segment(0xC4, 4), {0xFF, 0x00, 0x00, 0x10}, Segment(0xDA, 10), kScanData});
    for (const Bytes& scan : {plainScan, scanAfterStrayPair}) {
        for (int scans : {100, 101}) {
            Bytes stream = Join({kStart, Frame(0xC2, 16, 16)});
            for (int i = 0; i < scans; ++i) {
                stream.insert(stream.end(), scan.begin(), scan.end());
            }
            stream.insert(stream.end(), kEnd.begin(), kEnd.end());
            LoadFailure why{};
            EXPECT_EQ(Check(stream, &why), scans <= 100) << scans;
            if (scans > 100) {
                EXPECT_EQ(why, LoadFailure::kTooManyScans);
            }
        }
    }
}

// PNG chunks, built by hand so that each damage is exactly one byte.

void PutWord(Bytes& bytes, uint32_t word) {
    const uint8_t big[4] = {static_cast<uint8_t>(word >> 24), static_cast<uint8_t>(word >> 16),
                            static_cast<uint8_t>(word >> 8), static_cast<uint8_t>(word)};
    bytes.insert(bytes.end(), std::begin(big), std::end(big));
}

Bytes Chunk(const std::string& type, const Bytes& data, uint32_t crcError = 0) {
    Bytes chunk;
    chunk.reserve(12 + data.size());
    PutWord(chunk, static_cast<uint32_t>(data.size()));
    chunk.insert(chunk.end(), type.begin(), type.end());
    chunk.insert(chunk.end(), data.begin(), data.end());
    PutWord(chunk, PngCrc32(chunk.data() + 4, chunk.size() - 4) ^ crcError);
    return chunk;
}

Bytes Header(uint32_t width, uint32_t height, uint8_t depth, uint8_t colorType, uint8_t interlace = 0) {
    Bytes data;
    PutWord(data, width);
    PutWord(data, height);
    data.insert(data.end(), {depth, colorType, 0, 0, interlace});
    return data;
}

const Bytes kSignature = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
const Bytes kRgbHeader = Chunk("IHDR", Header(2, 2, 8, 2));
const Bytes kData = Chunk("IDAT", {0x78, 0x9C, 0x63, 0x00, 0x00});
const Bytes kPngEnd = Chunk("IEND", {});

TEST(PngChunkCrc, IsTheChecksumPngFilesCarry) {
    const Bytes iend = {'I', 'E', 'N', 'D'};
    EXPECT_EQ(PngCrc32(iend.data(), iend.size()), 0xAE426082u);
}

TEST(PngStructure, TellsTransparencyAndPaletteFromTheChunks) {
    struct Case {
        const char* what;
        Bytes bytes;
        bool transparency;
        bool palette;
        bool mayEndEarly;
        bool damagedAncillaryChunk = false;
    };
    const Bytes palette = Chunk("PLTE", Bytes(12, 0x40));
    const Case cases[] = {
        {"RGB", Join({kSignature, kRgbHeader, kData, kPngEnd}), false, false, false},
        {"RGBA", Join({kSignature, Chunk("IHDR", Header(2, 2, 8, 6)), kData, kPngEnd}), true, false, false},
        {"colour key", Join({kSignature, kRgbHeader, Chunk("tRNS", Bytes(6, 0)), kData, kPngEnd}), true, false, false},
        // A decoder drops an ancillary chunk whose checksum is wrong.
        {"broken colour key", Join({kSignature, kRgbHeader, Chunk("tRNS", Bytes(6, 0), 1), kData, kPngEnd}), false, false,
         false, true},
        {"broken text", Join({kSignature, kRgbHeader, Chunk("tEXt", {1}, 1), kData, kPngEnd}), false, false, false, true},
        {"palette", Join({kSignature, Chunk("IHDR", Header(2, 2, 4, 3)), palette, kData, kPngEnd}), false, true, false},
        {"no IEND", Join({kSignature, kRgbHeader, kData}), false, false, true},
        {"no IEND, a few stray bytes", Join({kSignature, kRgbHeader, kData, {1, 2, 3}}), false, false, true},
        // Nothing after the image data is read: not even a broken chunk.
        {"junk after the data", Join({kSignature, kRgbHeader, kData, Chunk("tEXt", {1}, 1), {9, 9}}), false, false,
         false, false},
        {"two IDAT chunks", Join({kSignature, kRgbHeader, kData, kData, kPngEnd}), false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ImageStructure structure;
        LoadFailure failure{};
        ASSERT_TRUE(CheckImageStructure(c.bytes.data(), c.bytes.size(), structure, failure));
        EXPECT_EQ(structure.format, ImageFormat::kPng);
        EXPECT_EQ(structure.width, 2u);
        EXPECT_EQ(structure.height, 2u);
        EXPECT_EQ(structure.hasTransparency, c.transparency);
        EXPECT_EQ(structure.palette, c.palette);
        EXPECT_EQ(structure.mayEndEarly, c.mayEndEarly);
        EXPECT_EQ(structure.damagedAncillaryChunk, c.damagedAncillaryChunk);
    }
}

// The decoders read the header's fields from the walk, never from the file.
TEST(PngStructure, CarriesTheHeaderFields) {
    struct Case {
        uint8_t depth;
        uint8_t colorType;
        uint8_t interlace;
    };
    for (const Case& c : {Case{8, 2, 0}, Case{16, 6, 1}, Case{4, 3, 1}, Case{1, 0, 0}}) {
        SCOPED_TRACE(testing::Message() << int{c.depth} << "-bit, colour type " << int{c.colorType});
        const Bytes png = Join({kSignature, Chunk("IHDR", Header(2, 2, c.depth, c.colorType, c.interlace)),
                                Chunk("PLTE", Bytes(6, 0x40)), kData, kPngEnd});
        ImageStructure structure;
        LoadFailure failure{};
        ASSERT_TRUE(CheckImageStructure(png.data(), png.size(), structure, failure));
        EXPECT_EQ(structure.bitDepth, c.depth);
        EXPECT_EQ(structure.colorType, c.colorType);
        EXPECT_EQ(structure.interlaced, c.interlace == 1);
    }
}

TEST(PngStructure, MarksWhereTheImageDataLies) {
    const Bytes upToTheData = Join({kSignature, kRgbHeader, Chunk("tEXt", {1, 2})});
    const Bytes upToTheEndOfData = Join({upToTheData, kData, kData});
    for (const Bytes& after : {kPngEnd, Bytes{1, 2, 3}, Bytes{}}) {
        const Bytes png = Join({upToTheEndOfData, after});
        ImageStructure structure;
        LoadFailure failure{};
        ASSERT_TRUE(CheckImageStructure(png.data(), png.size(), structure, failure));
        EXPECT_EQ(structure.imageDataStart, upToTheData.size());
        EXPECT_EQ(structure.imageDataEnd, upToTheEndOfData.size());
        EXPECT_EQ(structure.imageDataChunks, 2u);
        EXPECT_EQ(structure.imageDataSize, 2 * (kData.size() - 12));
    }
}

TEST(PngStructure, EachKindOfDamageHasItsReason) {
    struct Case {
        const char* what;
        Bytes bytes;
        LoadFailure failure;
    };
    const Bytes whole = Join({kSignature, kRgbHeader, kData, kPngEnd});
    const Case cases[] = {
        {"broken IHDR checksum", Join({kSignature, Chunk("IHDR", Header(2, 2, 8, 2), 1), kData, kPngEnd}),
         LoadFailure::kChecksumMismatch},
        {"broken IDAT checksum", Join({kSignature, kRgbHeader, Chunk("IDAT", {0x78, 0x9C}, 0x100), kPngEnd}),
         LoadFailure::kChecksumMismatch},
        {"cut inside IDAT", Bytes(whole.begin(), whole.end() - 14), LoadFailure::kTruncated},
        {"cut before IDAT", Join({kSignature, kRgbHeader}), LoadFailure::kTruncated},
        {"a chunk longer than the file", Join({kSignature, kRgbHeader, {0x00, 0x01, 0x00, 0x00, 'I', 'D', 'A', 'T', 7}}),
         LoadFailure::kTruncated},
        {"IHDR not first", Join({kSignature, Chunk("tEXt", {1}), kRgbHeader, kData, kPngEnd}),
         LoadFailure::kBadStructure},
        {"IHDR twice", Join({kSignature, kRgbHeader, kRgbHeader, kData, kPngEnd}), LoadFailure::kBadStructure},
        {"no pixels", Join({kSignature, Chunk("IHDR", Header(0, 2, 8, 2)), kData, kPngEnd}),
         LoadFailure::kBadStructure},
        {"RGB at 4 bits", Join({kSignature, Chunk("IHDR", Header(2, 2, 4, 2)), kData, kPngEnd}),
         LoadFailure::kBadStructure},
        {"palette image without a palette", Join({kSignature, Chunk("IHDR", Header(2, 2, 8, 3)), kData, kPngEnd}),
         LoadFailure::kBadStructure},
        {"IEND before any data", Join({kSignature, kRgbHeader, kPngEnd}), LoadFailure::kBadStructure},
        {"a chunk type that is not letters", Join({kSignature, kRgbHeader, Chunk("ID4T", {1}), kData, kPngEnd}),
         LoadFailure::kBadStructure},
        {"a side over the limit", Join({kSignature, Chunk("IHDR", Header(1u << 21, 1, 8, 2)), kData, kPngEnd}),
         LoadFailure::kTooLarge},
        // 1 GiB of RGBA cannot deflate into a few dozen bytes.
        {"huge image in a tiny file", Join({kSignature, Chunk("IHDR", Header(16384, 16384, 8, 6)), kData, kPngEnd}),
         LoadFailure::kTooSmallForSize},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LoadFailure why{};
        EXPECT_FALSE(Check(c.bytes, &why));
        EXPECT_EQ(why, c.failure);
    }
}

// Every reason, up to the count that closes the enum: a reason without a
// case in LoadFailureText does not build, and one that borrows another's
// text (or falls through to the text after the switch) fails here.
TEST(LoadFailureText, EveryReasonHasItsOwnText) {
    std::set<std::string> texts;
    for (int reason = 0; reason < static_cast<int>(LoadFailure::kCount); ++reason) {
        const std::string text = LoadFailureText(static_cast<LoadFailure>(reason));
        EXPECT_FALSE(text.empty()) << "reason " << reason;
        EXPECT_TRUE(texts.insert(text).second) << "reason " << reason << " repeats \"" << text << "\"";
    }
}

}  // namespace
