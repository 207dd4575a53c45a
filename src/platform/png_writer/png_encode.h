// The PNG encoder's settings and its in-memory form, shared by the codec and
// the benchmark that chose the settings.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "platform/image_codec.h"
#include "platform/shared/surface.h"

struct PngEncodeSettings {
    bool adaptiveFilter = true;  // per row, the filter with the smallest signed sum
    uint8_t fixedFilter = 0;     // otherwise this one for every row (0 none to 4 Paeth)
    int deflateLevel = 6;        // libdeflate's level, 1 to 12, or kDeflateLevelPerImage
};

// The deflate level chosen for each image from a sample of its filtered
// rows: kThoroughDeflateLevel where it pays, kQuickDeflateLevel where it
// would only cost time (see ChooseDeflateLevel).
constexpr int kDeflateLevelPerImage = 0;
constexpr int kQuickDeflateLevel = 1;
constexpr int kThoroughDeflateLevel = 6;

// What every saved PNG uses; bench/README.md has the measurements.
constexpr PngEncodeSettings kPngEncodeSettings{true, 0, kDeflateLevelPerImage};

// The level for an image's filtered rows (filter bytes included); false when
// the memory for the trial compressions cannot be had (a level taken without
// them would make the bytes depend on the memory at hand).
bool ChooseDeflateLevel(const uint8_t* filtered, size_t size, int& level);

// Encodes a 24- or 32-bit surface (with pixels) as a whole PNG file in memory.
bool BuildPngFile(const ImageSurface& surface, const PngEncodeSettings& settings, EncodedImage& file,
                  LoadFailure& failure);
