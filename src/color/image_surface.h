// Loading, releasing and saving images. The record itself and its layout
// are in platform/shared/surface.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/image_codec.h"
#include "platform/shared/surface.h"

// Fills an empty surface from the image file at `path` (a PNG or JPEG, told
// apart by content). On failure the surface stays empty and `reason`, when
// given, says why.
bool LoadImageSurface(ImageSurface& surface, const std::string& path, std::string* reason = nullptr);

// Frees the bitmap and empties every field; an empty surface is left as is.
void ReleaseImageSurface(ImageSurface& surface);

// Encodes the surface in memory with the encoder the extension of `path`
// selects (".png", any letter case).
bool EncodeImageSurface(const ImageSurface& surface, const std::string& path, EncodedImage& file,
                        std::string* reason = nullptr);
// As EncodeImageSurface, for a surface the caller is done with: it is
// released as soon as the encoder no longer needs it (before compression),
// and left empty whatever the outcome.
bool EncodeAndReleaseImageSurface(ImageSurface& surface, const std::string& path, EncodedImage& file,
                                  std::string* reason = nullptr);

// Encodes the surface as above and writes it to `path`. The destination is
// replaced whole or not at all.
bool SaveImageSurface(const ImageSurface& surface, const std::string& path, std::string* reason = nullptr);
