// DecodeImageFile (image_codec.h) in two halves, apart so that what an
// image's pixels will take is known before any memory is taken for them: the
// file read whole and its structure walked, then the decode.
#pragma once

#include <cstdint>
#include <string>

#include "platform/image_codec.h"
#include "platform/vocabulary/image_structure.h"
#include "platform/vocabulary/load_failure.h"
#include "platform/vocabulary/surface.h"
#include "platform/whole_file.h"

struct OpenedImage {
    FileBytes file;
    ImageStructure structure;
};

bool OpenImageFile(const std::string& path, OpenedImage& image, LoadFailure& failure);
// Frees the file's bytes once decoded, whatever the outcome.
bool DecodeOpenedImage(OpenedImage& image, ImageSurface& surface, LoadFailure& failure);
// The bytes of the surface DecodeOpenedImage will fill.
uint64_t DecodedImageBytes(const OpenedImage& image);
// DecodeImageFileInBands (image_codec.h) from the opened file; frees the
// file's bytes once decoded, whatever the outcome.
bool DecodeOpenedImageInBands(OpenedImage& image, ImageBandVisitor visit, void* context, LoadFailure& failure);
// What DecodeImageFileInBands holds at its peak for the file: the file
// itself, then a PNG's whole surface, or a JPEG's band of rows and the
// coefficients of a frame it holds whole.
uint64_t BandedDecodingBytes(const OpenedImage& image);
