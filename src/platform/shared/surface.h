// ImageSurface: one decoded image in memory, the record that the codecs fill
// and the colour code reads.
//
// Layout: row y (0 at the top) starts at bits + y * pitch; pixel (x, y) starts
// at bits + y * pitch + x * bitsPerPixel / 8. Every loaded surface has one of
// two pixel formats, told by hasAlpha alone:
//   hasAlpha false: 24 bits a pixel, blue, green, red;
//   hasAlpha true:  32 bits a pixel, blue, green, red, then straight (not
//                   premultiplied) alpha; a source with any transparency.
// Rows lie top-down, so pitch is positive here.
//
// The surface owns its pixel memory and frees it on release. `bitmap` is the
// owning handle the platform gave; here that is the pixel block itself, so it
// equals `bits`. An empty surface has every field zero or null.
#pragma once

#include <cstddef>
#include <cstdint>

struct ImageSurface {
    void* bitmap = nullptr;
    uint8_t* bits = nullptr;
    int32_t width = 0;
    int32_t height = 0;
    int32_t pitch = 0;
    int32_t bitsPerPixel = 0;
    bool hasAlpha = false;
};

inline bool SurfaceHasPixels(const ImageSurface& surface) {
    return surface.bits != nullptr && surface.width > 0 && surface.height > 0;
}

// Bytes a pixel: the one place that turns the format into a size.
inline int32_t BitsPerPixelFor(bool hasAlpha) {
    return hasAlpha ? 32 : 24;
}
