// The JPEG segment walk: from the start-of-image marker through whole
// segments and scans to the end-of-image marker, with a frame the tool
// decodes (8-bit sequential or progressive, Huffman or arithmetic coding)
// and within the limits every platform holds. Stray bytes between segments
// are skipped, as decoders do; bytes after the end are ignored.
//
// A JPEG without its end marker is refused, except the one kind whose rows
// may all be there: a sequential Huffman file of one scan that runs to the
// end of the file. Decoding its data decides.
//
// The walk finds markers as the decoder does, so the scans it counts are
// the scans the decoder reads; the limits on scans and on the decoder's
// working memory are judged here alone, and the decoder is given none of
// its own.
#include <algorithm>

#include "platform/codec/walks/structure_walks.h"
#include "platform/vocabulary/jpeg_limits.h"
#include "platform/vocabulary/surface_layout.h"

namespace {

constexpr uint8_t kMarkerPrefix = 0xFF;
constexpr uint8_t kStartOfImage = 0xD8;
constexpr uint8_t kEndOfImage = 0xD9;
constexpr uint8_t kStartOfScan = 0xDA;

struct Frame {
    bool seen = false;
    bool progressive = false;
    bool huffman = false;
    size_t components = 0;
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

uint64_t RoundUp(uint64_t a, uint64_t b) {
    return CeilDivide(a, b) * b;
}

// The largest horizontal and vertical sampling factors of the frame's
// components; false when a component has a factor of zero.
bool FindLargestSampling(const uint8_t* payload, size_t components, unsigned& maxH, unsigned& maxV) {
    maxH = 1;
    maxV = 1;
    for (size_t i = 0; i < components; ++i) {
        const uint8_t sampling = payload[6 + 3 * i + 1];
        if ((sampling >> 4) == 0 || (sampling & 0x0F) == 0) {
            return false;
        }
        maxH = std::max(maxH, static_cast<unsigned>(sampling >> 4));
        maxV = std::max(maxV, static_cast<unsigned>(sampling & 0x0F));
    }
    return true;
}

// What a decoder holding the whole frame's coefficients asks for: 64
// two-byte coefficients for every 8x8 block of every component, its columns
// and rows of blocks rounded up to whole multiples of its sampling factors,
// as libjpeg sizes its buffers.
uint64_t CoefficientBytes(const uint8_t* payload, size_t components, const ImageStructure& structure, unsigned maxH,
                          unsigned maxV) {
    uint64_t bytes = 0;
    for (size_t i = 0; i < components; ++i) {
        const uint8_t sampling = payload[6 + 3 * i + 1];
        const unsigned h = sampling >> 4;
        const unsigned v = sampling & 0x0F;
        const uint64_t columns = RoundUp(CeilDivide(uint64_t{structure.width} * h, uint64_t{maxH} * 8), h);
        const uint64_t rows = RoundUp(CeilDivide(uint64_t{structure.height} * v, uint64_t{maxV} * 8), v);
        bytes += columns * rows * 128;
    }
    return bytes;
}

// The limits a frame's size must keep: the surface's, the pixels a file of
// this size can hold, and a progressive decoder's memory.
bool CheckFrameLimits(const ImageStructure& structure, const Frame& frame, size_t fileSize, LoadFailure& failure) {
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
    if (!FindLargestSampling(payload, components, maxH, maxV)) {
        return false;
    }
    frame.components = components;
    frame.coefficientBytes = CoefficientBytes(payload, components, structure, maxH, maxV);
    structure.wholeFrameBytes = frame.progressive ? frame.coefficientBytes : 0;
    return CheckFrameLimits(structure, frame, fileSize, failure);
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

// Where the walk is in the file, and what it has seen so far.
struct JpegWalk {
    const uint8_t* bytes = nullptr;
    size_t size = 0;
    size_t at = 2;  // after the start-of-image marker
    Frame frame;
    int scans = 0;
};

// What the walk does after a segment.
enum class Step { kGoOn, kDone, kFailed };

// Moves past the stray bytes that decoders skip and the fill bytes before a
// marker code, and reads the code; false when the file runs out first. A
// 0xFF followed by 0x00 is no marker: libjpeg passes over the pair as stray
// data and looks on, and so does the walk, which would otherwise take the
// next two bytes for a length and might step over segments the decoder
// reads.
bool ReadMarkerCode(JpegWalk& walk, uint8_t& code) {
    do {
        while (walk.at < walk.size && walk.bytes[walk.at] != kMarkerPrefix) {
            ++walk.at;
        }
        while (walk.at < walk.size && walk.bytes[walk.at] == kMarkerPrefix) {
            ++walk.at;
        }
        if (walk.at >= walk.size) {
            return false;
        }
        code = walk.bytes[walk.at++];
    } while (code == 0x00);
    return true;
}

// The length of the segment at the walk's place, its two length bytes
// included; false when it cannot be one or runs past the file.
bool ReadSegmentLength(const JpegWalk& walk, size_t& length, LoadFailure& failure) {
    if (walk.size - walk.at < 2) {
        failure = LoadFailure::kTruncated;
        return false;
    }
    length = ReadBigEndian16(walk.bytes + walk.at);
    if (length < 2) {
        failure = LoadFailure::kBadStructure;
        return false;
    }
    if (length > walk.size - walk.at) {
        failure = LoadFailure::kTruncated;
        return false;
    }
    return true;
}

// Whether a sequential frame's coefficients are held whole once the walk
// meets its `scans`th scan, which names `scanComponents` components: libjpeg
// holds them when the first scan leaves out some of the frame's components
// (more scans must follow), and the walk takes a second scan to mean that
// too. (A progressive frame is held whole from the start: ReadFrame judges
// it.)
bool HoldsSequentialFrameWhole(const Frame& frame, int scans, size_t scanComponents) {
    return (scans == 1 && scanComponents < frame.components) || scans == 2;
}

// Counts a scan, whose header the walk has just passed, against the limits
// and skips its data.
Step WalkScan(JpegWalk& walk, size_t scanComponents, ImageStructure& structure, LoadFailure& failure) {
    if (!walk.frame.seen) {
        failure = LoadFailure::kBadStructure;  // a scan before its frame
        return Step::kFailed;
    }
    if (++walk.scans > kMaxJpegScans) {
        failure = LoadFailure::kTooManyScans;
        return Step::kFailed;
    }
    if (HoldsSequentialFrameWhole(walk.frame, walk.scans, scanComponents)) {
        if (walk.frame.coefficientBytes > kMaxJpegWorkingMemory) {
            failure = LoadFailure::kDecoderMemory;
            return Step::kFailed;
        }
        structure.wholeFrameBytes = walk.frame.coefficientBytes;
    }
    walk.at = SkipScanData(walk.bytes, walk.size, walk.at);
    // Some encoders leave out the end marker. Where the one scan of a
    // sequential Huffman file runs to the end of the file, its data may be
    // whole; only decoding it tells.
    if (walk.at == walk.size && walk.scans == 1 && !walk.frame.progressive && walk.frame.huffman) {
        structure.mayEndEarly = true;
        return Step::kDone;
    }
    return Step::kGoOn;
}

// Reads the next marker and the segment or scan it starts.
Step WalkSegment(JpegWalk& walk, ImageStructure& structure, LoadFailure& failure) {
    uint8_t code = 0;
    if (!ReadMarkerCode(walk, code)) {
        failure = LoadFailure::kTruncated;
        return Step::kFailed;
    }
    if (code == kEndOfImage) {
        if (walk.scans == 0) {
            failure = LoadFailure::kBadStructure;  // no image data
            return Step::kFailed;
        }
        return Step::kDone;
    }
    if (code == kStartOfImage) {
        failure = LoadFailure::kBadStructure;
        return Step::kFailed;
    }
    if (IsStandaloneMarker(code)) {
        return Step::kGoOn;
    }
    size_t length = 0;
    if (!ReadSegmentLength(walk, length, failure)) {
        return Step::kFailed;
    }
    const uint8_t* payload = walk.bytes + walk.at + 2;
    if (IsFrameMarker(code) && !ReadFrame(code, payload, length - 2, walk.size, structure, walk.frame, failure)) {
        return Step::kFailed;
    }
    walk.at += length;
    if (code != kStartOfScan) {
        return Step::kGoOn;
    }
    // A scan header too short to name its components is the decoder's to
    // refuse.
    return WalkScan(walk, length > 2 ? payload[0] : walk.frame.components, structure, failure);
}

}  // namespace

bool CheckJpegStructure(const uint8_t* bytes, size_t size, ImageStructure& structure, LoadFailure& failure) {
    structure.format = ImageFormat::kJpeg;
    JpegWalk walk;
    walk.bytes = bytes;
    walk.size = size;
    for (;;) {
        const Step step = WalkSegment(walk, structure, failure);
        if (step != Step::kGoOn) {
            return step == Step::kDone;
        }
    }
}
