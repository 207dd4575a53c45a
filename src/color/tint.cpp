#include "color/tint.h"

#include <bit>
#include <cfloat>
#include <cstring>

#include "run_state.h"

static_assert(std::endian::native == std::endian::little, "TintSurface reads pixels as little-endian words");
// Each double step must round to double: no wider registers (x87) in between.
static_assert(FLT_EVAL_METHOD == 0, "build with SSE2 floating point (-mfpmath=sse)");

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
        table.packed[level] = uint32_t{tinted.b} | uint32_t{tinted.g} << 8 | uint32_t{tinted.r} << 16;
    }
}

void TintSurface(ImageSurface& surface, const TintTable& table) {
    for (int32_t y = 0; y < surface.height; ++y) {
        uint8_t* pixel = surface.bits + static_cast<std::ptrdiff_t>(y) * surface.pitch;
        uint8_t* const rowEnd = pixel + static_cast<std::ptrdiff_t>(surface.width) * (surface.bitsPerPixel / 8);
        if (surface.bitsPerPixel == 32) {
            // One word in, one word out; the alpha byte rides along untouched.
            for (; pixel < rowEnd; pixel += 4) {
                uint32_t word;
                std::memcpy(&word, pixel, 4);
                const uint32_t level = 2 * ((word >> 16) & 0xFF) + ((word >> 8) & 0xFF);
                word = (word & 0xFF000000u) | table.packed[level];
                std::memcpy(pixel, &word, 4);
            }
        } else {
            // Byte stores: word stores that overlap the next pixel's load
            // would stall store forwarding at every pixel.
            for (; pixel < rowEnd; pixel += 3) {
                const uint32_t word = table.packed[2 * pixel[2] + pixel[1]];
                pixel[0] = static_cast<uint8_t>(word);
                pixel[1] = static_cast<uint8_t>(word >> 8);
                pixel[2] = static_cast<uint8_t>(word >> 16);
            }
        }
    }
}
