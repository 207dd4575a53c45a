// The JPEG segment walk: from the start-of-image marker through whole
// segments and scans to the end-of-image marker, with a frame the tool
// decodes (8-bit sequential or progressive, Huffman or arithmetic coding)
// and within the limits every platform holds. Stray bytes between segments
// are skipped, as decoders do; bytes after the end are ignored.
//
// A JPEG without its end marker is refused, except the one kind whose rows
// may all be there: a sequential Huffman file of one scan that runs to the
// end of the file. Decoding its data decides.
#include <algorithm>

#include "platform/shared/surface_layout.h"
#include "platform/shared/jpeg_limits.h"
#include "platform/shared/structure_walks.h"

namespace {

constexpr uint8_t kMarkerPrefix = 0xFF;
constexpr uint8_t kStartOfImage = 0xD8;
constexpr uint8_t kEndOfImage = 0xD9;
constexpr uint8_t kStartOfScan = 0xDA;

struct Frame {
    bool seen = false;
    bool progressive = false;
    bool huffman = false;
    uint64_t coefficientBytes = 0;
};

bool IsRestartMarker(uint8_t code) {
    return code >= 0xD0 && code <= 0xD7;
}

// Markers that stand alone, with no length after them.
bool IsStandaloneMarker(uint8_t code) {
    return code == 0x01 || IsRestartMarker(code);
}

// Start-of-frame markers: C0 to CF except DHT (C4), JPG (C8) and DAC (CC).
bool IsFrameMarker(uint8_t code) {
    return code >= 0xC0 && code <= 0xCF && code != 0xC4 && code != 0xC8 && code != 0xCC;
}

// Baseline, extended sequential and progressive, with Huffman (C0-C2) or
// arithmetic (C9, CA) coding. Lossless and hierarchical frames are not.
bool IsDecodedFrame(uint8_t code) {
    return code == 0xC0 || code == 0xC1 || code == 0xC2 || code == 0xC9 || code == 0xCA;
}

uint64_t CeilDivide(uint64_t a, uint64_t b) {
    return (a + b - 1) / b;
}

// Payload: precision, height, width, component count, then for each
// component its id, sampling factors and table.
bool ReadFrame(uint8_t code, const uint8_t* payload, size_t length, size_t fileSize, ImageStructure& structure,
               Frame& frame, LoadFailure& failure) {
    failure = LoadFailure::kBadStructure;
    if (frame.seen || length < 6) {
        return false;  // a second frame, or a header too short to read
    }
    frame.seen = true;
    if (!IsDecodedFrame(code) || payload[0] != 8) {
        failure = LoadFailure::kUnsupported;
        return false;
    }
    frame.progressive = code == 0xC2 || code == 0xCA;
    frame.huffman = code <= 0xC2;
    structure.height = ReadBigEndian16(payload + 1);
    structure.width = ReadBigEndian16(payload + 3);
    const size_t components = payload[5];
    if (components == 0 || length < 6 + 3 * components || structure.width == 0 || structure.height == 0) {
        return false;
    }
    unsigned maxH = 1;
    unsigned maxV = 1;
    for (size_t i = 0; i < components; ++i) {
        const uint8_t sampling = payload[6 + 3 * i + 1];
        if ((sampling >> 4) == 0 || (sampling & 0x0F) == 0) {
            return false;
        }
        maxH = std::max(maxH, static_cast<unsigned>(sampling >> 4));
        maxV = std::max(maxV, static_cast<unsigned>(sampling & 0x0F));
    }
    for (size_t i = 0; i < components; ++i) {
        const uint8_t sampling = payload[6 + 3 * i + 1];
        const uint64_t columns = CeilDivide(CeilDivide(uint64_t{structure.width} * (sampling >> 4), maxH), 8);
        const uint64_t rows = CeilDivide(CeilDivide(uint64_t{structure.height} * (sampling & 0x0F), maxV), 8);
        frame.coefficientBytes += columns * rows * 128;
    }
    SurfaceLayout layout;
    if (!ComputeSurfaceLayout(structure.width, structure.height, 24, layout)) {
        failure = LoadFailure::kTooLarge;
        return false;
    }
    if (uint64_t{structure.width} * structure.height / kMaxJpegPixelsPerByte > fileSize) {
        failure = LoadFailure::kTooSmallForSize;
        return false;
    }
    if (frame.progressive && frame.coefficientBytes > kMaxJpegWorkingMemory) {
        failure = LoadFailure::kDecoderMemory;
        return false;
    }
    return true;
}

// Skips entropy-coded data: a 0xFF in it is followed by 0x00 (a stuffed
// byte), by a restart marker, or by fill bytes before the next marker.
// Returns the offset of that marker, or `size` when the data runs out.
size_t SkipScanData(const uint8_t* bytes, size_t size, size_t at) {
    while (at + 1 < size) {
        if (bytes[at] == kMarkerPrefix) {
            const uint8_t next = bytes[at + 1];
            if (next != 0x00 && next != kMarkerPrefix && !IsRestartMarker(next)) {
                return at;
            }
        }
        ++at;
    }
    return size;
}

}  // namespace

bool CheckJpegStructure(const uint8_t* bytes, size_t size, ImageStructure& structure, LoadFailure& failure) {
    structure.format = ImageFormat::kJpeg;
    Frame frame;
    int scans = 0;
    size_t at = 2;  // after the start-of-image marker
    for (;;) {
        // Decoders skip stray bytes up to the next marker.
        while (at < size && bytes[at] != kMarkerPrefix) {
            ++at;
        }
        while (at < size && bytes[at] == kMarkerPrefix) {
            ++at;  // fill bytes before a marker code
        }
        if (at >= size) {
            failure = LoadFailure::kTruncated;
            return false;
        }
        const uint8_t code = bytes[at++];
        if (code == kEndOfImage) {
            if (scans == 0) {
                failure = LoadFailure::kBadStructure;  // no image data
                return false;
            }
            return true;
        }
        if (code == kStartOfImage) {
            failure = LoadFailure::kBadStructure;
            return false;
        }
        if (IsStandaloneMarker(code)) {
            continue;
        }
        if (size - at < 2) {
            failure = LoadFailure::kTruncated;
            return false;
        }
        const size_t length = ReadBigEndian16(bytes + at);
        if (length < 2) {
            failure = LoadFailure::kBadStructure;
            return false;
        }
        if (length > size - at) {
            failure = LoadFailure::kTruncated;
            return false;
        }
        if (IsFrameMarker(code) && !ReadFrame(code, bytes + at + 2, length - 2, size, structure, frame, failure)) {
            return false;
        }
        at += length;
        if (code == kStartOfScan) {
            if (!frame.seen) {
                failure = LoadFailure::kBadStructure;  // a scan before its frame
                return false;
            }
            if (++scans > kMaxJpegScans) {
                failure = LoadFailure::kTooManyScans;
                return false;
            }
            // A sequential file of several scans is buffered whole too.
            if (scans == 2 && frame.coefficientBytes > kMaxJpegWorkingMemory) {
                failure = LoadFailure::kDecoderMemory;
                return false;
            }
            at = SkipScanData(bytes, size, at);
            // Some encoders leave out the end marker. Where the one scan of a
            // sequential Huffman file runs to the end of the file, its data
            // may be whole; only decoding it tells.
            if (at == size && scans == 1 && !frame.progressive && frame.huffman) {
                structure.mayEndEarly = true;
                return true;
            }
        }
    }
}
