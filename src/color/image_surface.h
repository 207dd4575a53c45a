// Loading, releasing and saving images. The record itself and its layout
// are in platform/shared/surface.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/shared/surface.h"

// Fills an empty surface from the image file at `path` (a PNG or JPEG, told
// apart by content). On failure the surface stays empty and `reason`, when
// given, says why.
bool LoadImageSurface(ImageSurface& surface, const std::string& path, std::string* reason = nullptr);

// Frees the bitmap and empties every field; an empty surface is left as is.
void ReleaseImageSurface(ImageSurface& surface);

// Encodes the surface into `path` with the encoder its extension selects
// (".png", any letter case). The destination is replaced whole or not at all.
bool SaveImageSurface(const ImageSurface& surface, const std::string& path, std::string* reason = nullptr);
