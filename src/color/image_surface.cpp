#include "color/image_surface.h"

#include <utility>

#include "platform/vocabulary/file_names.h"

bool EncodeImageSurface(ImageSurface&& surface, const std::string& path, EncodedImage& file, LoadFailure& failure) {
    ImageSurface taken = std::move(surface);  // freed on every way out
    if (!SurfaceHasPixels(taken)) {
        failure = LoadFailure::kNoPixels;
        return false;
    }
    if (!SameIgnoringAsciiCase(FileExtension(path), ".png")) {
        failure = LoadFailure::kNoEncoder;
        return false;
    }
    return EncodePng(std::move(taken), file, failure);
}
