#include "color/image_surface.h"

#include <utility>

#include "platform/shared/file_names.h"

bool EncodeImageSurface(ImageSurface&& surface, const std::string& path, EncodedImage& file, std::string& reason) {
    ImageSurface taken = std::move(surface);  // freed on every way out
    if (!SurfaceHasPixels(taken)) {
        reason = "the image holds no pixels";
        return false;
    }
    if (!SameIgnoringAsciiCase(FileExtension(path), ".png")) {
        reason = "no image encoder for the extension \"" + FileExtension(path) + "\"";
        return false;
    }
    return EncodePng(std::move(taken), file, reason);
}
