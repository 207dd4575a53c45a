// The common PNG, decoded without libpng: 8-bit RGB or RGBA, not interlaced,
// no colour key, image data in one zlib stream with the usual 32 KiB window.
// libdeflate inflates the whole stream in one call, two to three times as
// fast as zlib through libpng, and the rows are unfiltered here.
//
// Sub, Average and Paeth are undone a pixel at a time with SSE2 where there
// is SSE2 (and not built with DESKBAKE_PLAIN_ROW_FILTERS, as a test does),
// by plain loops elsewhere; both give the same bytes.
//
// Only a file that decodes cleanly is taken: any doubt (another kind of PNG,
// a stream that does not inflate to exactly the image's size, a bad filter
// byte, a block of memory it cannot get) leaves the file to libpng, so every
// failure and its reason stay libpng's: libpng needs less memory (no joined
// copy of the data) and says "out of memory" when it runs short too.
#include <libdeflate.h>

#include <cstdlib>
#include <cstring>
#include <memory>

#include "platform/codec/byte_order.h"
#include "platform/codec/decoders/codec_internal.h"
#include "platform/codec/png_filters.h"
#include "platform/vocabulary/image_format.h"

#if defined(__SSE2__) && !defined(DESKBAKE_PLAIN_ROW_FILTERS)
#define DESKBAKE_SSE2_UNFILTER 1
#endif

namespace {

constexpr size_t kFirstChunk = sizeof kPngSignature;
constexpr uint8_t kColorTypeRgb = 2;
constexpr uint8_t kColorTypeRgba = 6;

struct FreeWithFree {
    void operator()(void* memory) const { std::free(memory); }
};
using Bytes = std::unique_ptr<uint8_t[], FreeWithFree>;

struct FreeDecompressor {
    void operator()(libdeflate_decompressor* decompressor) const { libdeflate_free_decompressor(decompressor); }
};

// The payloads of the IDAT chunks, in one piece: the chunks' own bytes when
// there is one, a copy when there are several.
struct ImageData {
    const uint8_t* bytes = nullptr;
    size_t size = 0;
    Bytes joined;
};

// Calls visit(payload, length) for each IDAT chunk, in file order.
template <typename Visit>
void ForEachImageDataChunk(const uint8_t* file, const ImageStructure& structure, Visit visit) {
    for (size_t at = kFirstChunk; at + 12 <= structure.imageDataEnd;) {
        const size_t length = ReadBigEndian32(file + at);
        if (std::memcmp(file + at + 4, "IDAT", 4) == 0) {
            visit(file + at + 8, length);
        }
        at += 12 + length;
    }
}

bool GatherImageData(const uint8_t* file, const ImageStructure& structure, ImageData& data) {
    size_t chunkCount = 0;
    ForEachImageDataChunk(file, structure, [&](const uint8_t* payload, size_t length) {
        data.bytes = payload;
        data.size += length;
        ++chunkCount;
    });
    if (chunkCount <= 1) {
        return chunkCount == 1;
    }
    data.joined.reset(static_cast<uint8_t*>(std::malloc(data.size)));
    if (!data.joined) {
        return false;
    }
    uint8_t* to = data.joined.get();
    ForEachImageDataChunk(file, structure, [&](const uint8_t* payload, size_t length) {
        std::memcpy(to, payload, length);
        to += length;
    });
    data.bytes = data.joined.get();
    return true;
}

#if defined(DESKBAKE_SSE2_UNFILTER)
// Sub, Average and Paeth depend on the pixel to the left as undone, so they
// go a pixel at a time, its channels side by side in one register.
// Three-byte pixels are put together and taken apart in registers: a
// three-byte copy through memory would stall the load that follows it.
template <size_t kChannels>
__m128i LoadPixel(const uint8_t* at) {
    uint32_t pixel = 0;
    if constexpr (kChannels == 4) {
        std::memcpy(&pixel, at, 4);
    } else {
        pixel = uint32_t{at[0]} | uint32_t{at[1]} << 8 | uint32_t{at[2]} << 16;
    }
    return _mm_cvtsi32_si128(static_cast<int>(pixel));
}

template <size_t kChannels>
void StorePixel(uint8_t* at, __m128i value) {
    const auto pixel = static_cast<uint32_t>(_mm_cvtsi128_si32(value));
    if constexpr (kChannels == 4) {
        std::memcpy(at, &pixel, 4);
    } else {
        at[0] = static_cast<uint8_t>(pixel);
        at[1] = static_cast<uint8_t>(pixel >> 8);
        at[2] = static_cast<uint8_t>(pixel >> 16);
    }
}

template <size_t kChannels>
void UndoSub(uint8_t* row, size_t size) {
    __m128i left = _mm_setzero_si128();
    for (size_t i = 0; i < size; i += kChannels) {
        left = _mm_add_epi8(LoadPixel<kChannels>(row + i), left);
        StorePixel<kChannels>(row + i, left);
    }
}

template <size_t kChannels>
void UndoAverage(uint8_t* row, const uint8_t* previous, size_t size) {
    __m128i left = _mm_setzero_si128();
    for (size_t i = 0; i < size; i += kChannels) {
        const __m128i above = LoadPixel<kChannels>(previous + i);
        // _mm_avg_epu8 rounds up; the filter rounds down.
        const __m128i half = _mm_sub_epi8(_mm_avg_epu8(left, above),
                                          _mm_and_si128(_mm_xor_si128(left, above), _mm_set1_epi8(1)));
        left = _mm_add_epi8(LoadPixel<kChannels>(row + i), half);
        StorePixel<kChannels>(row + i, left);
    }
}

template <size_t kChannels>
void UndoPaeth(uint8_t* row, const uint8_t* previous, size_t size) {
    const __m128i zero = _mm_setzero_si128();
    __m128i left = zero;  // as 16-bit lanes
    __m128i upperLeft = zero;
    for (size_t i = 0; i < size; i += kChannels) {
        const __m128i above = _mm_unpacklo_epi8(LoadPixel<kChannels>(previous + i), zero);
        const __m128i predicted = PaethPredictor16(left, above, upperLeft);
        const __m128i filtered = _mm_unpacklo_epi8(LoadPixel<kChannels>(row + i), zero);
        left = _mm_and_si128(_mm_add_epi16(filtered, predicted), _mm_set1_epi16(0xFF));
        StorePixel<kChannels>(row + i, _mm_packus_epi16(left, zero));
        upperLeft = above;
    }
}

// The pixel-at-a-time filters for RGB and RGBA rows.
bool UndoWithPixels(uint8_t filter, uint8_t* row, const uint8_t* previous, size_t size, size_t channels) {
    const bool rgba = channels == 4;
    switch (filter) {
        case kFilterSub:
            rgba ? UndoSub<4>(row, size) : UndoSub<3>(row, size);
            return true;
        case kFilterAverage:
            rgba ? UndoAverage<4>(row, previous, size) : UndoAverage<3>(row, previous, size);
            return true;
        case kFilterPaeth:
            rgba ? UndoPaeth<4>(row, previous, size) : UndoPaeth<3>(row, previous, size);
            return true;
        default:
            return false;
    }
}
#endif

// Undoes one row's filter in place; `previous` is the row above, already
// undone (zeros above the first row).
bool UnfilterRow(uint8_t filter, uint8_t* row, const uint8_t* previous, size_t size, size_t channels) {
#if defined(DESKBAKE_SSE2_UNFILTER)
    if (UndoWithPixels(filter, row, previous, size, channels)) {
        return true;
    }
#endif
    switch (filter) {
        case kFilterNone:
            return true;
        case kFilterSub:
            for (size_t i = channels; i < size; ++i) {
                row[i] = static_cast<uint8_t>(row[i] + row[i - channels]);
            }
            return true;
        case kFilterUp:
            for (size_t i = 0; i < size; ++i) {
                row[i] = static_cast<uint8_t>(row[i] + previous[i]);
            }
            return true;
        case kFilterAverage:
            for (size_t i = 0; i < channels; ++i) {
                row[i] = static_cast<uint8_t>(row[i] + (previous[i] >> 1));
            }
            for (size_t i = channels; i < size; ++i) {
                row[i] = static_cast<uint8_t>(row[i] + ((row[i - channels] + previous[i]) >> 1));
            }
            return true;
        case kFilterPaeth:
            for (size_t i = 0; i < channels; ++i) {
                row[i] = static_cast<uint8_t>(row[i] + previous[i]);
            }
            for (size_t i = channels; i < size; ++i) {
                row[i] = static_cast<uint8_t>(row[i] + PaethPredictor(row[i - channels], previous[i],
                                                                      previous[i - channels]));
            }
            return true;
        default:
            return false;
    }
}

// Red and blue trade places in every pixel: the file's order to the
// surface's.
void SwapRedAndBlue(uint8_t* pixels, size_t count, size_t channels) {
    for (size_t i = 0; i < count; ++i, pixels += channels) {
        const uint8_t red = pixels[0];
        pixels[0] = pixels[2];
        pixels[2] = red;
    }
}

}  // namespace

bool DecodePlainPngBytes(const uint8_t* bytes, const ImageStructure& structure, ImageSurface& surface) {
    const bool rgba = structure.colorType == kColorTypeRgba;
    const bool rgb = structure.colorType == kColorTypeRgb && !structure.hasTransparency;
    if (structure.bitDepth != 8 || structure.interlaced || !(rgba || rgb)) {
        return false;
    }
    ImageData data;
    // A zlib header asking for a smaller window than 32 KiB is held to it by
    // zlib, not by libdeflate; such streams go to libpng.
    if (!GatherImageData(bytes, structure, data) || data.size < 2 || (data.bytes[0] >> 4) != 7) {
        return false;
    }
    const size_t channels = rgba ? 4 : 3;
    size_t rowBytes = 0;
    size_t filteredBytes = 0;
    if (__builtin_mul_overflow(size_t{structure.width}, channels, &rowBytes) ||
        __builtin_mul_overflow(rowBytes + 1, size_t{structure.height}, &filteredBytes)) {
        return false;
    }
    // The rows are inflated, unfiltered and packed in one buffer, which then
    // becomes the surface's: an image is never held twice.
    Bytes pixels(static_cast<uint8_t*>(std::malloc(filteredBytes)));
    Bytes zeros(static_cast<uint8_t*>(std::calloc(rowBytes, 1)));
    std::unique_ptr<libdeflate_decompressor, FreeDecompressor> decompressor(libdeflate_alloc_decompressor());
    if (!pixels || !zeros || !decompressor ||
        libdeflate_zlib_decompress(decompressor.get(), data.bytes, data.size, pixels.get(), filteredBytes,
                                   nullptr) != LIBDEFLATE_SUCCESS) {
        return false;
    }
    // Row y moves from y * (rowBytes + 1) + 1 down to y * rowBytes, past the
    // rows already packed and before the rows still to come.
    const uint8_t* previous = zeros.get();
    for (uint32_t y = 0; y < structure.height; ++y) {
        uint8_t* row = pixels.get() + size_t{y} * (rowBytes + 1);
        if (!UnfilterRow(row[0], row + 1, previous, rowBytes, channels)) {
            return false;
        }
        uint8_t* packed = pixels.get() + size_t{y} * rowBytes;
        std::memmove(packed, row + 1, rowBytes);
        previous = packed;
    }
    SwapRedAndBlue(pixels.get(), size_t{structure.width} * structure.height, channels);
    // The block keeps its spare `height` bytes at the end: shrinking it in
    // place would leave a gap in the heap that the next image cannot use.
    if (!AdoptSurfacePixels(surface, pixels.get(), structure.width, structure.height, rgba)) {
        return false;
    }
    (void)pixels.release();
    return true;
}
