// ImageSurface: one decoded image in memory.
//
// Layout: row y (0 at the top) starts at bits + y * pitch; pixel (x, y) starts
// at bits + y * pitch + x * bitsPerPixel / 8. Pixel bytes run blue, green, red,
// then straight (not premultiplied) alpha at 32 bits. Every loaded surface is
// either 24-bit BGR or, when the source has any transparency, 32-bit BGRA with
// hasAlpha set; rows lie top-down, so pitch is positive here.
//
// The surface owns `bitmap` (the platform's pixel memory) and frees it on
// release; an empty surface has every field zero or null.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

struct ImageSurface {
    void* bitmap = nullptr;
    uint8_t* bits = nullptr;
    int32_t width = 0;
    int32_t height = 0;
    int32_t pitch = 0;
    int32_t bitsPerPixel = 0;
    bool hasAlpha = false;
};

// Fills an empty surface from the image file at `path` (a PNG or JPEG, told
// apart by content). On failure the surface stays empty and `reason`, when
// given, says why.
bool LoadImageSurface(ImageSurface& surface, const std::string& path, std::string* reason = nullptr);

// Frees the bitmap and empties every field; an empty surface is left as is.
void ReleaseImageSurface(ImageSurface& surface);

// Encodes the surface into `path` with the encoder its extension selects
// (".png", any letter case). The destination is replaced whole or not at all.
bool SaveImageSurface(const ImageSurface& surface, const std::string& path, std::string* reason = nullptr);

inline bool SurfaceHasPixels(const ImageSurface& surface) {
    return surface.bits != nullptr && surface.width > 0 && surface.height > 0;
}
