// ImageSurface: one decoded image in memory, the record that the codecs fill
// and the colour code reads; PixelRows: a view of some of its rows.
//
// Layout: row y (0 at the top) starts at bits + y * pitch; pixel (x, y) starts
// at bits + y * pitch + x * bitsPerPixel / 8. Every loaded surface has one of
// two pixel formats, told by hasAlpha alone:
//   hasAlpha false: 24 bits a pixel, blue, green, red;
//   hasAlpha true:  32 bits a pixel, blue, green, red, then straight (not
//                   premultiplied) alpha; a source with any transparency.
// Rows lie top-down, so pitch is positive here.
//
// The surface owns its pixel memory: it can be moved but not copied, and the
// memory is freed when the surface that holds it is destroyed or assigned
// over, nowhere else. `bitmap()` is the owning handle the platform gave; here
// that is the pixel block itself, which `bits` points at. The handle is
// private: only the pixel allocator (surface_pixels.h) sets it, together with
// the rows it holds, so the two cannot part. An empty surface has every
// field zero or null.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <utility>

// Rows of pixels owned elsewhere (a surface, or a band of one being
// decoded), in the surface layout. Valid only while their owner lives.
struct PixelRows {
    uint8_t* bits = nullptr;
    int32_t width = 0;
    int32_t height = 0;
    int32_t pitch = 0;
    int32_t bitsPerPixel = 0;
    bool hasAlpha = false;
};

// The pixel fields are PixelRows'; the surface adds the handle that owns them.
struct ImageSurface : PixelRows {
    ImageSurface() = default;
    ImageSurface(const ImageSurface&) = delete;
    ImageSurface& operator=(const ImageSurface&) = delete;
    ImageSurface(ImageSurface&& other) noexcept { Swap(other); }
    // The pixels held before are freed as the moved-from surface dies.
    ImageSurface& operator=(ImageSurface&& other) noexcept {
        ImageSurface taken(std::move(other));
        Swap(taken);
        return *this;
    }
    ~ImageSurface() { std::free(pixelBlock); }

    const PixelRows& Rows() const { return *this; }
    // The handle that owns the pixels; null when the surface is empty.
    void* bitmap() const { return pixelBlock; }

private:
    // Frees what the surface held, then gives it `block` and the rows in it
    // (surface_pixels.cpp): the one way a surface gets pixel memory.
    friend void HoldSurfacePixels(ImageSurface& surface, void* block, const PixelRows& rows);

    void Swap(ImageSurface& other) noexcept {
        std::swap(static_cast<PixelRows&>(*this), static_cast<PixelRows&>(other));
        std::swap(pixelBlock, other.pixelBlock);
    }

    void* pixelBlock = nullptr;
};

inline bool SurfaceHasPixels(const PixelRows& rows) {
    return rows.bits != nullptr && rows.width > 0 && rows.height > 0;
}

// Bytes a pixel: the one place that turns the format into a size.
inline int32_t BitsPerPixelFor(bool hasAlpha) {
    return hasAlpha ? 32 : 24;
}
