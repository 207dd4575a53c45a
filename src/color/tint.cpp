#include "color/tint.h"

#include "run_state.h"

namespace {

uint8_t TintChannel(int deskChannel, int deskBrightness, int pixelBrightness) {
    // Two separate roundings, quotient first: part of the rule.
    const double quotient = static_cast<double>(deskChannel) / static_cast<double>(deskBrightness);
    const double value = quotient * static_cast<double>(pixelBrightness);
    const auto truncated = static_cast<unsigned>(value);
    return static_cast<uint8_t>(truncated > 255 ? 255 : truncated);
}

}  // namespace

ColorRGBA TintPixel(ColorRGBA pixel) {
    const int deskBrightness = 2 * g_deskColor.r + g_deskColor.g;
    ColorRGBA result{0, 0, 0, pixel.a};
    if (deskBrightness == 0) {
        return result;
    }
    const int pixelBrightness = 2 * pixel.r + pixel.g;
    result.r = TintChannel(g_deskColor.r, deskBrightness, pixelBrightness);
    result.g = TintChannel(g_deskColor.g, deskBrightness, pixelBrightness);
    result.b = TintChannel(g_deskColor.b, deskBrightness, pixelBrightness);
    return result;
}

void BuildTintTable(TintTable& table) {
    for (int level = 0; level < kBrightnessLevels; ++level) {
        // Any pixel of brightness `level` stands for all of them.
        ColorRGBA pixel;
        pixel.r = static_cast<uint8_t>(level / 2 > 255 ? 255 : level / 2);
        pixel.g = static_cast<uint8_t>(level - 2 * pixel.r);
        const ColorRGBA tinted = TintPixel(pixel);
        table.r[level] = tinted.r;
        table.g[level] = tinted.g;
        table.b[level] = tinted.b;
    }
}

void TintSurface(ImageSurface& surface, const TintTable& table) {
    const int bytesPerPixel = surface.bitsPerPixel / 8;
    for (int32_t y = 0; y < surface.height; ++y) {
        uint8_t* pixel = surface.bits + static_cast<std::ptrdiff_t>(y) * surface.pitch;
        for (int32_t x = 0; x < surface.width; ++x, pixel += bytesPerPixel) {
            const int level = 2 * pixel[2] + pixel[1];
            pixel[0] = table.b[level];
            pixel[1] = table.g[level];
            pixel[2] = table.r[level];
        }
    }
}
