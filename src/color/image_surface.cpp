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

namespace {

// `release`, when given, is the surface itself, left empty afterwards.
bool Encode(const ImageSurface& surface, ImageSurface* release, const std::string& path, EncodedImage& file,
            std::string* reason) {
    std::string why;
    bool encoded = false;
    if (!SurfaceHasPixels(surface)) {
        why = "the image holds no pixels";
    } else if (!SameIgnoringAsciiCase(FileExtension(path), ".png")) {
        why = "no image encoder for the extension \"" + FileExtension(path) + "\"";
    } else if (release != nullptr) {
        encoded = EncodePngReleasing(*release, file, why);
    } else {
        encoded = EncodePng(surface, file, why);
    }
    if (release != nullptr) {
        ReleaseImageSurface(*release);
    }
    if (!encoded && reason != nullptr) {
        *reason = why;
    }
    return encoded;
}

}  // namespace

bool EncodeImageSurface(const ImageSurface& surface, const std::string& path, EncodedImage& file,
                        std::string* reason) {
    return Encode(surface, nullptr, path, file, reason);
}

bool EncodeAndReleaseImageSurface(ImageSurface& surface, const std::string& path, EncodedImage& file,
                                  std::string* reason) {
    return Encode(surface, &surface, path, file, reason);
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
