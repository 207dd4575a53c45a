// Pixel memory of surfaces: one block from the C heap per image, the same on
// every system (GDI+ bitmaps exist only while a file is decoded or encoded).
#include <cstdlib>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "color/surface_layout.h"
#include "platform/image_codec.h"

namespace {

// A run allocates and frees one image's buffers after another. Above glibc's
// default threshold each would be a fresh mapping whose every page faults in
// again; kept in the heap, the memory of one image serves the next.
bool KeepImageBuffersInTheHeap() {
#if defined(__GLIBC__)
    mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);  // the largest glibc accepts
    mallopt(M_TRIM_THRESHOLD, 64 * 1024 * 1024);
#endif
    return true;
}

}  // namespace

bool AllocateSurfacePixels(ImageSurface& surface, uint32_t width, uint32_t height, int32_t bitsPerPixel,
                           bool hasAlpha) {
    static const bool buffersKept = KeepImageBuffersInTheHeap();
    (void)buffersKept;
    SurfaceLayout layout;
    if (!ComputeSurfaceLayout(width, height, bitsPerPixel, layout)) {
        return false;
    }
    void* pixels = std::malloc(layout.byteCount);
    if (pixels == nullptr) {
        return false;
    }
    surface.bitmap = pixels;
    surface.bits = static_cast<uint8_t*>(pixels);
    surface.width = static_cast<int32_t>(width);
    surface.height = static_cast<int32_t>(height);
    surface.pitch = layout.pitch;
    surface.bitsPerPixel = bitsPerPixel;
    surface.hasAlpha = hasAlpha;
    return true;
}

void FreeSurfacePixels(ImageSurface& surface) {
    std::free(surface.bitmap);
    surface = ImageSurface{};
}
