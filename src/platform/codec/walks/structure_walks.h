// The walk of an image file's structure, before any decoder sees it
// (what it finds: vocabulary/image_structure.h).
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/codec/byte_order.h"
#include "platform/vocabulary/image_structure.h"

// Walks the bytes of a whole file. True when its structure holds a loadable
// image; otherwise false with `failure` saying why.
bool CheckImageStructure(const uint8_t* bytes, size_t size, ImageStructure& structure, LoadFailure& failure);

// CRC-32 as PNG chunks carry it.
uint32_t PngCrc32(const uint8_t* bytes, size_t size, uint32_t crc = 0);

// The format walks behind CheckImageStructure.

bool CheckPngStructure(const uint8_t* bytes, size_t size, ImageStructure& structure, LoadFailure& failure);
bool CheckJpegStructure(const uint8_t* bytes, size_t size, ImageStructure& structure, LoadFailure& failure);
