// Re-colouring toward the installed desk.
//
// With D = 2 * red + green of the desk colour and P = 2 * red + green of the
// pixel, each channel k of the desk gives trunc((k / D) * P), capped at 255,
// computed in double precision with the quotient rounded before the product
// (never the exact k * P / D, which differs in the last place). D = 0 makes
// every pixel black. Blue enters neither brightness.
#pragma once

#include <cstdint>

#include "color_rgba.h"
#include "platform/vocabulary/surface.h"

// The rule for one pixel against g_deskColor; `a` is passed through.
ColorRGBA TintPixel(ColorRGBA pixel);

// The rule depends on a pixel only through P (0 to 765), so one table per
// desk colour holds every possible result, each produced by TintPixel itself.
constexpr int kBrightnessLevels = 766;

struct TintTable {
    // Each result as a pixel's first three bytes read as one little-endian
    // word (blue | green << 8 | red << 16): one lookup a pixel.
    uint32_t packed[kBrightnessLevels];
};

void BuildTintTable(TintTable& table);

// Re-colours bytes 0 to 2 of every pixel of a 24- or 32-bit surface in place;
// byte 3 (alpha) is neither read nor written.
void TintSurface(ImageSurface& surface, const TintTable& table);
