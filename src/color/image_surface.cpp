#include "color/image_surface.h"

#include "platform/image_codec.h"
#include "platform/shared/file_names.h"
#include "platform/shared/surface_pixels.h"

bool LoadImageSurface(ImageSurface& surface, const std::string& path, std::string* reason) {
    std::string why;
    bool loaded = DecodeImageFile(path, surface, why);
    if (!loaded && reason != nullptr) {
        *reason = why;
    }
    return loaded;
}

void ReleaseImageSurface(ImageSurface& surface) {
    FreeSurfacePixels(surface);
    surface = ImageSurface{};
}

bool SaveImageSurface(const ImageSurface& surface, const std::string& path, std::string* reason) {
    std::string why;
    bool saved = false;
    if (!SurfaceHasPixels(surface)) {
        why = "the image holds no pixels";
    } else if (!SameIgnoringAsciiCase(FileExtension(path), ".png")) {
        why = "no image encoder for the extension \"" + FileExtension(path) + "\"";
    } else {
        saved = EncodePngFile(surface, path, why);
    }
    if (!saved && reason != nullptr) {
        *reason = why;
    }
    return saved;
}
