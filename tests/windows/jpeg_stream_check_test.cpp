// The checks of a JPEG file's structure and declared size that run before
// GDI+ decodes it.
#include "platform/win32/jpeg_stream_check.h"

#include <gtest/gtest.h>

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

bool Check(const Bytes& bytes, std::string* why = nullptr) {
    std::string reason;
    const bool whole = CheckJpegStream(bytes.data(), bytes.size(), reason);
    if (why != nullptr) {
        *why = reason;
    }
    return whole;
}

// A frame header of the given kind and size with three components, the
// first sampled twice in each direction (4:2:0).
Bytes Frame(uint8_t code, uint16_t width, uint16_t height) {
    Bytes frame = Segment(code, 15);
    const Bytes fields = {8, static_cast<uint8_t>(height >> 8), static_cast<uint8_t>(height), static_cast<uint8_t>(width >> 8),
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

TEST(JpegCompleteness, RefusesEveryCutOfAWholeStream) {
    const Bytes whole = Join({kStart, Segment(0xE1, 6, 0xD9), Frame(0xC0, 16, 16), Segment(0xDA, 10), kScanData, kEnd});
    ASSERT_TRUE(Check(whole));
    for (size_t length = 0; length < whole.size(); ++length) {
        EXPECT_FALSE(Check(Bytes(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(length))))
            << "cut at " << length;
    }
}

TEST(JpegCompleteness, RefusesBrokenStructure) {
    // Not starting with the start-of-image marker.
    EXPECT_FALSE(Check(Join({{0x00, 0xD8}, Segment(0xDA, 10), kScanData, kEnd})));
    // A segment length below its own two bytes.
    EXPECT_FALSE(Check(Join({kStart, {0xFF, 0xE0, 0x00, 0x01}, kEnd})));
    // Garbage where a marker must be.
    EXPECT_FALSE(Check(Join({kStart, Segment(0xE0, 4), {0x42}, kEnd})));
}

TEST(JpegCompleteness, RefusesStreamsWithoutAnImage) {
    std::string why;
    EXPECT_FALSE(Check(Join({kStart, Segment(0xE0, 14), kEnd}), &why));
    EXPECT_EQ(why, "damaged JPEG: no image data");
    EXPECT_FALSE(Check(Join({kStart, Frame(0xC0, 0, 16), Segment(0xDA, 10), kScanData, kEnd}), &why));
    EXPECT_EQ(why, "damaged JPEG: the image declares no pixels");
}

TEST(JpegDeclaredSize, HoldsTheLimitsOfOtherSystems) {
    struct Case {
        const char* what;
        Bytes frame;
        bool accepted;
        const char* reason;
    };
    const Case cases[] = {
        // 16384 x 16384 is within the pixel limit, but not in a few dozen bytes.
        {"huge image in a tiny file", Frame(0xC0, 16384, 16384), false,
         "damaged JPEG: the file is too small for the image it declares"},
        {"ordinary size", Frame(0xC0, 640, 480), true, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string why;
        EXPECT_EQ(Check(Join({kStart, c.frame, Segment(0xDA, 10), kScanData, kEnd}), &why), c.accepted);
        if (!c.accepted) {
            EXPECT_EQ(why, c.reason);
        }
    }
    // A progressive decoder keeps every coefficient: 16000 x 16000 at 4:2:0
    // needs some 768 MiB, beyond the 512 MiB it may take. The file is made
    // long enough to pass the bytes-per-pixel test.
    Bytes padding = Segment(0xFE, 60000);
    Bytes progressive = kStart;
    for (int i = 0; i < 70; ++i) {
        progressive.insert(progressive.end(), padding.begin(), padding.end());
    }
    const Bytes rest = Join({Frame(0xC2, 16000, 16000), Segment(0xDA, 10), kScanData, kEnd});
    progressive.insert(progressive.end(), rest.begin(), rest.end());
    std::string why;
    EXPECT_FALSE(Check(progressive, &why));
    EXPECT_EQ(why, "image too large to hold (decoder memory)");
}

TEST(JpegScans, MoreThanAHundredAreRefused) {
    for (int scans : {100, 101}) {
        Bytes stream = Join({kStart, Frame(0xC2, 16, 16)});
        for (int i = 0; i < scans; ++i) {
            const Bytes scan = Join({Segment(0xDA, 10), kScanData});
            stream.insert(stream.end(), scan.begin(), scan.end());
        }
        stream.insert(stream.end(), kEnd.begin(), kEnd.end());
        std::string why;
        EXPECT_EQ(Check(stream, &why), scans <= 100) << scans;
        if (scans > 100) {
            EXPECT_EQ(why, "damaged JPEG: more than 100 scans");
        }
    }
}

}  // namespace
