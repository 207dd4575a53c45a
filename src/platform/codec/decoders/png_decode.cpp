// PNG to surface through libpng. Every colour type and depth becomes 8-bit
// BGR, or BGRA when the image has an alpha channel or a colour key (tRNS):
// palettes expanded, grey spread to three channels, 16-bit samples rounded
// to 8 bits, interlaced images assembled. No gamma or colour-profile
// conversion: pixels as stored.
//
// DecodePngBytes offers each file to the plain road first
// (png_plain_decode.cpp), which decodes the kinds games ship, not
// interlaced, to the same bytes without libpng; what it leaves comes here.
//
// The file's structure (chunks, checksums, header, declared size) has been
// walked before libpng sees it. What is left to fail here: image data that
// does not inflate or ends early, a palette index beyond the palette, and
// memory that cannot be had.
// An ancillary chunk with a broken checksum is dropped. Ancillary chunks are
// held to 8 MB each and 1000 in all.
//
// libpng checks no checksum the walk has checked: it reads no chunk past
// the image data, and every chunk up to there the walk has checked. Only
// where the walk found an ancillary chunk damaged does libpng check the
// ancillary chunks' checksums, to tell which one to drop.
#include <png.h>

#include <csetjmp>
#include <cstdlib>
#include <cstring>

#include "platform/codec/decoders/codec_internal.h"
#include "platform/image_codec.h"

namespace {

constexpr png_alloc_size_t kMaxAncillaryChunkBytes = 8 * 1000 * 1000;
constexpr png_uint_32 kMaxAncillaryChunks = 1000;

// One decode's state; the job destroys libpng's structs and frees the row
// pointers where it dies.
struct PngReadJob {
    const uint8_t* bytes = nullptr;
    size_t size = 0;
    size_t readAt = 0;
    png_structp png = nullptr;
    png_infop info = nullptr;
    ImageSurface* surface = nullptr;
    HeapArray<png_bytep> rows;
    LoadFailure failure = LoadFailure::kCorruptData;
    // libpng (or zlib inside it) asked for memory and did not get it.
    bool outOfMemory = false;

    PngReadJob() = default;
    PngReadJob(const PngReadJob&) = delete;
    PngReadJob& operator=(const PngReadJob&) = delete;
    ~PngReadJob() { png_destroy_read_struct(&png, &info, nullptr); }
};

// libpng's and zlib's memory comes through here, so that a shortage is
// told from damage: libpng words both as an error.
png_voidp AllocateForPng(png_structp png, png_alloc_size_t size) {
    void* memory = std::malloc(size);
    if (memory == nullptr) {
        static_cast<PngReadJob*>(png_get_mem_ptr(png))->outOfMemory = true;
    }
    return memory;
}

void FreeForPng(png_structp, png_voidp memory) {
    std::free(memory);
}

// Any other libpng error is the decoder refusing the data; the job's failure
// already says what that means for this file.
void StopOnPngError(png_structp png, png_const_charp) {
    auto* job = static_cast<PngReadJob*>(png_get_error_ptr(png));
    if (job->outOfMemory) {
        job->failure = LoadFailure::kOutOfMemory;
    }
    png_longjmp(png, 1);
}

void IgnorePngWarning(png_structp, png_const_charp) {}

void ReadFromMemory(png_structp png, png_bytep to, png_size_t count) {
    auto* job = static_cast<PngReadJob*>(png_get_io_ptr(png));
    if (count > job->size - job->readAt) {
        png_error(png, "the file ends early");
    }
    std::memcpy(to, job->bytes + job->readAt, count);
    job->readAt += count;
}

// Each row holds one index a byte at its start; turns them into BGR or BGRA
// in place, right to left so that no index is overwritten before it is read.
// libpng would paint an index beyond the palette black without a word; here
// it fails the load.
bool ExpandPaletteRows(PngReadJob* job) {
    png_colorp colors = nullptr;
    int entries = 0;
    png_get_PLTE(job->png, job->info, &colors, &entries);
    png_bytep alphas = nullptr;
    int alphaCount = 0;
    png_get_tRNS(job->png, job->info, &alphas, &alphaCount, nullptr);
    const ImageSurface& surface = *job->surface;
    const int bytesPerPixel = surface.bitsPerPixel / 8;
    for (int32_t y = 0; y < surface.height; ++y) {
        uint8_t* row = surface.bits + static_cast<size_t>(y) * static_cast<size_t>(surface.pitch);
        for (int32_t x = surface.width - 1; x >= 0; --x) {
            const int index = row[x];
            if (index >= entries) {
                return false;
            }
            uint8_t* pixel = row + static_cast<size_t>(x) * bytesPerPixel;
            pixel[0] = colors[index].blue;
            pixel[1] = colors[index].green;
            pixel[2] = colors[index].red;
            if (bytesPerPixel == 4) {
                pixel[3] = index < alphaCount ? alphas[index] : 255;
            }
        }
    }
    return true;
}

// libpng reports errors by longjmp: this function holds no object with a
// destructor, and everything it allocates is recorded in the job.
bool ReadPngInto(PngReadJob* job, const ImageStructure& structure) {
    if (setjmp(png_jmpbuf(job->png))) {
        return false;
    }
    png_set_read_fn(job->png, job, ReadFromMemory);
    // Sizes were judged by the structure walk against the surface limits.
    png_set_user_limits(job->png, PNG_UINT_31_MAX, PNG_UINT_31_MAX);
    png_set_chunk_malloc_max(job->png, kMaxAncillaryChunkBytes);
    png_set_chunk_cache_max(job->png, kMaxAncillaryChunks);
    png_set_crc_action(job->png, PNG_CRC_QUIET_USE,
                       structure.damagedAncillaryChunk ? PNG_CRC_WARN_DISCARD : PNG_CRC_QUIET_USE);
    png_read_info(job->png, job->info);

    const png_uint_32 width = png_get_image_width(job->png, job->info);
    const png_uint_32 height = png_get_image_height(job->png, job->info);
    const int colorType = png_get_color_type(job->png, job->info);
    const int bitDepth = png_get_bit_depth(job->png, job->info);
    const bool hasColorKey = png_get_valid(job->png, job->info, PNG_INFO_tRNS) != 0;
    const bool hasAlpha = (colorType & PNG_COLOR_MASK_ALPHA) != 0 || hasColorKey;

    const bool palette = colorType == PNG_COLOR_TYPE_PALETTE;
    if (palette) {
        png_set_packing(job->png);  // one index a byte, expanded by ExpandPaletteRows
    }
    if (colorType == PNG_COLOR_TYPE_GRAY && bitDepth < 8) {
        png_set_expand_gray_1_2_4_to_8(job->png);
    }
    if (hasColorKey && !palette) {
        png_set_tRNS_to_alpha(job->png);
    }
    if (bitDepth == 16) {
        png_set_scale_16(job->png);  // rounds, where strip_16 would truncate
    }
    if ((colorType & PNG_COLOR_MASK_COLOR) == 0) {
        png_set_gray_to_rgb(job->png);
    }
    png_set_bgr(job->png);
    png_set_interlace_handling(job->png);
    png_read_update_info(job->png, job->info);

    if (!AllocateSurfacePixels(*job->surface, width, height, hasAlpha, job->failure)) {
        return false;
    }
    const size_t rowBytes = palette ? size_t{width} : static_cast<size_t>(job->surface->pitch);
    if (png_get_rowbytes(job->png, job->info) != rowBytes) {
        return false;
    }
    job->rows = AllocateHeapArray<png_bytep>(height);
    if (job->rows == nullptr) {
        job->failure = LoadFailure::kOutOfMemory;
        return false;
    }
    for (png_uint_32 y = 0; y < height; ++y) {
        job->rows[y] = job->surface->bits + static_cast<size_t>(y) * static_cast<size_t>(job->surface->pitch);
    }
    png_read_image(job->png, job->rows.get());
    if (palette && !ExpandPaletteRows(job)) {
        job->failure = LoadFailure::kPaletteIndex;
        return false;
    }
    return true;
}

}  // namespace

bool DecodePngBytes(const uint8_t* bytes, size_t size, const ImageStructure& structure, ImageSurface& surface,
                    LoadFailure& failure) {
    return DecodePlainPngBytes(bytes, structure, surface) ||
           DecodePngBytesWithLibpng(bytes, size, structure, surface, failure);
}

bool DecodePngBytesWithLibpng(const uint8_t* bytes, size_t size, const ImageStructure& structure,
                              ImageSurface& surface, LoadFailure& failure) {
    PngReadJob job;
    job.bytes = bytes;
    job.size = size;
    job.surface = &surface;
    job.failure = DecoderRefusal(structure);
    job.png = png_create_read_struct_2(PNG_LIBPNG_VER_STRING, &job, StopOnPngError, IgnorePngWarning, &job,
                                       AllocateForPng, FreeForPng);
    if (job.png != nullptr) {
        job.info = png_create_info_struct(job.png);
    }
    bool decoded = job.info != nullptr && ReadPngInto(&job, structure);
    if (job.png == nullptr || job.info == nullptr) {
        job.failure = LoadFailure::kOutOfMemory;
    }
    if (!decoded) {
        surface = ImageSurface{};
        failure = job.failure;
    }
    return decoded;
}
