#include "color/average_color.h"

#include <algorithm>
#include <cstdint>

#include "failure.h"
#include "platform/file_system.h"

namespace {

uint8_t ChannelAverage(uint64_t sum, uint64_t pixelCount) {
    return static_cast<uint8_t>(std::min<uint64_t>(sum / pixelCount, 255));
}

}  // namespace

ColorRGBA AverageSurfaceColor(const ImageSurface& surface) {
    const int bytesPerPixel = surface.bitsPerPixel / 8;
    uint64_t blue = 255;
    uint64_t green = 255;
    uint64_t red = 255;
    // Row by row for the cache; the sums do not depend on the visiting order.
    for (int32_t y = 0; y < surface.height; ++y) {
        const uint8_t* pixel = surface.bits + static_cast<std::ptrdiff_t>(y) * surface.pitch;
        uint64_t rowBlue = 0;
        uint64_t rowGreen = 0;
        uint64_t rowRed = 0;
        for (int32_t x = 0; x < surface.width; ++x, pixel += bytesPerPixel) {
            rowBlue += pixel[0];
            rowGreen += pixel[1];
            rowRed += pixel[2];
        }
        blue += rowBlue;
        green += rowGreen;
        red += rowRed;
    }
    const uint64_t pixelCount = uint64_t(surface.width) * uint64_t(surface.height);
    ColorRGBA color;
    color.r = ChannelAverage(red, pixelCount);
    color.g = ChannelAverage(green, pixelCount);
    color.b = ChannelAverage(blue, pixelCount);
    return color;
}

ColorRGBA GetAverageColor(const std::string& path) {
    if (!PathExists(path)) {
        RaiseFailure(kFileNotFound, path, "no such file");
    }
    ImageSurface surface;
    std::string reason;
    LoadImageSurface(surface, path, &reason);
    if (!SurfaceHasPixels(surface)) {
        // No pixels, no colour to bake toward: stop before anything is written.
        ReleaseImageSurface(surface);
        RaiseFailure(kFailed, path, reason.empty() ? "the image holds no pixels" : reason);
    }
    ColorRGBA color = AverageSurfaceColor(surface);
    ReleaseImageSurface(surface);
    return color;
}
