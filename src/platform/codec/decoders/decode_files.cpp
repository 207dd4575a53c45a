// The codec's front: reads the whole file, walks its structure and hands it
// to the matching decoder.
#include <algorithm>

#include "platform/codec/decoders/codec_internal.h"
#include "platform/codec/walks/structure_walks.h"
#include "platform/image_codec.h"
#include "platform/opened_image.h"
#include "platform/vocabulary/surface_layout.h"
#include "platform/whole_file.h"

// The file read and its structure walked: what every decode starts from.
bool OpenImageFile(const std::string& path, OpenedImage& image, LoadFailure& failure) {
    if (!ReadWholeFile(path, image.file, failure) ||
        !CheckImageStructure(image.file.bytes.get(), image.file.size, image.structure, failure)) {
        image = OpenedImage{};
        return false;
    }
    return true;
}

bool DecodeOpenedImage(OpenedImage& image, ImageSurface& surface, LoadFailure& failure) {
    const FileBytes& file = image.file;
    const bool decoded =
        image.structure.format == ImageFormat::kPng
            ? DecodePngBytes(file.bytes.get(), file.size, image.structure, surface, failure)
            : DecodeJpegBytes(file.bytes.get(), file.size, image.structure, surface, failure);
    image.file = FileBytes{};
    return decoded;
}

bool DecodeImageFile(const std::string& path, ImageSurface& surface, LoadFailure& failure) {
    OpenedImage image;
    return OpenImageFile(path, image, failure) && DecodeOpenedImage(image, surface, failure);
}

uint64_t DecodedImageBytes(const OpenedImage& image) {
    SurfaceLayout layout;
    const bool hasAlpha = image.structure.format == ImageFormat::kPng && image.structure.hasTransparency;
    if (!ComputeSurfaceLayout(image.structure.width, image.structure.height, BitsPerPixelFor(hasAlpha), layout)) {
        return 0;  // not an image that passed its walk: it never gets pixels
    }
    return layout.byteCount;
}

uint64_t BandedDecodingBytes(const OpenedImage& image) {
    const uint64_t file = image.file.size;
    if (image.structure.format == ImageFormat::kPng) {
        return file + DecodedImageBytes(image);  // decoded whole (see below)
    }
    SurfaceLayout band;
    if (!ComputeSurfaceLayout(image.structure.width, std::min<uint32_t>(image.structure.height, kJpegBandRows), 24,
                              band)) {
        return file;
    }
    return file + band.byteCount + image.structure.wholeFrameBytes;
}

bool DecodeOpenedImageInBands(OpenedImage& image, ImageBandVisitor visit, void* context, LoadFailure& failure) {
    const FileBytes& file = image.file;
    bool decoded = false;
    if (image.structure.format == ImageFormat::kPng) {
        // Interlaced rows arrive out of order: a PNG is decoded whole and
        // visited as one band.
        ImageSurface surface;
        decoded = DecodePngBytes(file.bytes.get(), file.size, image.structure, surface, failure);
        if (decoded) {
            visit(surface.Rows(), context);
        }
    } else {
        decoded = DecodeJpegBytesInBands(file.bytes.get(), file.size, image.structure, visit, context, failure);
    }
    image.file = FileBytes{};
    return decoded;
}

bool DecodeImageFileInBands(const std::string& path, ImageBandVisitor visit, void* context, LoadFailure& failure) {
    OpenedImage image;
    return OpenImageFile(path, image, failure) && DecodeOpenedImageInBands(image, visit, context, failure);
}
