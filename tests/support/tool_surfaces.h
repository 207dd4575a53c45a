// Surfaces through the tool's own codec, for tests, the benchmark and the
// fuzzer: load a file whole, copy a surface, save one, average one. Unlike
// the fixture writers, these agree with the tool by design; they set up and
// read back, and the checks compare against something else.
#pragma once

#include <string>

#include "color_rgba.h"
#include "platform/image_codec.h"
#include "platform/vocabulary/surface.h"

// Fills an empty surface from the image file at `path`. On failure the
// surface stays empty and `reason`, when given, says why.
bool LoadImageSurface(ImageSurface& surface, const std::string& path, std::string* reason = nullptr);

// A surface of its own with the same pixels; empty when `surface` is, or when
// the memory cannot be had.
ImageSurface CloneSurface(const ImageSurface& surface);

// Encodes a copy of the surface as the tool does (a PNG, whatever the
// path's extension) and writes it to `path`, replacing the file whole or not
// at all. The surface is left as it is.
bool SaveImageSurface(const ImageSurface& surface, const std::string& path, std::string* reason = nullptr);

// The average colour of a 24- or 32-bit surface with pixels, as the tool
// takes a desk's.
ColorRGBA AverageSurfaceColor(const ImageSurface& surface);
