// Whether a PNG file holds a surface's pixels, read back through libpng.
#pragma once

#include <string>

struct ImageSurface;

// Empty when libpng reads the PNG at `path` as exactly the surface's pixels,
// with alpha where and only where the surface has it; else what differs
// first (size, channels, or the first pixel that is not the same).
std::string PngMismatch(const std::string& path, const ImageSurface& surface);

// Empty when the two surfaces are the same size and kind with the same
// bytes in every row (their pitches may differ); else the first
// difference.
std::string SurfaceDifference(const ImageSurface& got, const ImageSurface& expected);
