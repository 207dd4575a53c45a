// The PNG kinds games ship, decoded without libpng: not interlaced, image
// data in one zlib stream whose window is the usual 32 KiB or holds all
// the data (as libpng writes small images), and of these kinds:
//   - RGB (without a colour key) and RGBA, 8 and 16 bits;
//   - grey with alpha, 8 and 16 bits;
//   - palette, 1, 2, 4 and 8 bits, with tRNS (BGRA) or without (BGR);
//   - grey without a colour key, 1 to 16 bits.
// libdeflate inflates the whole stream in one call, two to three times as
// fast as zlib through libpng; the rows are unfiltered here and each becomes
// a surface row exactly as the libpng road makes it (png_decode.cpp): 16-bit
// samples rounded as png_set_scale_16 rounds them, grey spread to three
// channels, grey below 8 bits scaled to 0-255 as libpng expands it, palette
// indices looked up (alpha from tRNS, 255 past its end), red and blue
// swapped.
//
// Sub, Average and Paeth are undone a pixel at a time with SSE2 where there
// is SSE2 (unless built with DESKBAKE_PLAIN_ROW_FILTERS: CMake's option
// DESKBAKE_PLAIN_DECODE_LOOPS, which one test build takes),
// by plain loops elsewhere and for rows of single bytes (palette, grey of 8
// bits or fewer); both give the same bytes.
//
// Only a file that decodes cleanly is taken: any doubt (another kind of PNG,
// a critical chunk other than IHDR, IDAT and a palette image's one PLTE, a
// palette tRNS that libpng would ignore or that may be damaged, a palette
// index beyond the palette, a stream that does not inflate to exactly the
// image's size, a bad filter byte, a block of memory it cannot get or
// should not take) leaves the file to libpng, so every failure and its
// reason stay libpng's: libpng needs less memory (no joined copy of the
// data) and says "out of memory" when it runs short too.
#include <libdeflate.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>

#include "platform/codec/byte_order.h"
#include "platform/codec/decoders/codec_internal.h"
#include "platform/codec/png_filters.h"
#include "platform/vocabulary/heap_block.h"
#include "platform/vocabulary/image_format.h"
#include "platform/vocabulary/surface_layout.h"

#if defined(__SSE2__) && !defined(DESKBAKE_PLAIN_ROW_FILTERS)
#define DESKBAKE_SSE2_UNFILTER 1
#endif

namespace {

constexpr uint8_t kColorTypeGrey = 0;
constexpr uint8_t kColorTypeRgb = 2;
constexpr uint8_t kColorTypePalette = 3;
constexpr uint8_t kColorTypeGreyAlpha = 4;
constexpr uint8_t kColorTypeRgba = 6;

using Bytes = HeapBytes;

struct FreeDecompressor {
    void operator()(libdeflate_decompressor* decompressor) const { libdeflate_free_decompressor(decompressor); }
};

// ---------------------------------------------------------------------------
// The chunks up to the end of the image data, as the walk noted them
// (ImageStructure): this road reads no chunk header but the IDATs' to join
// their data.

// The colours an index (palette, or grey of 8 bits or fewer) stands for, in
// the surface's order: blue, green, red, alpha.
struct IndexColours {
    uint8_t bgra[256][4] = {};
    unsigned entries = 0;  // indices from here on are beyond the palette
    bool alpha = false;    // a tRNS gives the palette alpha
};

// The payloads of the IDAT chunks, in one piece: the chunks' own bytes when
// there is one, a copy when there are several.
struct ImageData {
    const uint8_t* bytes = nullptr;
    size_t size = 0;
    size_t chunks = 0;
    Bytes joined;
};

// The palette as libpng keeps it (the entries and the tRNS the walk
// found), alpha 255 past the tRNS's end.
bool ReadPalette(const uint8_t* file, const ImageStructure& structure, IndexColours& colours) {
    if (structure.paletteEntries == 0) {
        return false;  // the walk has refused such a file
    }
    const uint8_t* palette = file + structure.paletteOffset;
    colours.entries = structure.paletteEntries;
    for (unsigned i = 0; i < colours.entries; ++i) {
        colours.bgra[i][0] = palette[3 * i + 2];
        colours.bgra[i][1] = palette[3 * i + 1];
        colours.bgra[i][2] = palette[3 * i];
        colours.bgra[i][3] = 255;
    }
    const uint8_t* alphas = file + structure.paletteAlphaOffset;
    for (unsigned i = 0; i < structure.paletteAlphaCount; ++i) {
        colours.bgra[i][3] = alphas[i];
    }
    colours.alpha = structure.paletteAlphaCount != 0;
    return true;
}

// Grey of 1, 2, 4 or 8 bits as an index: each value scaled to 0-255 (times
// 255, 85, 17 or 1), as libpng expands it.
void ReadGreyRamp(const ImageStructure& structure, IndexColours& colours) {
    colours.entries = 1u << structure.bitDepth;
    const unsigned step = 255 / (colours.entries - 1);
    for (unsigned i = 0; i < colours.entries; ++i) {
        std::memset(colours.bgra[i], static_cast<int>(i * step), 3);
        colours.bgra[i][3] = 255;
    }
}

// Finds the image data and, for a palette image, its colours, where the
// walk noted them. False for a file with a chunk libpng could read
// otherwise than as plain data (ImageStructure::doubtfulChunk).
bool ReadChunks(const uint8_t* file, const ImageStructure& structure, ImageData& data, IndexColours& colours) {
    if (structure.doubtfulChunk || structure.imageDataChunks == 0) {
        return false;
    }
    data.bytes = file + structure.imageDataStart + 8;
    data.size = structure.imageDataSize;
    data.chunks = structure.imageDataChunks;
    if (structure.palette) {
        return ReadPalette(file, structure, colours);
    }
    if (structure.colorType == kColorTypeGrey && structure.bitDepth <= 8) {
        ReadGreyRamp(structure, colours);
    }
    return true;
}

// Copies the IDAT chunks' data into one piece, where there are several
// (every chunk from the first IDAT to the end of the image data is one).
bool JoinImageData(const uint8_t* file, const ImageStructure& structure, ImageData& data) {
    if (data.chunks <= 1) {
        return true;
    }
    data.joined = AllocateHeapArray<uint8_t>(data.size);
    if (!data.joined) {
        return false;
    }
    uint8_t* to = data.joined.get();
    for (size_t at = structure.imageDataStart; at < structure.imageDataEnd;) {
        const size_t length = ReadBigEndian32(file + at);
        std::memcpy(to, file + at + 8, length);
        to += length;
        at += 12 + length;
    }
    data.bytes = data.joined.get();
    return true;
}

// ---------------------------------------------------------------------------
// Undoing the row filters. `bpp` is the filter's pixel size in bytes: 1 for
// rows of less than a byte a pixel.

#if defined(DESKBAKE_SSE2_UNFILTER)
// Sub, Average and Paeth depend on the pixel to the left as undone, so they
// go a pixel at a time, its bytes side by side in one register (2 to 8 of
// them: 16-bit samples are undone as bytes, as the filters define). Pixels
// of 2, 3 and 6 bytes are put together and taken apart in registers: a copy
// of the odd size through memory would stall the load that follows it.
template <size_t kBytes>
__m128i LoadPixel(const uint8_t* at) {
    if constexpr (kBytes == 8) {
        return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(at));
    }
    uint32_t low = 0;
    if constexpr (kBytes == 2) {
        low = uint32_t{at[0]} | uint32_t{at[1]} << 8;
    } else if constexpr (kBytes == 3) {
        low = uint32_t{at[0]} | uint32_t{at[1]} << 8 | uint32_t{at[2]} << 16;
    } else {
        std::memcpy(&low, at, 4);
    }
    const __m128i pixel = _mm_cvtsi32_si128(static_cast<int>(low));
    if constexpr (kBytes == 6) {
        return _mm_insert_epi16(pixel, at[4] | at[5] << 8, 2);
    }
    return pixel;
}

template <size_t kBytes>
void StorePixel(uint8_t* at, __m128i value) {
    if constexpr (kBytes == 8) {
        _mm_storel_epi64(reinterpret_cast<__m128i*>(at), value);
        return;
    }
    const auto low = static_cast<uint32_t>(_mm_cvtsi128_si32(value));
    if constexpr (kBytes == 4 || kBytes == 6) {
        std::memcpy(at, &low, 4);
    } else {
        for (size_t i = 0; i < kBytes; ++i) {
            at[i] = static_cast<uint8_t>(low >> (8 * i));
        }
    }
    if constexpr (kBytes == 6) {
        const auto high = static_cast<uint32_t>(_mm_extract_epi16(value, 2));
        at[4] = static_cast<uint8_t>(high);
        at[5] = static_cast<uint8_t>(high >> 8);
    }
}

template <size_t kBytes>
void UndoSub(uint8_t* row, size_t size) {
    __m128i left = _mm_setzero_si128();
    for (size_t i = 0; i < size; i += kBytes) {
        left = _mm_add_epi8(LoadPixel<kBytes>(row + i), left);
        StorePixel<kBytes>(row + i, left);
    }
}

template <size_t kBytes>
void UndoAverage(uint8_t* row, const uint8_t* previous, size_t size) {
    __m128i left = _mm_setzero_si128();
    for (size_t i = 0; i < size; i += kBytes) {
        const __m128i above = LoadPixel<kBytes>(previous + i);
        // _mm_avg_epu8 rounds up; the filter rounds down.
        const __m128i half = _mm_sub_epi8(_mm_avg_epu8(left, above),
                                          _mm_and_si128(_mm_xor_si128(left, above), _mm_set1_epi8(1)));
        left = _mm_add_epi8(LoadPixel<kBytes>(row + i), half);
        StorePixel<kBytes>(row + i, left);
    }
}

template <size_t kBytes>
void UndoPaeth(uint8_t* row, const uint8_t* previous, size_t size) {
    const __m128i zero = _mm_setzero_si128();
    __m128i left = zero;  // as 16-bit lanes
    __m128i upperLeft = zero;
    for (size_t i = 0; i < size; i += kBytes) {
        const __m128i above = _mm_unpacklo_epi8(LoadPixel<kBytes>(previous + i), zero);
        const __m128i predicted = PaethPredictor16(left, above, upperLeft);
        const __m128i filtered = _mm_unpacklo_epi8(LoadPixel<kBytes>(row + i), zero);
        left = _mm_and_si128(_mm_add_epi16(filtered, predicted), _mm_set1_epi16(0xFF));
        StorePixel<kBytes>(row + i, _mm_packus_epi16(left, zero));
        upperLeft = above;
    }
}

template <size_t kBytes>
bool UndoPixels(uint8_t filter, uint8_t* row, const uint8_t* previous, size_t size) {
    switch (filter) {
        case kFilterSub:
            UndoSub<kBytes>(row, size);
            return true;
        case kFilterAverage:
            UndoAverage<kBytes>(row, previous, size);
            return true;
        case kFilterPaeth:
            UndoPaeth<kBytes>(row, previous, size);
            return true;
        default:
            return false;
    }
}

// The pixel-at-a-time filters, for pixels of 2 to 8 bytes (a row of single
// bytes goes as fast in a plain loop).
bool UndoWithPixels(uint8_t filter, uint8_t* row, const uint8_t* previous, size_t size, size_t bpp) {
    switch (bpp) {
        case 2:
            return UndoPixels<2>(filter, row, previous, size);
        case 3:
            return UndoPixels<3>(filter, row, previous, size);
        case 4:
            return UndoPixels<4>(filter, row, previous, size);
        case 6:
            return UndoPixels<6>(filter, row, previous, size);
        case 8:
            return UndoPixels<8>(filter, row, previous, size);
        default:
            return false;
    }
}
#endif

// Undoes one row's filter in place; `previous` is the row above, already
// undone (zeros above the first row).
bool UnfilterRow(uint8_t filter, uint8_t* row, const uint8_t* previous, size_t size, size_t bpp) {
#if defined(DESKBAKE_SSE2_UNFILTER)
    if (UndoWithPixels(filter, row, previous, size, bpp)) {
        return true;
    }
#endif
    switch (filter) {
        case kFilterNone:
            return true;
        case kFilterSub:
            for (size_t i = bpp; i < size; ++i) {
                row[i] = static_cast<uint8_t>(row[i] + row[i - bpp]);
            }
            return true;
        case kFilterUp:
            for (size_t i = 0; i < size; ++i) {
                row[i] = static_cast<uint8_t>(row[i] + previous[i]);
            }
            return true;
        case kFilterAverage:
            for (size_t i = 0; i < bpp; ++i) {
                row[i] = static_cast<uint8_t>(row[i] + (previous[i] >> 1));
            }
            for (size_t i = bpp; i < size; ++i) {
                row[i] = static_cast<uint8_t>(row[i] + ((row[i - bpp] + previous[i]) >> 1));
            }
            return true;
        case kFilterPaeth:
            for (size_t i = 0; i < bpp; ++i) {
                row[i] = static_cast<uint8_t>(row[i] + previous[i]);
            }
            for (size_t i = bpp; i < size; ++i) {
                row[i] = static_cast<uint8_t>(row[i] + PaethPredictor(row[i - bpp], previous[i], previous[i - bpp]));
            }
            return true;
        default:
            return false;
    }
}

// ---------------------------------------------------------------------------
// Unfiltered rows to surface rows: `width` pixels from `row` to `out`, one
// pixel after another, each read whole before it is written, since the
// surface row may lie over the row it is made from (see the layout below).
// False for a palette index beyond the palette.
using ConvertRow = bool (*)(const uint8_t* row, size_t width, const IndexColours& colours, uint8_t* out);

// A 16-bit sample, big-endian, to 8 bits as png_set_scale_16 rounds it:
// value x 255 / 65535 to the nearest (a test checks every value against
// libpng's).
inline uint8_t Scale16(const uint8_t* sample) {
    const uint32_t value = ReadBigEndian16(sample);
    return static_cast<uint8_t>((value * 255 + 32895) >> 16);
}

template <size_t kSampleBytes>
uint8_t Sample(const uint8_t* at) {
    if constexpr (kSampleBytes == 2) {
        return Scale16(at);
    } else {
        return *at;
    }
}

// RGB and RGBA, 8 or 16 bits a sample: red and blue trade places.
template <size_t kChannels, size_t kSampleBytes>
bool ColourRow(const uint8_t* row, size_t width, const IndexColours&, uint8_t* out) {
    for (size_t x = 0; x < width; ++x, row += kChannels * kSampleBytes, out += kChannels) {
        const uint8_t red = Sample<kSampleBytes>(row);
        const uint8_t green = Sample<kSampleBytes>(row + kSampleBytes);
        const uint8_t blue = Sample<kSampleBytes>(row + 2 * kSampleBytes);
        const uint8_t alpha = kChannels == 4 ? Sample<kSampleBytes>(row + 3 * kSampleBytes) : 0;
        out[0] = blue;
        out[1] = green;
        out[2] = red;
        if constexpr (kChannels == 4) {
            out[3] = alpha;
        }
    }
    return true;
}

// Grey with alpha (8 or 16 bits a sample) and 16-bit grey: the grey spread
// to blue, green and red.
template <size_t kChannels, size_t kSampleBytes>
bool GreyRow(const uint8_t* row, size_t width, const IndexColours&, uint8_t* out) {
    constexpr size_t kOut = kChannels == 2 ? 4 : 3;
    for (size_t x = 0; x < width; ++x, row += kChannels * kSampleBytes, out += kOut) {
        const uint8_t grey = Sample<kSampleBytes>(row);
        const uint8_t alpha = kChannels == 2 ? Sample<kSampleBytes>(row + kSampleBytes) : 0;
        std::memset(out, grey, 3);
        if constexpr (kChannels == 2) {
            out[3] = alpha;
        }
    }
    return true;
}

// Palette indices, and grey of 8 bits or fewer, looked up: `kDepth` bits a
// pixel, the first pixel in the high bits of a byte; the bits after the last
// pixel of a row are not read.
template <unsigned kDepth, size_t kOut>
bool IndexRow(const uint8_t* row, size_t width, const IndexColours& colours, uint8_t* out) {
    constexpr unsigned kPerByte = 8 / kDepth;
    constexpr unsigned kMask = (1u << kDepth) - 1;
    unsigned highest = 0;
    for (size_t x = 0; x < width; ++x, out += kOut) {
        const unsigned shift = 8 - kDepth * (static_cast<unsigned>(x % kPerByte) + 1);
        const unsigned index = (row[x / kPerByte] >> shift) & kMask;
        highest = std::max(highest, index);
        std::memcpy(out, colours.bgra[index], kOut);
    }
    return highest < colours.entries;
}

template <size_t kOut>
ConvertRow IndexRowFor(uint8_t depth) {
    switch (depth) {
        case 1:
            return IndexRow<1, kOut>;
        case 2:
            return IndexRow<2, kOut>;
        case 4:
            return IndexRow<4, kOut>;
        default:
            return IndexRow<8, kOut>;
    }
}

// How the file's rows become the surface's.
struct RowForm {
    ConvertRow convert = nullptr;
    size_t pixelBits = 0;  // in the file
    bool alpha = false;    // BGRA; else BGR
};

// The kinds this road takes (the header's fields valid, as the walk found
// them); false leaves the file to libpng.
bool ChooseRowForm(const ImageStructure& structure, const IndexColours& colours, RowForm& form) {
    const bool sixteen = structure.bitDepth == 16;
    const bool colourKey = structure.hasTransparency && (structure.colorType & 4) == 0;
    form.pixelBits = structure.bitDepth;
    switch (structure.colorType) {
        case kColorTypeGrey:
            if (colourKey) {
                return false;
            }
            form.convert = sixteen ? GreyRow<1, 2> : IndexRowFor<3>(structure.bitDepth);
            return true;
        case kColorTypeRgb:
            if (colourKey) {
                return false;
            }
            form.convert = sixteen ? ColourRow<3, 2> : ColourRow<3, 1>;
            form.pixelBits *= 3;
            return true;
        case kColorTypePalette:
            form.alpha = colours.alpha;
            form.convert = form.alpha ? IndexRowFor<4>(structure.bitDepth) : IndexRowFor<3>(structure.bitDepth);
            return true;
        case kColorTypeGreyAlpha:
            form.convert = sixteen ? GreyRow<2, 2> : GreyRow<2, 1>;
            form.pixelBits *= 2;
            form.alpha = true;
            return true;
        case kColorTypeRgba:
            form.convert = sixteen ? ColourRow<4, 2> : ColourRow<4, 1>;
            form.pixelBits *= 4;
            form.alpha = true;
            return true;
        default:
            return false;
    }
}

// ---------------------------------------------------------------------------
// Memory. The stream is inflated into one block, which then becomes the
// surface's. The filtered rows (each a filter byte and `rowBytes`) lie at
// the end of the block, the surface rows (each `pitch`) fill it from the
// start, and the block holds the larger of the two:
//
//   [ surface rows 0 .. y-2 | .......... | filtered rows y-1 .. height-1 ]
//
// Each row is unfiltered in place, against the row above as unfiltered
// (a row of zeros above the first); only then is the row above converted
// into its surface row, for which it no longer has to stay whole. So:
//   - surface row y ends at (y + 1) x pitch, filtered row y + 1 begins at
//     blockBytes - (height - y - 1) x (1 + rowBytes), and blockBytes is at
//     least height times either: a row converted never reaches the row
//     below it;
//   - a surface row may lie over its own filtered row, converted forward,
//     each pixel read whole before it is written. Where rows shrink (RGB,
//     RGBA, 16-bit grey with alpha) no pixel grows, and the surface row
//     begins before the samples. Where they grow (8-bit grey with alpha,
//     palette, grey), the samples begin at least pitch - rowBytes bytes
//     after the surface row (in the last row; more in the rows above), and
//     the pixels from any one to the end of the row span no more bytes of
//     samples (two a pixel at most, and one more where they begin inside a
//     byte) than they take in the surface (three or four each): a pixel is
//     written only over bytes before the next pixel's samples.
// Where 16-bit rows leave more than a byte a row spare, the block is shrunk
// to the surface after.
//
// Beside the file, the road holds the block and, where the image data
// comes in several chunks, a joined copy of it (freed before the rows are
// decoded). A material is booked at its file and twice its surface, and the
// two must fit in the second part, counted as the booking counts the
// encoder's filtered rows: without their filter bytes (and without the row
// of zeros). They do unless the data is larger than the surface or, for
// 16-bit RGB and RGBA, whose filtered rows are twice the surface, in
// several chunks at all: such files go to libpng, which holds one surface
// and a few rows.
struct Layout {
    size_t rowBytes = 0;
    size_t bpp = 0;  // the filters' pixel: 1 for pixels of less than a byte
    size_t pitch = 0;
    size_t surfaceBytes = 0;
    size_t blockBytes = 0;
    size_t filteredAt = 0;  // where the filtered rows begin in the block
};

bool PlanLayout(const ImageStructure& structure, const RowForm& form, const ImageData& data, Layout& layout) {
    SurfaceLayout surface;
    if (!ComputeSurfaceLayout(structure.width, structure.height, form.alpha ? 32 : 24, surface)) {
        return false;
    }
    // Within the walk's limits (sides up to 2^20, 2^28 pixels) none of
    // these can overflow 64 bits.
    const uint64_t height = structure.height;
    const uint64_t rowBytes = (uint64_t{structure.width} * form.pixelBits + 7) / 8;
    const uint64_t filteredBytes = height * (rowBytes + 1);
    const uint64_t surfaceBytes = surface.byteCount;
    const uint64_t blockBytes = std::max(filteredBytes, surfaceBytes);
    const uint64_t joinedBytes = data.chunks > 1 ? data.size : 0;
    if (std::max(height * rowBytes, surfaceBytes) + joinedBytes > 2 * surfaceBytes ||
        blockBytes > static_cast<uint64_t>(std::numeric_limits<size_t>::max())) {
        return false;
    }
    layout.rowBytes = static_cast<size_t>(rowBytes);
    layout.bpp = std::max<size_t>(form.pixelBits / 8, 1);
    layout.pitch = static_cast<size_t>(surface.pitch);
    layout.surfaceBytes = static_cast<size_t>(surfaceBytes);
    layout.blockBytes = static_cast<size_t>(blockBytes);
    layout.filteredAt = static_cast<size_t>(blockBytes - filteredBytes);
    return true;
}

// Unfilters and converts every row, in the block as laid out above.
bool DecodeRows(uint8_t* block, const Layout& layout, const RowForm& form, const IndexColours& colours,
                uint32_t width, uint32_t height) {
    Bytes zeros(static_cast<uint8_t*>(std::calloc(layout.rowBytes, 1)));
    if (!zeros) {
        return false;
    }
    uint8_t* previous = zeros.get();
    for (uint32_t y = 0; y < height; ++y) {
        uint8_t* row = block + layout.filteredAt + size_t{y} * (layout.rowBytes + 1);
        if (!UnfilterRow(row[0], row + 1, previous, layout.rowBytes, layout.bpp) ||
            (y > 0 && !form.convert(previous, width, colours, block + size_t{y - 1} * layout.pitch))) {
            return false;
        }
        previous = row + 1;
    }
    return form.convert(previous, width, colours, block + size_t{height - 1} * layout.pitch);
}

// A zlib header may ask for a window smaller than 32 KiB, and zlib (inside
// libpng) holds the stream to it where libdeflate does not: a distance
// beyond it fails there. Where the window holds all the inflated data, no
// distance can reach past it without reaching before the data's start,
// which libdeflate refuses too; libpng writes small images with such a
// window. A stream whose window is shorter than its data goes to libpng.
bool WindowHoldsTheData(uint8_t compressionInfo, size_t inflatedBytes) {
    const unsigned windowOrder = compressionInfo >> 4;
    return windowOrder == 7 || (windowOrder < 7 && (size_t{1} << (windowOrder + 8)) >= inflatedBytes);
}

}  // namespace

bool DecodePlainPngBytes(const uint8_t* bytes, const ImageStructure& structure, ImageSurface& surface) {
    if (structure.interlaced) {
        return false;
    }
    ImageData data;
    IndexColours colours;
    RowForm form;
    Layout layout;
    if (!ReadChunks(bytes, structure, data, colours) || !ChooseRowForm(structure, colours, form) ||
        !PlanLayout(structure, form, data, layout)) {
        return false;
    }
    if (!JoinImageData(bytes, structure, data) || data.size < 2 ||
        !WindowHoldsTheData(data.bytes[0], layout.blockBytes - layout.filteredAt)) {
        return false;
    }
    Bytes block = AllocateHeapArray<uint8_t>(layout.blockBytes);
    std::unique_ptr<libdeflate_decompressor, FreeDecompressor> decompressor(libdeflate_alloc_decompressor());
    if (!block || !decompressor ||
        libdeflate_zlib_decompress(decompressor.get(), data.bytes, data.size, block.get() + layout.filteredAt,
                                   layout.blockBytes - layout.filteredAt, nullptr) != LIBDEFLATE_SUCCESS) {
        return false;
    }
    decompressor.reset();
    data.joined.reset();
    if (!DecodeRows(block.get(), layout, form, colours, structure.width, structure.height)) {
        return false;
    }
    // A spare byte a row (8-bit RGB and RGBA, 16-bit grey with alpha) stays:
    // shrinking the block in place would leave a gap in the heap that the
    // next image cannot use. The spare half of 16-bit rows goes back.
    if (layout.blockBytes - layout.surfaceBytes > structure.height) {
        if (void* fitted = std::realloc(block.get(), layout.surfaceBytes)) {
            (void)block.release();
            block.reset(static_cast<uint8_t*>(fitted));
        }
    }
    if (!AdoptSurfacePixels(surface, block.get(), structure.width, structure.height, form.alpha)) {
        return false;
    }
    (void)block.release();
    return true;
}
