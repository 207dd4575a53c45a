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
#include "platform/opened_image.h"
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

// A desk read whole and walked, before the run knows what its sampling
// takes; `opened` false when that failed (GetAverageColor then reads the
// file again and raises why).
struct OpenedDesk {
    OpenedImage image;
    bool opened = false;
};
OpenedDesk OpenDesk(const std::string& path);

// What sampling the two desks, one after the other, holds in memory at its
// peak when both were opened first: the first desk's file and what its
// decoder holds at once beside the second's file, or the second's alone
// once the first's is freed.
uint64_t SamplingBytes(const OpenedDesk& first, const OpenedDesk& second);

// GetAverageColor from the desk opened at `path`: its file is not read
// again, and is freed once averaged.
ColorRGBA GetAverageColor(const std::string& path, OpenedDesk&& desk);
