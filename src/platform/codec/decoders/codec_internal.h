// Shared between the format adapters of the image codec.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/image_codec.h"
#include "platform/vocabulary/image_structure.h"
#include "platform/vocabulary/load_failure.h"
#include "platform/vocabulary/surface.h"
#include "platform/vocabulary/surface_pixels.h"

// Each decoder reads a whole file held in memory whose structure has been
// checked (`structure`), fills the empty surface, and on failure leaves it
// empty and sets `failure`.
bool DecodePngBytes(const uint8_t* bytes, size_t size, const ImageStructure& structure, ImageSurface& surface,
                    LoadFailure& failure);
// The kinds of PNG games ship, without libpng (png_plain_decode.cpp), told
// by what the walk noted in `structure` (the header's fields, the chunks);
// false, with the surface left empty, leaves the file to libpng.
bool DecodePlainPngBytes(const uint8_t* bytes, const ImageStructure& structure, ImageSurface& surface);
// The libpng road alone: every PNG the walk passed, and the reason when it
// fails. DecodePngBytes takes it for the files DecodePlainPngBytes leaves;
// the tests compare the two roads with it.
bool DecodePngBytesWithLibpng(const uint8_t* bytes, size_t size, const ImageStructure& structure,
                              ImageSurface& surface, LoadFailure& failure);
bool DecodeJpegBytes(const uint8_t* bytes, size_t size, const ImageStructure& structure, ImageSurface& surface,
                     LoadFailure& failure);
// The rows of one band of a banded JPEG decode: few enough to stay in the
// cache between decoding and visiting.
constexpr uint32_t kJpegBandRows = 16;
// The JPEG decode, with each band of rows handed to `visit` as it is done.
bool DecodeJpegBytesInBands(const uint8_t* bytes, size_t size, const ImageStructure& structure,
                            ImageBandVisitor visit, void* context, LoadFailure& failure);
