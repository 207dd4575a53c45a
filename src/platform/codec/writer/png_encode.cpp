// Surface to PNG: 8-bit palette indices where the image has at most 256
// colours (with their alphas; png_palette.h), otherwise 8-bit RGB, or RGBA
// when the surface has alpha. Rows are filtered here (blue-green-red turned
// into red-green-blue on the way) and the whole image is deflated in one
// call to libdeflate. The filters and the level are chosen together for
// each image from samples of its rows: flat art takes the thorough level,
// noisy art a quicker level and often no filter at all, as a predictor
// finds little in noise (no filter but Up on the rows that mostly repeat
// the row above). The file is built in memory and written with a single
// write. bench/README.md records the measurements behind the candidates and
// the bound.
#include <libdeflate.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <memory>
#include <utility>

#include "platform/codec/byte_order.h"
#include "platform/codec/writer/png_encode.h"
#include "platform/codec/writer/png_palette.h"
#include "platform/codec/writer/png_row_filters.h"
#include "platform/image_codec.h"
#include "platform/vocabulary/heap_block.h"
#include "platform/vocabulary/image_format.h"
#include "platform/vocabulary/load_failure.h"
#include "platform/vocabulary/surface_pixels.h"

namespace {

// A chunk's length and type before its payload, its CRC after.
constexpr size_t kChunkHead = 8;
constexpr size_t kChunkTail = 4;
constexpr size_t kHeaderPayload = 13;
// Signature, IHDR chunk, IDAT chunk head.
constexpr size_t kHeadBytes = sizeof kPngSignature + kChunkHead + kHeaderPayload + kChunkTail + kChunkHead;
// IDAT CRC, IEND chunk.
constexpr size_t kTailBytes = kChunkTail + kChunkHead + kChunkTail;

using Bytes = HeapBytes;

struct FreeCompressor {
    void operator()(libdeflate_compressor* compressor) const { libdeflate_free_compressor(compressor); }
};

// Writes one chunk at `to`: length, type, payload, CRC of type and payload.
// The payload may already stand in place at to + 8 (the deflated image data
// is compressed straight there). Returns the bytes written.
size_t WriteChunk(uint8_t* to, const char (&type)[5], const uint8_t* payload, size_t size) {
    WriteBigEndian32(to, static_cast<uint32_t>(size));
    std::memcpy(to + 4, type, 4);
    if (size > 0 && payload != to + kChunkHead) {
        std::memcpy(to + kChunkHead, payload, size);
    }
    WriteBigEndian32(to + kChunkHead + size, static_cast<uint32_t>(libdeflate_crc32(0, to + 4, 4 + size)));
    return kChunkHead + size + kChunkTail;
}

// One surface row in the file's channel order.
void CopyRowAsRgb(const uint8_t* source, uint8_t* target, int32_t width, size_t channels) {
    if (channels == 4) {
        for (int32_t x = 0; x < width; ++x, source += 4, target += 4) {
            uint32_t bgra;
            std::memcpy(&bgra, source, 4);
            // Swap bytes 0 and 2: blue-green-red-alpha to red-green-blue-alpha.
            const uint32_t rgba = (bgra & 0xFF00FF00u) | ((bgra >> 16) & 0xFFu) | ((bgra & 0xFFu) << 16);
            std::memcpy(target, &rgba, 4);
        }
    } else {
        for (int32_t x = 0; x < width; ++x, source += 3, target += 3) {
            target[0] = source[2];
            target[1] = source[1];
            target[2] = source[0];
        }
    }
}

using Compressor = std::unique_ptr<libdeflate_compressor, FreeCompressor>;

// A filter named for every row is PNG's filter type of the same value.
static_assert(static_cast<uint8_t>(PngFiltering::kNone) == kFilterNone &&
              static_cast<uint8_t>(PngFiltering::kSub) == kFilterSub &&
              static_cast<uint8_t>(PngFiltering::kUp) == kFilterUp &&
              static_cast<uint8_t>(PngFiltering::kAverage) == kFilterAverage &&
              static_cast<uint8_t>(PngFiltering::kPaeth) == kFilterPaeth);

// An image's sizes in the file, each product and sum checked: a 32-bit
// build has a 32-bit size_t.
struct PngLayout {
    uint32_t width;
    bool hasAlpha;
    size_t channels;       // bytes a pixel in the file: 3 or 4, or 1 for a palette index
    size_t rowBytes;       // one row's pixels
    size_t height;
    size_t filteredBytes;  // every row with its filter byte
    size_t scratchBytes;   // two rows in file order
    const PngPalette* palette = nullptr;  // the colours, when the pixels are written as indices
};

// The rows the filters read: the surface's pixels, turned from blue-green-red
// into the file's order on the way, or a palette image's indices, already in
// it (layout.rowBytes a row).
struct PngRows {
    const ImageSurface& surface;
    const uint8_t* indices = nullptr;
};

bool MeasurePng(const ImageSurface& surface, PngLayout& layout) {
    layout.width = static_cast<uint32_t>(surface.width);
    layout.hasAlpha = surface.hasAlpha;
    layout.channels = surface.hasAlpha ? 4 : 3;
    layout.height = size_t(surface.height);
    return !__builtin_mul_overflow(size_t(surface.width), layout.channels, &layout.rowBytes) &&
           !__builtin_mul_overflow(layout.rowBytes + 1, layout.height, &layout.filteredBytes) &&
           !__builtin_mul_overflow(layout.rowBytes, size_t{2}, &layout.scratchBytes);
}

// Filters rows [first, last) into `out`, each row its filter byte and its
// filtered bytes, by one filter or the per-row choice (never kChosenPerImage,
// which FilterPng resolves first). Row first - 1 is read as the row above,
// so a band filters exactly as it would within the whole image. `scratch`
// holds scratchBytes.
void FilterRows(const PngRows& rows, const PngLayout& layout, PngFiltering filtering, size_t first, size_t last,
                uint8_t* out, uint8_t* scratch) {
    const size_t rowBytes = layout.rowBytes;
    const size_t channels = layout.channels;
    // Row y in file order: the indices in place, or the pixels copied into `spare`.
    auto inFileOrder = [&](size_t y, uint8_t* spare) -> const uint8_t* {
        if (rows.indices != nullptr) {
            return rows.indices + y * rowBytes;
        }
        const ImageSurface& surface = rows.surface;
        CopyRowAsRgb(surface.bits + static_cast<std::ptrdiff_t>(y) * surface.pitch, spare, surface.width, channels);
        return spare;
    };
    uint8_t* spare = scratch;
    uint8_t* other = scratch + rowBytes;
    const uint8_t* previous = other;
    if (first == 0) {
        std::memset(other, 0, rowBytes);
    } else {
        previous = inFileOrder(first - 1, other);
    }
    for (size_t y = first; y < last; ++y, out += rowBytes + 1) {
        const uint8_t* const current = inFileOrder(y, spare);
        PngFilter filter = static_cast<PngFilter>(filtering);
        if (filtering == PngFiltering::kPerRow) {
            filter = ChooseRowFilter(current, previous, rowBytes, channels);
        } else if (filtering == PngFiltering::kUpOnRepeats) {
            filter = MostlyRepeatsRowAbove(current, previous, rowBytes) ? kFilterUp : kFilterNone;
        }
        out[0] = filter;
        FilterRow(filter, current, previous, rowBytes, channels, out + 1);
        // The row just read is the next one's row above; the buffer that
        // held the row above is free for the next.
        previous = current;
        std::swap(spare, other);
    }
}

// The samples: four bands of rows spread over the image, of which the first
// stretch of filtered bytes each are compressed as one stream, so a panel
// whose texture sits in one part is still seen. A sample is 1/256 of the
// image's filtered rows, from 16 to 64 KiB, so that weighing a few
// candidates costs a few percent of compressing the image once.
constexpr size_t kSampleStretches = 4;
constexpr size_t kSampleShare = 256;
constexpr size_t kLeastStretchBytes = 4 * 1024;
constexpr size_t kMostStretchBytes = 16 * 1024;
constexpr size_t kMostSampleBytes = kSampleStretches * kMostStretchBytes;
// A candidate is taken when its sample is at most this much larger than the
// smaller of the yardsticks' (in 1/1000). Wide, since the images sampled in
// true colour are the many-coloured ones, where a quicker level gains more
// time than it costs bytes; palette images write far fewer bytes than
// the bound gives away.
constexpr size_t kBoundPerMille = 250;
// Rows whose thorough sample shrinks more than eightfold are mostly runs and
// repeats: the thorough level is about as quick there as the quick one, and
// the quicker candidates' samples differ from it by less than their error.
constexpr size_t kRunsRatio = 8;

constexpr size_t kFilterCount = std::size(kPngCandidateFilters);
constexpr size_t kLevelCount = std::size(kPngCandidateLevels);
// The yardsticks: the thorough level with the per-row choice (the last
// candidate), and with no filter but Up on repeated rows (best where a
// predictor finds only noise).
constexpr size_t kThoroughPerRow = kPngCandidateCount - 1;
constexpr size_t kThoroughUnfiltered = (kLevelCount - 1) * kFilterCount + 1;
// What runs and repeats weigh against the yardsticks (taken only where no
// larger, as their samples err more): the middle level with no filter, then
// with Up on repeated rows.
constexpr size_t kMiddleUnfiltered[] = {kFilterCount, kFilterCount + 1};
static_assert(kPngCandidateFilters[0] == PngFiltering::kNone &&
              kPngCandidateFilters[1] == PngFiltering::kUpOnRepeats &&
              kPngCandidateFilters[kFilterCount - 1] == PngFiltering::kPerRow && kLevelCount == 3);

// Each candidate's sample, filtered and compressed once, when first asked
// for (SampleSize).
struct CandidateSamples {
    const PngRows& rows;
    const PngLayout& layout;
    Bytes scratch{};
    Bytes band{};      // one band's filtered rows
    Bytes filtered{};  // every filter's sample, kMostSampleBytes each
    Bytes deflated{};
    size_t deflatedBound = 0;
    size_t bandRows = 0;
    size_t sampleBytes = 0;  // what one filter's sample holds
    bool filterDone[kFilterCount] = {};
    size_t sizes[kPngCandidateCount] = {};
    Compressor compressors[kLevelCount]{};
};

enum class Sampling { kReady, kTooSmall, kOutOfMemory };

// Sizes the samples and takes their memory.
Sampling PrepareSamples(CandidateSamples& samples) {
    const PngLayout& layout = samples.layout;
    if (layout.filteredBytes <= kPngChoiceThreshold) {
        return Sampling::kTooSmall;
    }
    // Enough rows that a band fills its stretch; a band cannot pass the last
    // row, so a short image gives smaller stretches.
    const size_t stretchBytes = std::clamp(layout.filteredBytes / (kSampleStretches * kSampleShare),
                                           kLeastStretchBytes, kMostStretchBytes);
    const size_t filteredRow = layout.rowBytes + 1;
    samples.bandRows = std::min((stretchBytes + filteredRow - 1) / filteredRow, layout.height);
    size_t bandBytes = 0;
    if (__builtin_mul_overflow(samples.bandRows, filteredRow, &bandBytes)) {
        return Sampling::kOutOfMemory;
    }
    samples.sampleBytes = kSampleStretches * std::min(stretchBytes, bandBytes);
    samples.scratch = AllocateHeapArray<uint8_t>(layout.scratchBytes);
    samples.band = AllocateHeapArray<uint8_t>(bandBytes);
    samples.filtered = AllocateHeapArray<uint8_t>(kFilterCount * kMostSampleBytes);
    for (size_t level = 0; level < kLevelCount; ++level) {
        samples.compressors[level].reset(libdeflate_alloc_compressor(kPngCandidateLevels[level]));
        if (!samples.compressors[level]) {
            return Sampling::kOutOfMemory;
        }
    }
    samples.deflatedBound = libdeflate_zlib_compress_bound(samples.compressors[0].get(), kMostSampleBytes);
    samples.deflated = AllocateHeapArray<uint8_t>(samples.deflatedBound);
    const bool held = samples.scratch && samples.band && samples.filtered && samples.deflated;
    return held ? Sampling::kReady : Sampling::kOutOfMemory;
}

const uint8_t* FilteredSample(CandidateSamples& samples, size_t filter) {
    uint8_t* sample = samples.filtered.get() + filter * kMostSampleBytes;
    if (!samples.filterDone[filter]) {
        const size_t height = samples.layout.height;
        const size_t stretch = samples.sampleBytes / kSampleStretches;
        for (size_t i = 0; i < kSampleStretches; ++i) {
            const size_t first = std::min(i * height / kSampleStretches, height - samples.bandRows);
            FilterRows(samples.rows, samples.layout, kPngCandidateFilters[filter], first,
                       first + samples.bandRows, samples.band.get(), samples.scratch.get());
            std::memcpy(sample + i * stretch, samples.band.get(), stretch);
        }
        samples.filterDone[filter] = true;
    }
    return sample;
}

// The compressed size of a candidate's sample; candidate index = level
// index * kFilterCount + filter index.
size_t SampleSize(CandidateSamples& samples, size_t candidate) {
    if (samples.sizes[candidate] == 0) {
        samples.sizes[candidate] = libdeflate_zlib_compress(
            samples.compressors[candidate / kFilterCount].get(), FilteredSample(samples, candidate % kFilterCount),
            samples.sampleBytes, samples.deflated.get(), samples.deflatedBound);
    }
    return samples.sizes[candidate];
}

}  // namespace

// Turns the layout to a palette image's when the surface has at most 256
// colours: one index a pixel, written at the end of the rows' memory. The
// memory was sized for the pixels' filtered rows, (channels x width + 1) x
// height bytes; a palette image's take (width + 1) x height, and filtering
// them front to back writes each row before the indices begin, so the
// indices are read before anything is written over them. The check makes
// that so rather than assumes it.
bool PlaceIndices(const ImageSurface& surface, PngLayout& layout, uint8_t* memory, PngPalette& palette,
                  const uint8_t*& indices) {
    const size_t indexBytes = size_t{layout.width} * layout.height;  // at most the pixels' rows
    const size_t indexRows = indexBytes + layout.height;
    if (indexRows > layout.filteredBytes - indexBytes) {
        return false;
    }
    uint8_t* const at = memory + (layout.filteredBytes - indexBytes);
    if (!IndexSurfaceColours(surface, palette, at)) {
        return false;
    }
    layout.palette = &palette;
    layout.channels = 1;
    layout.rowBytes = layout.width;
    layout.filteredBytes = indexRows;
    indices = at;
    return true;
}

PngEncodeSettings PngCandidate(size_t index) {
    return {kPngCandidateFilters[index % kFilterCount], kPngCandidateLevels[index / kFilterCount]};
}

namespace {

bool SampleCandidates(const PngRows& rows, const PngLayout& layout, size_t (&sizes)[kPngCandidateCount]) {
    std::fill(std::begin(sizes), std::end(sizes), size_t{0});
    CandidateSamples samples{rows, layout};
    const Sampling sampling = PrepareSamples(samples);
    if (sampling != Sampling::kReady) {
        return sampling == Sampling::kTooSmall;
    }
    for (size_t candidate = 0; candidate < kPngCandidateCount; ++candidate) {
        sizes[candidate] = SampleSize(samples, candidate);
    }
    return true;
}

// The filter and the level for the rows; `chosen` keeps its colours.
bool ChooseSettings(const PngRows& rows, const PngLayout& layout, PngEncodeSettings& chosen) {
    const bool tiny = uint64_t(layout.width) * uint64_t(layout.height) <= kPngTinyImagePixels;
    const PngEncodeSettings fixed = tiny ? kPngTinyImageSettings : kPngSmallImageSettings;
    chosen.filtering = fixed.filtering;
    chosen.deflateLevel = fixed.deflateLevel;
    CandidateSamples samples{rows, layout};
    const Sampling sampling = PrepareSamples(samples);
    if (sampling != Sampling::kReady) {
        return sampling == Sampling::kTooSmall;
    }
    auto take = [&](size_t candidate) {
        const PngEncodeSettings settings = PngCandidate(candidate);
        chosen.filtering = settings.filtering;
        chosen.deflateLevel = settings.deflateLevel;
        return true;
    };
    const size_t thorough = SampleSize(samples, kThoroughPerRow);
    const size_t unfiltered = SampleSize(samples, kThoroughUnfiltered);
    const size_t smallest = std::min(thorough, unfiltered);
    if (thorough * kRunsRatio < samples.sampleBytes) {
        for (const size_t candidate : kMiddleUnfiltered) {
            if (SampleSize(samples, candidate) <= smallest) {
                return take(candidate);
            }
        }
        return take(unfiltered <= thorough ? kThoroughUnfiltered : kThoroughPerRow);
    }
    // Candidates in the order of their cost; the first within the bound wins.
    for (size_t candidate = 0; candidate < kPngCandidateCount; ++candidate) {
        if (SampleSize(samples, candidate) * 1000 <= smallest * (1000 + kBoundPerMille)) {
            return take(candidate);
        }
    }
    return true;  // unreachable: the smaller yardstick is within its own bound
}

}  // namespace

bool SamplePngCandidates(const ImageSurface& surface, PngColours colours, size_t (&sizes)[kPngCandidateCount],
                         bool& palette) {
    std::fill(std::begin(sizes), std::end(sizes), size_t{0});
    PngLayout layout{};
    if (!MeasurePng(surface, layout)) {
        return false;
    }
    PngRows rows{surface};
    PngPalette colourTable;
    Bytes memory;
    if (colours == PngColours::kPaletteWhereItFits) {
        memory = AllocateHeapArray<uint8_t>(layout.filteredBytes);
        if (!memory) {
            return false;
        }
        PlaceIndices(surface, layout, memory.get(), colourTable, rows.indices);
    }
    palette = layout.palette != nullptr;
    return SampleCandidates(rows, layout, sizes);
}

bool ChoosePngSettings(const ImageSurface& surface, PngEncodeSettings& chosen) {
    PngLayout layout{};
    chosen = {};
    return MeasurePng(surface, layout) && ChooseSettings(PngRows{surface}, layout, chosen);
}

namespace {

// The alphas a palette's tRNS chunk lists: up to the last entry below 255,
// and at least one, so that the file still tells it has transparency.
size_t PaletteAlphaCount(const PngPalette& palette) {
    size_t count = 1;
    for (size_t i = 0; i < palette.count; ++i) {
        if ((palette.colours[i] >> 24) != 0xFF) {
            count = i + 1;
        }
    }
    return count;
}

// The file's bytes before the deflated rows: signature, IHDR, a palette
// image's PLTE (and, with alpha, tRNS), the IDAT chunk's head.
size_t HeadBytes(const PngLayout& layout) {
    if (layout.palette == nullptr) {
        return kHeadBytes;
    }
    size_t head = kHeadBytes + kChunkHead + 3 * size_t{layout.palette->count} + kChunkTail;
    if (layout.hasAlpha) {
        head += kChunkHead + PaletteAlphaCount(*layout.palette) + kChunkTail;
    }
    return head;
}

// The file's buffer, with the rows deflated straight into the IDAT chunk's
// place; `deflated` is their length.
bool DeflateRows(const uint8_t* filtered, const PngLayout& layout, int level, EncodedImage& file,
                 size_t& deflated, LoadFailure& failure) {
    Compressor compressor(libdeflate_alloc_compressor(level));
    if (!compressor) {
        failure = LoadFailure::kOutOfMemory;
        return false;
    }
    const size_t head = HeadBytes(layout);
    const size_t bound = libdeflate_zlib_compress_bound(compressor.get(), layout.filteredBytes);
    size_t fileBound = 0;
    if (__builtin_add_overflow(bound, head + kTailBytes, &fileBound)) {
        failure = LoadFailure::kOutOfMemory;
        return false;
    }
    file.bytes = AllocateHeapArray<uint8_t>(fileBound);
    if (!file.bytes) {
        failure = LoadFailure::kOutOfMemory;
        return false;
    }
    deflated = libdeflate_zlib_compress(compressor.get(), filtered, layout.filteredBytes, file.bytes.get() + head,
                                        bound);
    if (deflated == 0 || deflated > 0x7FFFFFFFu) {
        failure = LoadFailure::kCannotCompress;
        return false;
    }
    return true;
}

// Signature, IHDR, the palette's chunks, IDAT around the deflated rows
// already in place, IEND; then the buffer is trimmed to the file.
void WriteChunks(const PngLayout& layout, size_t deflated, EncodedImage& file) {
    uint8_t header[kHeaderPayload];
    WriteBigEndian32(header, layout.width);
    WriteBigEndian32(header + 4, static_cast<uint32_t>(layout.height));
    header[8] = 8;                                                        // bits per sample, or per index
    header[9] = layout.palette != nullptr ? 3 : layout.hasAlpha ? 6 : 2;  // palette, RGBA or RGB
    header[10] = header[11] = header[12] = 0;  // deflate, adaptive filtering, not interlaced
    uint8_t* at = file.bytes.get();
    std::memcpy(at, kPngSignature, sizeof kPngSignature);
    at += sizeof kPngSignature;
    at += WriteChunk(at, "IHDR", header, sizeof header);
    if (layout.palette != nullptr) {
        const PngPalette& palette = *layout.palette;
        uint8_t entries[3 * kMostPaletteColours];
        uint8_t alphas[kMostPaletteColours];
        for (size_t i = 0; i < palette.count; ++i) {
            const uint32_t colour = palette.colours[i];
            entries[3 * i] = static_cast<uint8_t>(colour >> 16);
            entries[3 * i + 1] = static_cast<uint8_t>(colour >> 8);
            entries[3 * i + 2] = static_cast<uint8_t>(colour);
            alphas[i] = static_cast<uint8_t>(colour >> 24);
        }
        at += WriteChunk(at, "PLTE", entries, 3 * size_t{palette.count});
        if (layout.hasAlpha) {
            at += WriteChunk(at, "tRNS", alphas, PaletteAlphaCount(palette));
        }
    }
    at += WriteChunk(at, "IDAT", at + kChunkHead, deflated);
    at += WriteChunk(at, "IEND", nullptr, 0);
    file.size = static_cast<size_t>(at - file.bytes.get());
    // The buffer was sized for data that does not compress; a file held
    // while earlier ones are written keeps only what it needs.
    if (auto* fitted = static_cast<uint8_t*>(std::realloc(file.bytes.get(), file.size))) {
        (void)file.bytes.release();
        file.bytes.reset(fitted);
    }
}

// The first half of an encode, while the pixels are needed: the sizes, the
// colours (a palette where the image has few enough), the settings (chosen
// from samples when asked) and the filtered rows. The pixels and the
// filtered rows are held together here: the memory budget counts twice the
// decoded size for it. The rows' memory is taken before the choice reads a
// pixel, so an image too large for memory fails at once.
bool FilterPng(const ImageSurface& surface, const PngEncodeSettings& settings, PngLayout& layout,
               PngPalette& palette, PngEncodeSettings& chosen, Bytes& filtered, LoadFailure& failure) {
    chosen = settings;
    Bytes scratch;
    if (MeasurePng(surface, layout)) {
        scratch = AllocateHeapArray<uint8_t>(layout.scratchBytes);
        filtered = AllocateHeapArray<uint8_t>(layout.filteredBytes);
    }
    if (!scratch || !filtered) {
        failure = LoadFailure::kOutOfMemory;
        return false;
    }
    PngRows rows{surface};
    if (settings.colours == PngColours::kPaletteWhereItFits) {
        PlaceIndices(surface, layout, filtered.get(), palette, rows.indices);
    }
    if (settings.filtering == PngFiltering::kChosenPerImage && !ChooseSettings(rows, layout, chosen)) {
        failure = LoadFailure::kOutOfMemory;
        return false;
    }
    FilterRows(rows, layout, chosen.filtering, 0, layout.height, filtered.get(), scratch.get());
    return true;
}

// The second half, from the filtered rows alone: deflated, then wrapped in
// the file's chunks.
bool CompressPng(const PngLayout& layout, const PngEncodeSettings& chosen, const Bytes& filtered,
                 EncodedImage& file, LoadFailure& failure) {
    size_t deflated = 0;
    if (!DeflateRows(filtered.get(), layout, chosen.deflateLevel, file, deflated, failure)) {
        return false;
    }
    WriteChunks(layout, deflated, file);
    return true;
}

}  // namespace

bool BuildPngFile(const ImageSurface& surface, const PngEncodeSettings& settings, EncodedImage& file,
                  LoadFailure& failure) {
    PngLayout layout{};
    PngPalette palette;
    PngEncodeSettings chosen;
    Bytes filtered;
    return FilterPng(surface, settings, layout, palette, chosen, filtered, failure) &&
           CompressPng(layout, chosen, filtered, file, failure);
}

bool EncodePng(ImageSurface&& surface, EncodedImage& file, LoadFailure& failure) {
    ImageSurface taken = std::move(surface);
    PngLayout layout{};
    PngPalette palette;
    PngEncodeSettings chosen;
    Bytes filtered;
    if (!FilterPng(taken, kPngEncodeSettings, layout, palette, chosen, filtered, failure)) {
        return false;
    }
    taken = ImageSurface{};  // the pixels are not needed to compress
    return CompressPng(layout, chosen, filtered, file, failure);
}
