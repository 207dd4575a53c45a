// Size arithmetic for surfaces. Every width x height x bytes-per-pixel product
// goes through here, so an image whose size the tool cannot hold fails its
// load instead of wrapping around into a short buffer.
#pragma once

#include <cstddef>
#include <cstdint>

// The largest image the tool agrees to hold: 2^28 pixels (268 megapixels,
// 1 GiB at 32 bits), and no side longer than 2^20. Checked before any
// pixel memory is allocated.
constexpr uint64_t kMaxSurfacePixels = uint64_t{1} << 28;
constexpr uint32_t kMaxSurfaceSide = uint32_t{1} << 20;

// The largest image file either platform reads whole: 2 GiB less a byte,
// far beyond any real image, and a size a signed 32-bit count still holds.
constexpr uint64_t kMaxImageFileBytes = 0x7FFFFFFF;

struct SurfaceLayout {
    int32_t pitch = 0;
    size_t byteCount = 0;
};

// Computes a tightly packed top-down layout. Returns false when the size is
// zero, outside the limits above, or does not fit the types involved.
bool ComputeSurfaceLayout(uint32_t width, uint32_t height, int32_t bitsPerPixel, SurfaceLayout& layout);
