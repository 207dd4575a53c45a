#include "platform/win32/jpeg_stream_check.h"

#include <algorithm>

#include "color/surface_layout.h"
#include "platform/jpeg_limits.h"

namespace {

constexpr uint8_t kMarkerPrefix = 0xFF;
constexpr uint8_t kStartOfImage = 0xD8;
constexpr uint8_t kEndOfImage = 0xD9;
constexpr uint8_t kStartOfScan = 0xDA;

struct FrameHeader {
    bool seen = false;
    bool progressive = false;
    uint32_t width = 0;
    uint32_t height = 0;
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

uint64_t CeilDivide(uint64_t a, uint64_t b) {
    return (a + b - 1) / b;
}

// Payload: precision, height, width, component count, then for each
// component its id, sampling factors and table.
bool ReadFrameHeader(uint8_t code, const uint8_t* payload, size_t length, FrameHeader& frame) {
    if (length < 6) {
        return false;
    }
    frame.seen = true;
    frame.progressive = code == 0xC2 || code == 0xC6 || code == 0xCA || code == 0xCE;
    frame.height = (uint32_t{payload[1]} << 8) | payload[2];
    frame.width = (uint32_t{payload[3]} << 8) | payload[4];
    const size_t components = payload[5];
    if (length < 6 + 3 * components) {
        return false;
    }
    unsigned maxH = 1;
    unsigned maxV = 1;
    for (size_t i = 0; i < components; ++i) {
        const uint8_t sampling = payload[6 + 3 * i + 1];
        maxH = std::max(maxH, static_cast<unsigned>(sampling >> 4));
        maxV = std::max(maxV, static_cast<unsigned>(sampling & 0x0F));
    }
    for (size_t i = 0; i < components; ++i) {
        const uint8_t sampling = payload[6 + 3 * i + 1];
        const uint64_t columns = CeilDivide(CeilDivide(uint64_t{frame.width} * (sampling >> 4), maxH), 8);
        const uint64_t rows = CeilDivide(CeilDivide(uint64_t{frame.height} * (sampling & 0x0F), maxV), 8);
        frame.coefficientBytes += columns * rows * 128;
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

// The frame's size against the tool's limits, once the frame header is read.
bool CheckFrame(const FrameHeader& frame, size_t fileSize, std::string& reason) {
    SurfaceLayout layout;
    if (!ComputeSurfaceLayout(frame.width, frame.height, 24, layout)) {
        reason = frame.width == 0 || frame.height == 0 ? "damaged JPEG: the image declares no pixels"
                                                       : "image too large to hold";
        return false;
    }
    if (uint64_t{frame.width} * frame.height / kMaxJpegPixelsPerByte > fileSize) {
        reason = "damaged JPEG: the file is too small for the image it declares";
        return false;
    }
    if (frame.progressive && frame.coefficientBytes > kMaxJpegWorkingMemory) {
        reason = "image too large to hold (decoder memory)";
        return false;
    }
    return true;
}

}  // namespace

bool CheckJpegStream(const uint8_t* bytes, size_t size, std::string& reason) {
    reason = "damaged JPEG: the data ends before the image does";
    if (size < 4 || bytes[0] != kMarkerPrefix || bytes[1] != kStartOfImage) {
        return false;
    }
    FrameHeader frame;
    int scans = 0;
    size_t at = 2;
    for (;;) {
        if (at >= size || bytes[at] != kMarkerPrefix) {
            return false;
        }
        while (at < size && bytes[at] == kMarkerPrefix) {
            ++at;  // fill bytes before a marker code
        }
        if (at >= size) {
            return false;
        }
        const uint8_t code = bytes[at++];
        if (code == kEndOfImage) {
            if (!frame.seen || scans == 0) {
                reason = "damaged JPEG: no image data";
                return false;
            }
            return true;
        }
        if (IsStandaloneMarker(code)) {
            continue;
        }
        if (at + 2 > size) {
            return false;
        }
        const size_t length = (size_t{bytes[at]} << 8) | bytes[at + 1];
        if (length < 2 || length > size - at) {
            return false;
        }
        if (IsFrameMarker(code) && !frame.seen) {
            if (!ReadFrameHeader(code, bytes + at + 2, length - 2, frame)) {
                return false;
            }
            if (!CheckFrame(frame, size, reason)) {
                return false;
            }
        }
        at += length;
        if (code == kStartOfScan) {
            if (++scans > kMaxJpegScans) {
                reason = "damaged JPEG: more than " + std::to_string(kMaxJpegScans) + " scans";
                return false;
            }
            at = SkipScanData(bytes, size, at);
        }
    }
}
