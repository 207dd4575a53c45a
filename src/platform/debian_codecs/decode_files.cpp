// The codec's front: reads the whole file, walks its structure, hands it to
// the matching decoder, and owns the pixel memory of surfaces.
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <thread>

#include "platform/debian_codecs/codec_internal.h"
#include "platform/image_codec.h"
#include "platform/shared/image_structure.h"
#include "platform/shared/surface_layout.h"

namespace {

struct FileBytes {
    std::unique_ptr<uint8_t[]> bytes;
    size_t size = 0;
};

// Loops because one read may deliver less than asked: for 10 bytes arriving as 6 and 4, `size`
// goes 10, 4, 0. A size of zero succeeds without reading.
bool ReadAll(int fd, uint8_t* to, size_t size) {
    while (size > 0) {
        const ssize_t got = read(fd, to, size);
        // A signal that arrived before any byte was read; nothing has moved, so the same request
        // is repeated.
        if (got < 0 && errno == EINTR) {
            continue;
        }
        // Zero is the end of the file before `size` bytes came, as when the file shrank after its
        // size was taken; it fails like a read error.
        if (got <= 0) {
            return false;
        }
        to += got;
        size -= static_cast<size_t>(got);
    }
    return true;
}

// On false, `failure` is set by whichever check stopped the read; `file` may already hold a size
// or a partly filled buffer, so its content counts only on true.
bool ReadImageFile(const std::string& path, FileBytes& file, LoadFailure& failure) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        failure = LoadFailure::kCannotRead;
        return false;
    }
    bool read = false;
    struct stat info {};
    if (fstat(fd, &info) != 0) {
        failure = LoadFailure::kCannotRead;
    } else if (!S_ISREG(info.st_mode)) {
        failure = LoadFailure::kNotRegularFile;
    } else if (static_cast<uint64_t>(info.st_size) > kMaxImageFileBytes) {
        failure = LoadFailure::kTooLarge;
    } else {
        // The limit was checked first, so a huge file is refused before memory is taken for it.
        file.size = static_cast<size_t>(info.st_size);
        // The nothrow form turns exhausted memory into a null to test instead of an exception,
        // which would skip the close below. An empty file still gets one byte.
        file.bytes.reset(new (std::nothrow) uint8_t[file.size > 0 ? file.size : 1]);
        if (file.bytes == nullptr) {
            failure = LoadFailure::kOutOfMemory;
        } else if (!ReadAll(fd, file.bytes.get(), file.size)) {
            failure = LoadFailure::kCannotRead;
        } else {
            read = true;
        }
    }
    // Every branch after a successful open comes through here, so the descriptor is closed once
    // whatever the outcome.
    close(fd);
    return read;
}

// The file read and its structure walked: what every decode starts from.
bool OpenImage(const std::string& path, FileBytes& file, ImageStructure& structure, LoadFailure& failure) {
    return ReadImageFile(path, file, failure) &&
           CheckImageStructure(file.bytes.get(), file.size, structure, failure);
}

}  // namespace

bool DecodeImageFile(const std::string& path, ImageSurface& surface, std::string& reason) {
    FileBytes file;
    ImageStructure structure;
    LoadFailure failure = LoadFailure::kCannotRead;
    // The order matters: `structure.format` is read only once OpenImage has succeeded, and the
    // first step to fail leaves its cause in `failure`.
    const bool decoded =
        OpenImage(path, file, structure, failure) &&
        (structure.format == ImageFormat::kPng
             ? DecodePngBytes(file.bytes.get(), file.size, structure, surface, failure)
             : DecodeJpegBytes(file.bytes.get(), file.size, structure, surface, failure));
    if (!decoded) {
        reason = LoadFailureText(failure);
    }
    return decoded;
}

bool DecodeImageFileInBands(const std::string& path, ImageBandVisitor visit, void* context, std::string& reason) {
    FileBytes file;
    ImageStructure structure;
    LoadFailure failure = LoadFailure::kCannotRead;
    bool decoded = OpenImage(path, file, structure, failure);
    if (decoded && structure.format == ImageFormat::kPng) {
        // Interlaced rows arrive out of order: a PNG is decoded whole and
        // visited as one band.
        ImageSurface surface;
        decoded = DecodePngBytes(file.bytes.get(), file.size, structure, surface, failure);
        if (decoded) {
            // Reached only after the whole PNG decoded, whereas a JPEG can fail after some bands
            // were visited.
            visit(surface, context);
        }
        // Runs after a failed decode too. The visited pixels end here, so `visit` must copy
        // whatever it keeps.
        FreeSurfacePixels(surface);
    } else if (decoded) {
        decoded = DecodeJpegBytesInBands(file.bytes.get(), file.size, structure, visit, context, failure);
    }
    if (!decoded) {
        reason = LoadFailureText(failure);
    }
    return decoded;
}

// libpng, libjpeg-turbo and libdeflate keep their state in the objects each
// call makes.
unsigned CodecThreads() {
    // hardware_concurrency may return 0 when the count is unknown; the result is then 1.
    return std::max(1u, std::thread::hardware_concurrency());
}
