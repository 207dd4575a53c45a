// The format walks behind CheckImageStructure, and the byte readers they share.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/shared/image_structure.h"

constexpr size_t kPngSignatureBytes = 8;

inline uint32_t ReadBigEndian32(const uint8_t* bytes) {
    return (uint32_t{bytes[0]} << 24) | (uint32_t{bytes[1]} << 16) | (uint32_t{bytes[2]} << 8) | bytes[3];
}
inline uint32_t ReadBigEndian16(const uint8_t* bytes) {
    return (uint32_t{bytes[0]} << 8) | bytes[1];
}

bool CheckPngStructure(const uint8_t* bytes, size_t size, ImageStructure& structure, LoadFailure& failure);
bool CheckJpegStructure(const uint8_t* bytes, size_t size, ImageStructure& structure, LoadFailure& failure);
