// The image codec: decodes PNG and JPEG files into surfaces and encodes
// surfaces as PNG. The format of a file is told by its first bytes, never by
// its name.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "platform/vocabulary/heap_block.h"
#include "platform/vocabulary/load_failure.h"
#include "platform/vocabulary/surface.h"

// Fills an empty surface (see vocabulary/surface.h for the layout). On failure the
// surface is left empty and `failure` says why; the run words it
// (LoadFailureText) where it reports it.
bool DecodeImageFile(const std::string& path, ImageSurface& surface, LoadFailure& failure);

// Decodes the same files with the same checks and failures, but hands the
// pixels over a band of rows at a time instead of holding the whole image:
// `visit` receives each band, top band first, as a few rows in
// the layout DecodeImageFile would give. On failure `failure` says why, and
// the bands already visited count for nothing. `visit` must not throw: it
// runs inside the JPEG library's setjmp region, which a C++ exception would
// leave without the library's clean-up.
using ImageBandVisitor = void (*)(const PixelRows& band, void* context);
bool DecodeImageFileInBands(const std::string& path, ImageBandVisitor visit, void* context, LoadFailure& failure);

// An encoded image file, held in memory until it is written.
struct EncodedImage {
    HeapBytes bytes;
    size_t size = 0;
};

// Encodes the surface (with pixels) as a PNG of 8-bit palette indices when
// it has at most 256 colours (a tRNS chunk keeps their alphas when hasAlpha
// is set), otherwise as 8-bit RGB, or RGBA when hasAlpha is set. The
// surface is taken, and its pixels are freed as soon as the rows are
// filtered, so that a large image is not held three times over (pixels,
// filtered rows, file) while it is compressed. Every decode and
// encode keeps its state in the objects it makes (libpng, libjpeg-turbo and
// libdeflate share none), so any number of threads may call them at once.
bool EncodePng(ImageSurface&& surface, EncodedImage& file, LoadFailure& failure);
