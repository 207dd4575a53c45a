// Surface to PNG: 8-bit RGB, or RGBA when the surface has alpha. Rows are
// filtered here (blue-green-red turned into red-green-blue on the way) and
// the whole image is deflated in one call to libdeflate, at a level chosen
// for the image: level 6 where the rows are flat art, level 1 where they
// are textured and a higher level would only cost time. Either is several
// times faster than zlib's default level for files within a few percent of
// its size. The file is built in memory and written with a single write.
// bench/README.md records the measurements behind the filter and the levels.
#include <libdeflate.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <utility>

#include "platform/png_writer/png_encode.h"
#include "platform/image_codec.h"
#include "platform/shared/byte_order.h"
#include "platform/shared/image_format.h"
#include "platform/shared/load_failure.h"
#include "platform/shared/png_filters.h"
#include "platform/shared/surface_pixels.h"

namespace {

// A chunk's length and type before its payload, its CRC after.
constexpr size_t kChunkHead = 8;
constexpr size_t kChunkTail = 4;
constexpr size_t kHeaderPayload = 13;
// Signature, IHDR chunk, IDAT chunk head.
constexpr size_t kHeadBytes = sizeof kPngSignature + kChunkHead + kHeaderPayload + kChunkTail + kChunkHead;
// IDAT CRC, IEND chunk.
constexpr size_t kTailBytes = kChunkTail + kChunkHead + kChunkTail;

struct FreeWithFree {
    void operator()(void* memory) const { std::free(memory); }
};
using Bytes = std::unique_ptr<uint8_t[], FreeWithFree>;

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

// The loops below keep the first pixel (no left neighbour) apart so the
// rest has no branch and the compiler can vectorise it.
void FilterRow(PngFilter filter, const uint8_t* row, const uint8_t* previous, size_t size, size_t channels,
               uint8_t* out) {
    switch (filter) {
        case kFilterNone:
            std::memcpy(out, row, size);
            break;
        case kFilterSub:
            for (size_t i = 0; i < channels; ++i) {
                out[i] = row[i];
            }
            for (size_t i = channels; i < size; ++i) {
                out[i] = static_cast<uint8_t>(row[i] - row[i - channels]);
            }
            break;
        case kFilterUp:
            for (size_t i = 0; i < size; ++i) {
                out[i] = static_cast<uint8_t>(row[i] - previous[i]);
            }
            break;
        case kFilterAverage:
            for (size_t i = 0; i < channels; ++i) {
                out[i] = static_cast<uint8_t>(row[i] - (previous[i] >> 1));
            }
            for (size_t i = channels; i < size; ++i) {
                out[i] = static_cast<uint8_t>(row[i] - ((row[i - channels] + previous[i]) >> 1));
            }
            break;
        case kFilterPaeth:
            for (size_t i = 0; i < channels; ++i) {
                out[i] = static_cast<uint8_t>(row[i] - previous[i]);  // the predictor picks "above"
            }
            for (size_t i = channels; i < size; ++i) {
                out[i] = static_cast<uint8_t>(row[i] - PaethPredictor(row[i - channels], previous[i],
                                                                      previous[i - channels]));
            }
            break;
    }
}

// The usual heuristic: the filter whose output, read as signed bytes, has
// the smallest sum of magnitudes. Ties keep the earlier filter.
uint64_t SignedMagnitude(const uint8_t* bytes, size_t size) {
    uint32_t sum = 0;  // at most 128 per byte: a row of 2^20 RGBA pixels fits
    for (size_t i = 0; i < size; ++i) {
        const uint8_t negated = static_cast<uint8_t>(-bytes[i]);
        sum += bytes[i] < negated ? bytes[i] : negated;
    }
    return sum;
}

using Compressor = std::unique_ptr<libdeflate_compressor, FreeCompressor>;

// The level choice compresses this much of an image at both levels: four
// stretches spread over the rows, so a panel whose texture sits in one part
// is still seen. Images of up to four samples' size are compressed
// thoroughly without a choice: the time either way is small.
constexpr size_t kSampleStretches = 4;
constexpr size_t kStretchBytes = 32 * 1024;
constexpr size_t kSampleBytes = kSampleStretches * kStretchBytes;
constexpr size_t kChoiceThreshold = 4 * kSampleBytes;
constexpr size_t kRunsRatio = 8;

}  // namespace

bool ChooseDeflateLevel(const uint8_t* filtered, size_t size, int& level) {
    level = kThoroughDeflateLevel;
    if (size <= kChoiceThreshold) {
        return true;
    }
    Bytes sample(static_cast<uint8_t*>(std::malloc(kSampleBytes)));
    Compressor quick(libdeflate_alloc_compressor(kQuickDeflateLevel));
    Compressor thorough(libdeflate_alloc_compressor(kThoroughDeflateLevel));
    if (!sample || !quick || !thorough) {
        return false;
    }
    for (size_t i = 0; i < kSampleStretches; ++i) {
        std::memcpy(sample.get() + i * kStretchBytes, filtered + i * (size / kSampleStretches), kStretchBytes);
    }
    const size_t bound = libdeflate_zlib_compress_bound(quick.get(), kSampleBytes);
    Bytes out(static_cast<uint8_t*>(std::malloc(bound)));
    if (!out) {
        return false;
    }
    const size_t quickBytes = libdeflate_zlib_compress(quick.get(), sample.get(), kSampleBytes, out.get(), bound);
    const size_t thoroughBytes =
        libdeflate_zlib_compress(thorough.get(), sample.get(), kSampleBytes, out.get(), bound);
    // Rows that shrink more than eightfold are mostly runs and repeats, which
    // the thorough level matches about as fast as the quick one.
    if (thoroughBytes * kRunsRatio < kSampleBytes) {
        return true;
    }
    // Textured or noisy rows: the thorough level takes several times longer
    // and is worth it only where it saves more than a twentieth, so the quick
    // level never costs more than about 5% in size.
    if (quickBytes * 20 <= thoroughBytes * 21) {
        level = kQuickDeflateLevel;
    }
    return true;
}

namespace {

// `release`, when given, is the surface itself: its pixels are freed once
// every row is filtered, before the compression.
bool BuildPng(const ImageSurface& surface, ImageSurface* release, const PngEncodeSettings& settings,
              EncodedImage& file, LoadFailure& failure) {
    const uint32_t width = static_cast<uint32_t>(surface.width);
    const bool hasAlpha = surface.hasAlpha;
    const size_t channels = hasAlpha ? 4 : 3;
    const size_t rowBytes = size_t(surface.width) * channels;
    const size_t height = size_t(surface.height);
    const size_t filteredBytes = (rowBytes + 1) * height;

    // The two rows in file order, plus one scratch row per candidate filter.
    Bytes rows(static_cast<uint8_t*>(std::malloc(rowBytes * 7 + 2)));
    Bytes filtered(static_cast<uint8_t*>(std::malloc(filteredBytes)));
    if (!rows || !filtered) {
        failure = LoadFailure::kOutOfMemory;
        return false;
    }
    uint8_t* current = rows.get();
    uint8_t* previous = current + rowBytes;
    uint8_t* candidates = previous + rowBytes;
    std::memset(previous, 0, rowBytes);
    for (size_t y = 0; y < height; ++y) {
        CopyRowAsRgb(surface.bits + static_cast<std::ptrdiff_t>(y) * surface.pitch, current, surface.width,
                     channels);
        uint8_t* out = filtered.get() + y * (rowBytes + 1);
        if (settings.adaptiveFilter) {
            int best = 0;
            uint64_t bestScore = ~uint64_t{0};
            for (int filter = kFilterNone; filter <= kFilterPaeth; ++filter) {
                uint8_t* candidate = candidates + size_t(filter) * rowBytes;
                FilterRow(static_cast<PngFilter>(filter), current, previous, rowBytes, channels, candidate);
                const uint64_t score = SignedMagnitude(candidate, rowBytes);
                if (score < bestScore) {
                    best = filter;
                    bestScore = score;
                }
                if (score == 0) {
                    break;  // cannot be beaten, and ties keep the earlier filter anyway
                }
            }
            out[0] = static_cast<uint8_t>(best);
            std::memcpy(out + 1, candidates + size_t(best) * rowBytes, rowBytes);
        } else {
            out[0] = settings.fixedFilter;
            FilterRow(static_cast<PngFilter>(settings.fixedFilter), current, previous, rowBytes, channels, out + 1);
        }
        std::swap(current, previous);
    }
    rows.reset();
    if (release != nullptr) {
        *release = ImageSurface{};  // `surface` is not read below this line
    }

    int level = settings.deflateLevel;
    if (level == kDeflateLevelPerImage && !ChooseDeflateLevel(filtered.get(), filteredBytes, level)) {
        failure = LoadFailure::kOutOfMemory;
        return false;
    }
    Compressor compressor(libdeflate_alloc_compressor(level));
    if (!compressor) {
        failure = LoadFailure::kOutOfMemory;
        return false;
    }
    const size_t bound = libdeflate_zlib_compress_bound(compressor.get(), filteredBytes);
    file.bytes.reset(static_cast<uint8_t*>(std::malloc(kHeadBytes + bound + kTailBytes)));
    if (!file.bytes) {
        failure = LoadFailure::kOutOfMemory;
        return false;
    }
    uint8_t* head = file.bytes.get();
    const size_t deflated =
        libdeflate_zlib_compress(compressor.get(), filtered.get(), filteredBytes, head + kHeadBytes, bound);
    if (deflated == 0 || deflated > 0x7FFFFFFFu) {
        failure = LoadFailure::kCannotCompress;
        return false;
    }

    uint8_t header[kHeaderPayload];
    WriteBigEndian32(header, width);
    WriteBigEndian32(header + 4, static_cast<uint32_t>(height));
    header[8] = 8;                           // bits per sample
    header[9] = hasAlpha ? 6 : 2;           // RGBA or RGB
    header[10] = header[11] = header[12] = 0;  // deflate, adaptive filtering, not interlaced
    uint8_t* at = head;
    std::memcpy(at, kPngSignature, sizeof kPngSignature);
    at += sizeof kPngSignature;
    at += WriteChunk(at, "IHDR", header, sizeof header);
    at += WriteChunk(at, "IDAT", at + kChunkHead, deflated);
    WriteChunk(at, "IEND", nullptr, 0);
    file.size = kHeadBytes + deflated + kTailBytes;
    // The buffer was sized for data that does not compress; a file held
    // while earlier ones are written keeps only what it needs.
    if (auto* fitted = static_cast<uint8_t*>(std::realloc(file.bytes.get(), file.size))) {
        (void)file.bytes.release();
        file.bytes.reset(fitted);
    }
    return true;
}

}  // namespace

bool BuildPngFile(const ImageSurface& surface, const PngEncodeSettings& settings, EncodedImage& file,
                  LoadFailure& failure) {
    return BuildPng(surface, nullptr, settings, file, failure);
}

bool EncodePng(ImageSurface&& surface, EncodedImage& file, LoadFailure& failure) {
    ImageSurface taken = std::move(surface);
    return BuildPng(taken, &taken, kPngEncodeSettings, file, failure);
}
