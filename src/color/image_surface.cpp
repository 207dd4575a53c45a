#include "color/image_surface.h"

#include <cctype>

#include "platform/image_codec.h"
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

// The extension of the path's file name, from its last dot, dot included.
std::string FileExtension(const std::string& path) {
    size_t nameStart = path.find_last_of('/');
    nameStart = nameStart == std::string::npos ? 0 : nameStart + 1;
    size_t dot = path.find_last_of('.');
    if (dot == std::string::npos || dot < nameStart) {
        return {};
    }
    return path.substr(dot);
}

bool EqualsIgnoringAsciiCase(const std::string& a, const char* b) {
    size_t i = 0;
    for (; i < a.size() && b[i] != '\0'; ++i) {
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) {
            return false;
        }
    }
    return i == a.size() && b[i] == '\0';
}

}  // namespace

bool SaveImageSurface(const ImageSurface& surface, const std::string& path, std::string* reason) {
    std::string why;
    bool saved = false;
    if (!SurfaceHasPixels(surface)) {
        why = "the image holds no pixels";
    } else if (!EqualsIgnoringAsciiCase(FileExtension(path), ".png")) {
        why = "no image encoder for the extension \"" + FileExtension(path) + "\"";
    } else {
        saved = EncodePngFile(surface, path, why);
    }
    if (!saved && reason != nullptr) {
        *reason = why;
    }
    return saved;
}
