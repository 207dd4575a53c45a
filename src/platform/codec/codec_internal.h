// Shared between the format adapters of the image codec.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "color/image_surface.h"
#include "platform/image_codec.h"

// Each decoder reads from an open file positioned at its start, fills the
// empty surface, and on failure leaves it empty and sets `reason`.
bool DecodePngStream(FILE* file, ImageSurface& surface, std::string& reason);
bool DecodeJpegStream(FILE* file, ImageSurface& surface, std::string& reason);
// The JPEG decode, with each band of rows handed to `visit` as it is done.
bool DecodeJpegStreamInBands(FILE* file, ImageBandVisitor visit, void* context, std::string& reason);

// The size in bytes of the open file, 0 when it has none to tell. Decoders
// weigh it against the declared image size: a few bytes cannot honestly hold
// a huge image.
uint64_t StreamByteCount(FILE* file);

