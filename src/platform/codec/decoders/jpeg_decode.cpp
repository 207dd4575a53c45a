// JPEG to surface through libjpeg-turbo, with the library's default accurate
// settings (integer slow DCT, fancy upsampling) so the average matches what
// standard decoders give. Grey and colour JPEGs decode straight into BGR;
// CMYK and YCCK are converted to BGR here (Adobe files store inverted inks).
//
// A stream that the library can only patch over (truncated, bad Huffman or
// arithmetic codes, a marker in the middle of data) fails the load at the
// first such warning: a desk decoded in part would give a wrong colour
// without a word, and a file that declares a huge image but holds a few bytes
// stops at once instead of being padded out row by row.
//
// What hostile streams could make the library do, its working memory (the
// coefficient buffers of progressive and multi-scan files) and the number
// of scans, the structure walk has bounded before the library starts; the
// library is given no limit of its own.
#include <stdio.h>  // jpeglib.h needs FILE and size_t first

#include <jerror.h>
#include <jpeglib.h>

#include <algorithm>
#include <csetjmp>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "platform/codec/decoders/codec_internal.h"
#include "platform/image_codec.h"
#include "platform/vocabulary/heap_block.h"

namespace {


struct JpegErrorTrap {
    jpeg_error_mgr manager;
    jmp_buf jump;
    // What the library refusing the data means for this file.
    LoadFailure refusal = LoadFailure::kCorruptData;
    LoadFailure failure = LoadFailure::kCorruptData;
};

// One decode's state. Made value-initialized (zeroed), so that destroying a
// decoder that was never created is a no-op; the job destroys it and frees
// the ink row where it dies.
struct JpegReadJob {
    jpeg_decompress_struct decoder;
    JpegErrorTrap trap;
    jpeg_source_mgr source;
    ImageSurface* surface = nullptr;
    HeapArray<JSAMPLE> inkRow;
    // Set for a banded decode: `surface` then holds one band of rows, and
    // each band goes to `visit` as soon as it is full.
    ImageBandVisitor visit = nullptr;
    void* visitContext = nullptr;

    ~JpegReadJob() { jpeg_destroy_decompress(&decoder); }
};

// A request the C heap refuses is a shortage of memory; any other error is
// the library refusing the data.
void StopOnJpegError(j_common_ptr decoder) {
    auto* trap = reinterpret_cast<JpegErrorTrap*>(decoder->err);
    trap->failure = decoder->err->msg_code == JERR_OUT_OF_MEMORY ? LoadFailure::kOutOfMemory : trap->refusal;
    longjmp(trap->jump, 1);
}

// Warnings about metadata leave the pixels as stored; every other warning
// means the library is filling in data the file does not hold.
bool IsHarmlessWarning(int code) {
    return code == JWRN_JFIF_MAJOR || code == JWRN_ADOBE_XFORM || code == JWRN_BOGUS_ICC ||
           code == JWRN_EXTRANEOUS_DATA;
}

// Leaves by the same longjmp as an error: the rest of the stream would only
// be made up.
void NoteJpegMessage(j_common_ptr decoder, int level) {
    auto* trap = reinterpret_cast<JpegErrorTrap*>(decoder->err);
    if (level >= 0 || IsHarmlessWarning(decoder->err->msg_code)) {
        return;
    }
    trap->failure = trap->refusal;
    longjmp(trap->jump, 1);
}

// The whole file is the decoder's source. Past its end comes an end-of-image
// marker, without the library's "premature end" warning: a file whose coded
// data is all there but whose end marker is missing (some encoders omit it)
// decodes whole, while one cut inside its data still asks for bits that are
// not there, and that warning fails the load.
void StartSource(j_decompress_ptr) {}
void EndSource(j_decompress_ptr) {}

boolean FillPastTheEnd(j_decompress_ptr decoder) {
    static const JOCTET kEndOfImage[2] = {0xFF, JPEG_EOI};
    decoder->src->next_input_byte = kEndOfImage;
    decoder->src->bytes_in_buffer = sizeof kEndOfImage;
    return TRUE;
}

void SkipSourceBytes(j_decompress_ptr decoder, long count) {
    if (count <= 0) {
        return;
    }
    if (static_cast<unsigned long>(count) >= decoder->src->bytes_in_buffer) {
        FillPastTheEnd(decoder);
        return;
    }
    decoder->src->next_input_byte += count;
    decoder->src->bytes_in_buffer -= static_cast<size_t>(count);
}

void ReadFromMemory(JpegReadJob* job, const uint8_t* bytes, size_t size) {
    job->source.next_input_byte = bytes;
    job->source.bytes_in_buffer = size;
    job->source.init_source = StartSource;
    job->source.fill_input_buffer = FillPastTheEnd;
    job->source.skip_input_data = SkipSourceBytes;
    job->source.resync_to_restart = jpeg_resync_to_restart;
    job->source.term_source = EndSource;
    job->decoder.src = &job->source;
}

uint8_t MultiplyInks(unsigned a, unsigned b) {
    return static_cast<uint8_t>((a * b + 127) / 255);
}

// One row of CMYK samples to BGR. Adobe's files store each ink inverted
// (255 = no ink), which is how libjpeg hands them out.
void ConvertInkRow(const JSAMPLE* inks, uint8_t* bgr, JDIMENSION width, bool inverted) {
    for (JDIMENSION x = 0; x < width; ++x, inks += 4, bgr += 3) {
        unsigned c = inks[0], m = inks[1], y = inks[2], k = inks[3];
        if (!inverted) {
            c = 255 - c;
            m = 255 - m;
            y = 255 - y;
            k = 255 - k;
        }
        bgr[0] = MultiplyInks(y, k);
        bgr[1] = MultiplyInks(m, k);
        bgr[2] = MultiplyInks(c, k);
    }
}

// libjpeg leaves by longjmp: no object with a destructor lives here; what
// the decode takes is held by the job.
bool ReadJpegInto(JpegReadJob* job, const uint8_t* bytes, size_t size) {
    j_decompress_ptr decoder = &job->decoder;
    if (setjmp(job->trap.jump)) {
        return false;
    }
    jpeg_create_decompress(decoder);
    ReadFromMemory(job, bytes, size);
    // Size, declared size against the file's, coding, scans and working
    // memory were judged by the structure walk. No limit of the library's
    // own, not even one the environment sets (JPEGMEM): past it, the library
    // would ask for a backing store it does not have.
    decoder->mem->max_memory_to_use = 0;
    jpeg_read_header(decoder, TRUE);
    const bool inks = decoder->jpeg_color_space == JCS_CMYK || decoder->jpeg_color_space == JCS_YCCK;
    decoder->out_color_space = inks ? JCS_CMYK : JCS_EXT_BGR;
    jpeg_start_decompress(decoder);
    const JDIMENSION surfaceRows =
        job->visit != nullptr ? std::min<JDIMENSION>(kJpegBandRows, decoder->output_height) : decoder->output_height;
    if (!AllocateSurfacePixels(*job->surface, decoder->output_width, surfaceRows, false, job->trap.failure)) {
        return false;
    }
    if (inks) {
        job->inkRow = AllocateHeapArray<JSAMPLE>(size_t{decoder->output_width} * 4);
        if (!job->inkRow) {
            job->trap.failure = LoadFailure::kOutOfMemory;
            return false;
        }
    }
    while (decoder->output_scanline < decoder->output_height) {
        const JDIMENSION rowInSurface = decoder->output_scanline % surfaceRows;
        uint8_t* row =
            job->surface->bits + static_cast<size_t>(rowInSurface) * static_cast<size_t>(job->surface->pitch);
        JSAMPROW target = inks ? job->inkRow.get() : row;
        if (jpeg_read_scanlines(decoder, &target, 1) != 1) {
            job->trap.failure = LoadFailure::kCorruptData;
            return false;
        }
        if (inks) {
            ConvertInkRow(job->inkRow.get(), row, decoder->output_width, decoder->saw_Adobe_marker != 0);
        }
        if (job->visit != nullptr &&
            (rowInSurface + 1 == surfaceRows || decoder->output_scanline == decoder->output_height)) {
            PixelRows band = job->surface->Rows();
            band.height = static_cast<int32_t>(rowInSurface + 1);
            job->visit(band, job->visitContext);
        }
    }
    jpeg_finish_decompress(decoder);
    return true;
}

// The whole decode, into `surface` or (with a visitor) band by band.
bool RunJpegJob(const uint8_t* bytes, size_t size, const ImageStructure& structure, ImageSurface& surface,
               ImageBandVisitor visit, void* context, LoadFailure& failure) {
    const auto job = std::make_unique<JpegReadJob>();
    job->trap.refusal = DecoderRefusal(structure);
    job->surface = &surface;
    job->visit = visit;
    job->visitContext = context;
    job->decoder.err = jpeg_std_error(&job->trap.manager);
    job->trap.manager.error_exit = StopOnJpegError;
    job->trap.manager.emit_message = NoteJpegMessage;
    const bool decoded = ReadJpegInto(job.get(), bytes, size);
    if (!decoded) {
        surface = ImageSurface{};
        failure = job->trap.failure;
    }
    return decoded;
}

}  // namespace

bool DecodeJpegBytes(const uint8_t* bytes, size_t size, const ImageStructure& structure, ImageSurface& surface,
                     LoadFailure& failure) {
    return RunJpegJob(bytes, size, structure, surface, nullptr, nullptr, failure);
}

bool DecodeJpegBytesInBands(const uint8_t* bytes, size_t size, const ImageStructure& structure,
                            ImageBandVisitor visit, void* context, LoadFailure& failure) {
    ImageSurface band;  // the rows of one band, visited and then overwritten
    return RunJpegJob(bytes, size, structure, band, visit, context, failure);
}
