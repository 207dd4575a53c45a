#include "color/image_surface.h"

#include "platform/file_system.h"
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

bool EncodeImageSurface(const ImageSurface& surface, const std::string& path, EncodedImage& file,
                        std::string* reason) {
    std::string why;
    bool encoded = false;
    if (!SurfaceHasPixels(surface)) {
        why = "the image holds no pixels";
    } else if (!SameIgnoringAsciiCase(FileExtension(path), ".png")) {
        why = "no image encoder for the extension \"" + FileExtension(path) + "\"";
    } else {
        encoded = EncodePng(surface, file, why);
    }
    if (!encoded && reason != nullptr) {
        *reason = why;
    }
    return encoded;
}

bool SaveImageSurface(const ImageSurface& surface, const std::string& path, std::string* reason) {
    EncodedImage file;
    std::string why;
    const bool saved =
        EncodeImageSurface(surface, path, file, &why) && ReplaceFileWithBytes(path, file.bytes.get(), file.size, why);
    if (!saved && reason != nullptr) {
        *reason = why;
    }
    return saved;
}
