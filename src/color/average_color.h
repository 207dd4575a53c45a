// The average colour of an image, as the bake compares and tints by it.
//
// Each channel sum starts at 255, not 0, so a channel comes out as
// floor(mean + 255 / pixelCount); for images of 256 pixels or more that is
// floor(mean). Sums are 64-bit and a quotient above 255 (only possible below
// 256 pixels) saturates at 255.
#pragma once

#include <cstdint>
#include <string>

#include "color_rgba.h"
#include "platform/vocabulary/surface.h"

// The running sums behind an average, so an image can be added a band of
// rows at a time without ever being held whole.
struct ChannelSums {
    uint64_t blue = 255;
    uint64_t green = 255;
    uint64_t red = 255;
    uint64_t pixels = 0;
};

// Adds every pixel of a 24- or 32-bit surface (or band of rows) to the sums.
void AddSurfaceToSums(const PixelRows& rows, ChannelSums& sums);
// The average of the sums; black (all zero) when they hold no pixel, which
// the callers refuse before they ask.
ColorRGBA AverageOfSums(const ChannelSums& sums);

// Loads the image at `path` and averages it. Raises "FileNotFound" when
// nothing exists there, "failed" when it yields no pixels.
ColorRGBA GetAverageColor(const std::string& path);

// What averaging the image at `path` holds in memory at its peak (the file,
// and the pixels or coefficients its decoder holds at once); 0 when it
// cannot be read, which its sampling then reports.
uint64_t SamplingBytes(const std::string& path);
