// The codec's front: tells the format from the file's first bytes, hands the
// file to the matching decoder, and owns the pixel memory of surfaces.
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "platform/codec/codec_internal.h"
#include "platform/image_codec.h"
#include "platform/image_format.h"

namespace {

// Returns a stream the caller must close, or null with the cause in `reason`. The descriptor
// belongs to this function until fdopen succeeds, so both failures after open close it by hand;
// from then on fclose on the stream closes it too.
FILE* OpenRegularFile(const std::string& path, std::string& reason) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        reason = std::string("cannot open: ") + std::strerror(errno);
        return nullptr;
    }
    struct stat info {};
    // Asked of the open descriptor, not the path, so the file checked is the file read. A
    // directory opens for reading without error and is turned away here.
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        reason = "not a regular file";
        close(fd);
        return nullptr;
    }
    FILE* file = fdopen(fd, "rb");
    if (file == nullptr) {
        // The message is built before close, which may change errno.
        reason = std::string("cannot open: ") + std::strerror(errno);
        close(fd);
    }
    return file;
}

// Opens the file and tells its format, leaving it positioned at its start.
FILE* OpenImageFile(const std::string& path, ImageFormat& format, std::string& reason) {
    FILE* file = OpenRegularFile(path, reason);
    if (file != nullptr) {
        unsigned char head[kFormatSignatureBytes];
        const size_t got = std::fread(head, 1, sizeof head, file);
        // The decoders read from the first byte, so the signature bytes are given back. A file
        // shorter than the signature leaves `got` small, and only that many bytes are judged.
        std::rewind(file);
        format = SniffFormat(head, got);
    }
    return file;
}

}  // namespace

// Asks the descriptor, so the stream's read position does not move. Zero stands for a failed query
// and for an empty file alike.
uint64_t StreamByteCount(FILE* file) {
    struct stat info {};
    if (fstat(fileno(file), &info) != 0 || !S_ISREG(info.st_mode) || info.st_size < 0) {
        return 0;
    }
    return static_cast<uint64_t>(info.st_size);
}

bool DecodeImageFile(const std::string& path, ImageSurface& surface, std::string& reason) {
    ImageFormat format = ImageFormat::kUnknown;
    FILE* file = OpenImageFile(path, format, reason);
    if (file == nullptr) {
        return false;
    }
    bool decoded = false;
    switch (format) {
        case ImageFormat::kPng:
            decoded = DecodePngStream(file, surface, reason);
            break;
        case ImageFormat::kJpeg:
            decoded = DecodeJpegStream(file, surface, reason);
            break;
        case ImageFormat::kUnknown:
            reason = "not a PNG or JPEG image";
            break;
    }
    std::fclose(file);
    return decoded;
}

bool DecodeImageFileInBands(const std::string& path, ImageBandVisitor visit, void* context, std::string& reason) {
    ImageFormat format = ImageFormat::kUnknown;
    FILE* file = OpenImageFile(path, format, reason);
    if (file == nullptr) {
        return false;
    }
    bool decoded = false;
    switch (format) {
        case ImageFormat::kPng: {
            // Interlaced rows arrive out of order: a PNG is decoded whole and
            // visited as one band.
            ImageSurface surface;
            decoded = DecodePngStream(file, surface, reason);
            if (decoded) {
                // Runs only once the whole PNG has decoded, so a failed one shows the visitor
                // nothing. The pixels are freed right after, so the visitor must not keep pointers
                // to them.
                visit(surface, context);
            }
            FreeSurfacePixels(surface);
            break;
        }
        case ImageFormat::kJpeg:
            decoded = DecodeJpegStreamInBands(file, visit, context, reason);
            break;
        case ImageFormat::kUnknown:
            reason = "not a PNG or JPEG image";
            break;
    }
    std::fclose(file);
    return decoded;
}
