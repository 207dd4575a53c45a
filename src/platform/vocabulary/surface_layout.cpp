/*
 * Turns a width, height and pixel depth into the row size and total bytes of a packed surface,
 * refusing sizes beyond the limits.
 */
#include "platform/vocabulary/surface_layout.h"

#include <limits>

bool ComputeSurfaceLayout(uint32_t width, uint32_t height, int32_t bitsPerPixel, SurfaceLayout& layout) {
    if (width == 0 || height == 0 || width > kMaxSurfaceSide || height > kMaxSurfaceSide) {
        return false;
    }
    if (bitsPerPixel != 24 && bitsPerPixel != 32) {
        return false;
    }
    uint64_t pixels = uint64_t{width} * height;  // both <= 2^20: cannot overflow
    if (pixels > kMaxSurfacePixels) {
        return false;
    }
    // Rows carry no padding: 3 pixels at 24 bits give a pitch of 9, and 2 such rows take 18 bytes.
    uint64_t pitch = uint64_t{width} * static_cast<uint32_t>(bitsPerPixel / 8);
    uint64_t bytes = pitch * height;
    if (pitch > static_cast<uint64_t>(std::numeric_limits<int32_t>::max()) ||
        bytes > static_cast<uint64_t>(std::numeric_limits<size_t>::max())) {
        return false;
    }
    layout.pitch = static_cast<int32_t>(pitch);
    layout.byteCount = static_cast<size_t>(bytes);
    return true;
}
