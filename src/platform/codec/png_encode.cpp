// Surface to PNG through libpng: 8-bit RGB, or RGBA when the surface has
// alpha, with libpng's and zlib's default compression and filtering.
#include <png.h>

#include <csetjmp>
#include <cstring>

#include "platform/codec/codec_internal.h"
#include "platform/posix/replacement_file.h"

namespace {

struct PngWriteJob {
    int fd = -1;
    png_structp png = nullptr;
    png_infop info = nullptr;
    // Borrowed from the caller of EncodePngStream, as is the descriptor, which is not closed here.
    const ImageSurface* surface = nullptr;
    unsigned char buffer[64 * 1024];
    size_t buffered = 0;
    // Empty until something fails; RecordPngError then keeps the first text.
    char message[256] = {};
};

// libpng requires its error handler not to return: this one jumps back to the setjmp in
// WritePngFrom. A message already set by FlushBuffer, which names the system error, is kept over
// libpng's general one.
void RecordPngError(png_structp png, png_const_charp message) {
    auto* job = static_cast<PngWriteJob*>(png_get_error_ptr(png));
    if (job->message[0] == '\0') {
        std::snprintf(job->message, sizeof job->message, "cannot encode PNG: %s", message);
    }
    png_longjmp(png, 1);
}

void IgnorePngWarning(png_structp, png_const_charp) {}

void FlushBuffer(png_structp png) {
    auto* job = static_cast<PngWriteJob*>(png_get_io_ptr(png));
    if (job->buffered > 0 && !WriteAllBytes(job->fd, job->buffer, job->buffered)) {
        // Set before png_error, which does not return, so the reset of `buffered` below is reached
        // only when the bytes were written or there were none.
        std::snprintf(job->message, sizeof job->message, "cannot write: %s", std::strerror(errno));
        png_error(png, "write failed");
    }
    job->buffered = 0;
}

// Gathers libpng's small writes into large ones. With 65530 bytes held and 10 arriving, 6 fill the
// buffer, the next turn flushes it, and the last 4 start it afresh. A buffer filled exactly waits
// for the next call.
void BufferBytes(png_structp png, png_bytep data, size_t size) {
    auto* job = static_cast<PngWriteJob*>(png_get_io_ptr(png));
    while (size > 0) {
        if (job->buffered == sizeof job->buffer) {
            FlushBuffer(png);
        }
        const size_t room = sizeof job->buffer - job->buffered;
        const size_t taken = size < room ? size : room;
        std::memcpy(job->buffer + job->buffered, data, taken);
        job->buffered += taken;
        data += taken;
        size -= taken;
    }
}

// No object with a destructor lives here: libpng leaves by longjmp.
bool WritePngFrom(PngWriteJob* job) {
    if (setjmp(png_jmpbuf(job->png))) {
        return false;
    }
    const ImageSurface& surface = *job->surface;
    png_set_write_fn(job->png, job, BufferBytes, FlushBuffer);
    png_set_IHDR(job->png, job->info, static_cast<png_uint_32>(surface.width),
                 static_cast<png_uint_32>(surface.height), 8,
                 surface.hasAlpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(job->png, job->info);
    // Surface rows hold blue first, PNG red first; libpng swaps them as it writes, so this must
    // precede the first row.
    png_set_bgr(job->png);
    for (int32_t y = 0; y < surface.height; ++y) {
        // The cast widens the product, so a tall surface's row offset does not overflow 32 bits.
        png_write_row(job->png, surface.bits + static_cast<std::ptrdiff_t>(y) * surface.pitch);
    }
    png_write_end(job->png, job->info);
    // Writes out the tail still held in the buffer; a failure here also jumps to the setjmp above,
    // so true means every byte was handed over.
    FlushBuffer(job->png);
    return true;
}

}  // namespace

bool EncodePngStream(int fd, const ImageSurface& surface, std::string& reason) {
    // The job holds a 64 KiB buffer: keep it off the stack.
    auto* job = new PngWriteJob;
    job->fd = fd;
    job->surface = &surface;
    job->png = png_create_write_struct(PNG_LIBPNG_VER_STRING, job, RecordPngError, IgnorePngWarning);
    if (job->png != nullptr) {
        job->info = png_create_info_struct(job->png);
    }
    // `info` stays null when `png` could not be created, so this one test covers both.
    bool encoded = job->info != nullptr && WritePngFrom(job);
    if (job->png == nullptr || job->info == nullptr) {
        std::snprintf(job->message, sizeof job->message, "out of memory");
    }
    png_destroy_write_struct(&job->png, &job->info);
    if (!encoded) {
        reason = job->message;
    }
    delete job;
    return encoded;
}
