// Telling PNG from JPEG by a file's first bytes, never by its name; shared by
// every platform's codec.
#pragma once

#include <cstddef>
#include <cstring>

enum class ImageFormat { kUnknown, kPng, kJpeg };

// The first bytes of every PNG file; what a PNG writer starts with.
constexpr unsigned char kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

inline ImageFormat SniffFormat(const unsigned char* head, size_t size) {
    static constexpr unsigned char kJpegSignature[3] = {0xFF, 0xD8, 0xFF};
    if (size >= sizeof kPngSignature && std::memcmp(head, kPngSignature, sizeof kPngSignature) == 0) {
        return ImageFormat::kPng;
    }
    if (size >= sizeof kJpegSignature && std::memcmp(head, kJpegSignature, sizeof kJpegSignature) == 0) {
        return ImageFormat::kJpeg;
    }
    return ImageFormat::kUnknown;
}
