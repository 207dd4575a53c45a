// What the walk of an image file found (codec/walks/structure_walks.h),
// handed to the decoders with the file. The walk is the same on every
// platform: the PNG chunk walk (lengths, checksums, header fields) and the
// JPEG segment walk (lengths, frame, coding, scans, working memory).
// Decoders differ in what damage they notice and how they word it; the walk
// decides the failures that the file's structure shows, so every platform
// refuses the same files with the same reasons, before any pixel memory is
// taken.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/vocabulary/image_format.h"
#include "platform/vocabulary/load_failure.h"

struct ImageStructure {
    ImageFormat format = ImageFormat::kUnknown;
    uint32_t width = 0;
    uint32_t height = 0;
    // PNG: the header's bit depth, colour type and interlace method (Adam7),
    // as the walk found them valid.
    uint8_t bitDepth = 0;
    uint8_t colorType = 0;
    bool interlaced = false;
    // PNG: an alpha channel in the colour type, or a (whole) tRNS chunk.
    bool hasTransparency = false;
    // PNG colour type 3.
    bool palette = false;
    // PNG: an ancillary chunk up to the end of the image data whose checksum
    // is wrong, which decoders drop. (Every other checksum there is right:
    // the walk refuses a critical chunk whose checksum is wrong.)
    bool damagedAncillaryChunk = false;
    // The file stops with no end marker (PNG IEND, JPEG EOI) while its image
    // data may be whole; a decoder that finds the data short reports
    // truncation.
    bool mayEndEarly = false;
    // PNG: the offset of the first IDAT chunk and the offset just past the
    // last; every chunk between is IDAT. Decoders read nothing after it.
    size_t imageDataStart = 0;
    size_t imageDataEnd = 0;
    // PNG: the IDAT chunks and their data's bytes, all told (the zlib
    // stream's size).
    size_t imageDataChunks = 0;
    size_t imageDataSize = 0;
    // PNG palette image: the offset of its PLTE chunk's data and the entries
    // libpng keeps of it (no more than the depth can index). Zero where the
    // image has no palette.
    size_t paletteOffset = 0;
    unsigned paletteEntries = 0;
    // PNG palette image: the offset and length of the tRNS chunk's data, the
    // palette's alpha, where libpng reads it as it stands: the image's first
    // tRNS, after the PLTE (and before the image data, as every chunk the
    // walk reads), 1 to paletteEntries long, its checksum right. Zero
    // otherwise.
    size_t paletteAlphaOffset = 0;
    unsigned paletteAlphaCount = 0;
    // JPEG: the coefficients a decoder holds for the whole frame, where it
    // holds them (a progressive frame, or a sequential one in several
    // scans); 0 where it decodes a band of rows at a time.
    uint64_t wholeFrameBytes = 0;
    // PNG: a chunk up to the end of the image data that libpng could read
    // otherwise than as plain data: a critical chunk it does not know, a
    // second PLTE, a PLTE in an image without a palette (a suggested
    // palette), or in a palette image a tRNS that it ignores (before the
    // PLTE, empty, longer than the palette, a second one) or that may be
    // damaged (the file has a damaged ancillary chunk, which libpng drops).
    bool doubtfulChunk = false;
};

// The reason for a file whose structure passed but whose decoder refused it.
inline LoadFailure DecoderRefusal(const ImageStructure& structure) {
    return structure.mayEndEarly ? LoadFailure::kTruncated : LoadFailure::kCorruptData;
}

