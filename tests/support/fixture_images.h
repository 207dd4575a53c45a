// Writing and reading the image files that tests, benchmarks and the demo
// folder need, straight through libpng and libjpeg.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Pixels as r, g, b (channels 3) or r, g, b, a (channels 4), rows top-down.
struct Picture {
    int width = 0;
    int height = 0;
    int channels = 3;
    std::vector<uint8_t> pixels;

    uint8_t* At(int x, int y) { return &pixels[(static_cast<size_t>(y) * width + x) * channels]; }
    const uint8_t* At(int x, int y) const { return &pixels[(static_cast<size_t>(y) * width + x) * channels]; }
};

Picture SolidPicture(int width, int height, int channels, uint8_t r, uint8_t g, uint8_t b, uint8_t a = 255);

// 8-bit RGB or RGBA PNG; throws std::runtime_error on failure.
void WritePng(const std::string& path, const Picture& picture);

enum class JpegKind { kBaseline, kProgressive, kArithmetic, kGrey };
// Colour (or grey, from the red channel) JPEG at the given quality.
void WriteJpeg(const std::string& path, const Picture& picture, int quality = 90, JpegKind kind = JpegKind::kBaseline);
// How a four-ink JPEG is stored: plain CMYK, or inverted inks with an Adobe
// marker as Photoshop writes them, as CMYK or as YCCK.
enum class InkJpeg { kPlain, kAdobeCmyk, kAdobeYcck };
// A JPEG from four bytes per pixel (cyan, magenta, yellow, black; 255 = full ink).
void WriteCmykJpeg(const std::string& path, int width, int height, const std::vector<uint8_t>& inks, InkJpeg kind);

// Reads any PNG as 8-bit RGB, or RGBA when it has transparency; throws on
// failure.
Picture ReadPng(const std::string& path);

// Reads a JPEG to RGB with libjpeg's defaults.
Picture ReadJpeg(const std::string& path);

std::string ReadFileBytes(const std::string& path);
void WriteFileBytes(const std::string& path, const std::string& bytes);
