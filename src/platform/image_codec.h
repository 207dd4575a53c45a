// The image codec: decodes PNG and JPEG files into surfaces and encodes
// surfaces as PNG. The format of a file is told by its first bytes, never by
// its name.
#pragma once

#include <string>

#include "platform/shared/surface.h"

// Fills an empty surface (see shared/surface.h for the layout). On failure the
// surface is left empty and `reason` says why.
bool DecodeImageFile(const std::string& path, ImageSurface& surface, std::string& reason);

// Decodes the same files with the same checks and failures, but hands the
// pixels over a band of rows at a time instead of holding the whole image:
// `visit` receives each band, top band first, as a surface of a few rows in
// the layout DecodeImageFile would give. On failure `reason` says why, and
// the bands already visited count for nothing. `visit` must not throw: it
// runs inside the JPEG library's setjmp region, which a C++ exception would
// leave without the library's clean-up.
using ImageBandVisitor = void (*)(const ImageSurface& band, void* context);
bool DecodeImageFileInBands(const std::string& path, ImageBandVisitor visit, void* context, std::string& reason);

// Writes the surface to `path` as an 8-bit RGB PNG, or RGBA when hasAlpha is
// set, through a temporary file in the same folder renamed over the
// destination: the previous file stays whole until the new one is complete.
bool EncodePngFile(const ImageSurface& surface, const std::string& path, std::string& reason);
