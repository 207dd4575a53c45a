// Encoding a baked surface for its file. The record itself, its layout and
// its ownership are in platform/vocabulary/surface.h.
#pragma once

#include <string>

#include "platform/image_codec.h"
#include "platform/vocabulary/surface.h"

// Encodes the surface in memory with the encoder the extension of `path`
// selects (".png", any letter case). The surface is taken: its pixels are
// freed as soon as the encoder no longer needs them (before compression),
// whatever the outcome. On failure `failure` says why.
bool EncodeImageSurface(ImageSurface&& surface, const std::string& path, EncodedImage& file, LoadFailure& failure);
