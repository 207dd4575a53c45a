// The format walks behind CheckImageStructure.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/shared/byte_order.h"
#include "platform/shared/image_structure.h"


bool CheckPngStructure(const uint8_t* bytes, size_t size, ImageStructure& structure, LoadFailure& failure);
// Starts at offset 2 without checking the start-of-image marker; true with `structure.mayEndEarly`
// set still needs a decode to settle.
bool CheckJpegStructure(const uint8_t* bytes, size_t size, ImageStructure& structure, LoadFailure& failure);
