// Pixel memory of surfaces: one block from the C heap per image, the same on
// every system. The surface frees it (surface.h).
#pragma once

#include <cstdint>

#include "platform/vocabulary/load_failure.h"
#include "platform/vocabulary/surface.h"

// Allocates the pixel memory for an empty surface of the given size, 24-bit
// BGR or (with alpha) 32-bit BGRA. False when the size is beyond the limits
// (`failure` kTooLarge) or the memory cannot be had (kOutOfMemory): an image
// the tool refuses and a machine short of memory are different news.
bool AllocateSurfacePixels(ImageSurface& surface, uint32_t width, uint32_t height, bool hasAlpha,
                           LoadFailure& failure);
// Gives an empty surface a block from std::malloc that already holds its
// rows, packed as AllocateSurfacePixels lays them out. False, with the block
// left to the caller, when the size is beyond the limits.
bool AdoptSurfacePixels(ImageSurface& surface, void* pixels, uint32_t width, uint32_t height, bool hasAlpha);
