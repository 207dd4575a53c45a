// Encoding a baked surface for its file. The record itself, its layout and
// its ownership are in platform/vocabulary/surface.h.
#pragma once

#include "platform/image_codec.h"
#include "platform/vocabulary/surface.h"

// Encodes the surface in memory as the PNG file the tool writes for every
// material (each is named *.png). The surface is taken: its pixels are
// freed as soon as the encoder no longer needs them (before compression),
// whatever the outcome. On failure `failure` says why; a surface without
// pixels has no file (kNoPixels).
bool EncodeImageSurface(ImageSurface&& surface, EncodedImage& file, LoadFailure& failure);
