// The PNG chunk walk: every chunk up to the end of the image data whole and
// with its checksum, the header's fields valid, the palette where one is
// needed. Chunks after the image data are never read by a decoder, so the
// walk stops there: trailing junk or a missing IEND loads. The walk checks
// every checksum a decoder would read, so the decoders check none again.
// It notes where the image data, the palette and its alpha lie, and any
// chunk libpng could read otherwise than as plain data, so that the plain
// decoder never walks the chunks itself.
#include <libdeflate.h>

#include <algorithm>
#include <cstring>

#include "platform/codec/walks/structure_walks.h"
#include "platform/vocabulary/surface_layout.h"

namespace {

// Deflate cannot do better than 258 bytes in two bits.
constexpr uint64_t kDeflateBestRatio = 1032;
constexpr uint32_t kMaxChunkLength = 0x7FFFFFFF;
constexpr size_t kChunkFrame = 12;  // length, type, CRC

bool IsChunkType(const uint8_t* type) {
    for (int i = 0; i < 4; ++i) {
        const uint8_t c = type[i] & ~0x20;  // letter case aside
        if (c < 'A' || c > 'Z') {
            return false;
        }
    }
    return true;
}

// Critical chunks have an upper-case first letter.
bool IsCritical(const uint8_t* type) {
    return (type[0] & 0x20) == 0;
}

// Channels of each colour type and the depths it allows.
bool ReadColorType(uint8_t colorType, uint8_t depth, uint32_t& channels) {
    switch (colorType) {
        case 0:
            channels = 1;
            return depth == 1 || depth == 2 || depth == 4 || depth == 8 || depth == 16;
        case 2:
            channels = 3;
            return depth == 8 || depth == 16;
        case 3:
            channels = 1;
            return depth == 1 || depth == 2 || depth == 4 || depth == 8;
        case 4:
            channels = 2;
            return depth == 8 || depth == 16;
        case 6:
            channels = 4;
            return depth == 8 || depth == 16;
        default:
            return false;
    }
}

// IHDR's 13 bytes: width, height, depth, colour type, compression, filter,
// interlace.
bool ReadHeader(const uint8_t* data, size_t fileSize, ImageStructure& structure, LoadFailure& failure) {
    structure.width = ReadBigEndian32(data);
    structure.height = ReadBigEndian32(data + 4);
    const uint8_t depth = data[8];
    const uint8_t colorType = data[9];
    uint32_t channels = 0;
    if (structure.width == 0 || structure.height == 0 || structure.width > kMaxChunkLength ||
        structure.height > kMaxChunkLength || !ReadColorType(colorType, depth, channels) || data[10] != 0 ||
        data[11] != 0 || data[12] > 1) {
        failure = LoadFailure::kBadStructure;
        return false;
    }
    SurfaceLayout layout;
    if (!ComputeSurfaceLayout(structure.width, structure.height, 32, layout)) {
        failure = LoadFailure::kTooLarge;
        return false;
    }
    // Filter bytes not counted: a lower bound on the inflated size.
    const uint64_t pixelBytes = (uint64_t{structure.width} * channels * depth + 7) / 8 * structure.height;
    if (pixelBytes / kDeflateBestRatio > fileSize) {
        failure = LoadFailure::kTooSmallForSize;
        return false;
    }
    structure.bitDepth = depth;
    structure.colorType = colorType;
    structure.interlaced = data[12] == 1;
    structure.palette = colorType == 3;
    structure.hasTransparency = (colorType & 4) != 0;
    return true;
}

}  // namespace

// The walk checks the CRC-32 (the one zlib and PNG use) of every byte up to
// the end of the image data, which on a large image is most of its file:
// libdeflate's folds many bytes a step where the processor can.
uint32_t PngCrc32(const uint8_t* bytes, size_t size, uint32_t crc) {
    return libdeflate_crc32(crc, bytes, size);
}

bool CheckPngStructure(const uint8_t* bytes, size_t size, ImageStructure& structure, LoadFailure& failure) {
    structure.format = ImageFormat::kPng;
    bool sawHeader = false;
    bool sawPalette = false;
    bool sawPaletteAlpha = false;
    bool sawData = false;
    size_t at = sizeof kPngSignature;
    for (;;) {
        if (size - at < 8) {
            // The file stops between chunks. After image data that may be
            // all there is; before it, the image is missing.
            if (!sawData) {
                failure = LoadFailure::kTruncated;
                return false;
            }
            structure.mayEndEarly = true;
            break;
        }
        const uint32_t length = ReadBigEndian32(bytes + at);
        const uint8_t* type = bytes + at + 4;
        const bool isData = std::memcmp(type, "IDAT", 4) == 0;
        if (sawData && !isData) {
            break;  // the image data is over; decoders read no further
        }
        if (length > kMaxChunkLength || !IsChunkType(type)) {
            failure = LoadFailure::kBadStructure;
            return false;
        }
        if (length > size - at - 8 || size - at - 8 - length < 4) {
            failure = LoadFailure::kTruncated;
            return false;
        }
        const uint8_t* data = type + 4;
        const bool whole = PngCrc32(type, 4 + size_t{length}) == ReadBigEndian32(data + length);
        if (!whole && IsCritical(type)) {
            failure = LoadFailure::kChecksumMismatch;
            return false;
        }
        structure.damagedAncillaryChunk = structure.damagedAncillaryChunk || !whole;
        const bool isHeader = std::memcmp(type, "IHDR", 4) == 0;
        if (isHeader != !sawHeader) {
            failure = LoadFailure::kBadStructure;  // IHDR comes first, and once
            return false;
        }
        if (isHeader) {
            if (length != 13) {
                failure = LoadFailure::kBadStructure;
                return false;
            }
            if (!ReadHeader(data, size, structure, failure)) {
                return false;
            }
            sawHeader = true;
        } else if (std::memcmp(type, "PLTE", 4) == 0) {
            if (structure.palette && (length == 0 || length % 3 != 0 || length / 3 > 256)) {
                failure = LoadFailure::kBadStructure;
                return false;
            }
            // libpng refuses a second PLTE and reads one in a colour image
            // as a suggested palette.
            structure.doubtfulChunk = structure.doubtfulChunk || !structure.palette || sawPalette;
            if (structure.palette && !sawPalette) {
                structure.paletteOffset = at + 8;
                structure.paletteEntries = std::min<uint32_t>(length / 3, 1u << structure.bitDepth);
            }
            sawPalette = true;
        } else if (std::memcmp(type, "tRNS", 4) == 0) {
            // Decoders drop an ancillary chunk whose checksum is wrong.
            structure.hasTransparency = structure.hasTransparency || whole;
            if (structure.palette) {
                // libpng ignores a palette's tRNS out of place, empty, too
                // long or repeated.
                const bool fits = length != 0 && length <= structure.paletteEntries;
                if (sawPalette && !sawPaletteAlpha && fits && whole) {
                    structure.paletteAlphaOffset = at + 8;
                    structure.paletteAlphaCount = length;
                }
                structure.doubtfulChunk = structure.doubtfulChunk || !sawPalette || sawPaletteAlpha || !fits;
                sawPaletteAlpha = true;
            }
        } else if (isData) {
            if (structure.palette && !sawPalette) {
                failure = LoadFailure::kBadStructure;
                return false;
            }
            if (!sawData) {
                structure.imageDataStart = at;
            }
            sawData = true;
            ++structure.imageDataChunks;
            structure.imageDataSize += length;
            structure.imageDataEnd = at + kChunkFrame + length;
        } else if (std::memcmp(type, "IEND", 4) == 0) {
            failure = LoadFailure::kBadStructure;  // no image data before the end
            return false;
        } else if (IsCritical(type)) {
            structure.doubtfulChunk = true;  // a critical chunk libpng does not know
        }
        at += kChunkFrame + length;
    }
    // Where an ancillary chunk is damaged, libpng checks the ancillary
    // chunks' checksums itself and drops the damaged ones: a palette's tRNS
    // counts as in doubt then, whichever chunk is damaged.
    structure.doubtfulChunk = structure.doubtfulChunk || (sawPaletteAlpha && structure.damagedAncillaryChunk);
    return true;
}
