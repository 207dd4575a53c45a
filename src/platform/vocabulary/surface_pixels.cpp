/*
 * Gives a surface its pixel memory, either freshly allocated or handed over by the caller. Both
 * ways compute the layout first, then describe the block as rows and pass it to HoldSurfacePixels.
 * A size or memory failure returns before the surface is touched, so it keeps what it had.
 */
#include "platform/vocabulary/surface_pixels.h"

#include <cstdlib>

#include "platform/vocabulary/heap_block.h"
#include "platform/vocabulary/surface_layout.h"

// `rows` must not be the surface's own Rows(), nor `block` the one it already holds: the first
// step clears the one and frees the other.
void HoldSurfacePixels(ImageSurface& surface, void* block, const PixelRows& rows) {
    surface = ImageSurface{};  // pixels it held before are freed, never leaked
    static_cast<PixelRows&>(surface) = rows;
    surface.pixelBlock = block;
}

namespace {

void SetSurfaceMemory(ImageSurface& surface, void* pixels, uint32_t width, uint32_t height,
                      const SurfaceLayout& layout, int32_t bitsPerPixel, bool hasAlpha) {
    PixelRows rows;
    rows.bits = static_cast<uint8_t*>(pixels);
    // The casts keep the value, since ComputeSurfaceLayout has already held both sides to 2^20.
    rows.width = static_cast<int32_t>(width);
    rows.height = static_cast<int32_t>(height);
    rows.pitch = layout.pitch;
    rows.bitsPerPixel = bitsPerPixel;
    rows.hasAlpha = hasAlpha;
    HoldSurfacePixels(surface, pixels, rows);
}

}  // namespace

bool AllocateSurfacePixels(ImageSurface& surface, uint32_t width, uint32_t height, bool hasAlpha,
                           LoadFailure& failure) {
    const int32_t bitsPerPixel = BitsPerPixelFor(hasAlpha);
    SurfaceLayout layout;
    if (!ComputeSurfaceLayout(width, height, bitsPerPixel, layout)) {
        failure = LoadFailure::kTooLarge;
        return false;
    }
    void* pixels = AllocateHeapBlock(layout.byteCount);
    if (pixels == nullptr) {
        failure = LoadFailure::kOutOfMemory;
        return false;
    }
    SetSurfaceMemory(surface, pixels, width, height, layout, bitsPerPixel, hasAlpha);
    return true;
}

bool AdoptSurfacePixels(ImageSurface& surface, void* pixels, uint32_t width, uint32_t height, bool hasAlpha) {
    const int32_t bitsPerPixel = BitsPerPixelFor(hasAlpha);
    SurfaceLayout layout;
    if (!ComputeSurfaceLayout(width, height, bitsPerPixel, layout)) {
        // The surface does not own the block yet, so the caller still has to free it.
        return false;
    }
    SetSurfaceMemory(surface, pixels, width, height, layout, bitsPerPixel, hasAlpha);
    return true;
}
