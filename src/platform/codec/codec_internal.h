// Shared between the format adapters of the image codec.
#pragma once

#include <cstdio>
#include <string>

#include "color/image_surface.h"

// Each decoder reads from an open file positioned at its start, fills the
// empty surface, and on failure leaves it empty and sets `reason`.
bool DecodePngStream(FILE* file, ImageSurface& surface, std::string& reason);
bool DecodeJpegStream(FILE* file, ImageSurface& surface, std::string& reason);

// Encodes the surface as PNG onto an open file descriptor.
bool EncodePngStream(int fd, const ImageSurface& surface, std::string& reason);
