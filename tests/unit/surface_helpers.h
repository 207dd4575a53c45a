// Surfaces built in memory for the unit tests.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <vector>

#include "tool_surfaces.h"
#include "platform/shared/surface_pixels.h"

// Owns a surface for the length of a test.
struct OwnedSurface {
    ImageSurface surface;
    OwnedSurface(int width, int height, bool hasAlpha) {
        LoadFailure failure = LoadFailure::kCannotRead;
        EXPECT_TRUE(AllocateSurfacePixels(surface, width, height, hasAlpha, failure));
    }

    uint8_t* Pixel(int x, int y) {
        return surface.bits + static_cast<std::ptrdiff_t>(y) * surface.pitch + x * surface.bitsPerPixel / 8;
    }
    // Every pixel gets the same bytes, in memory order (blue, green, red, ...).
    void Fill(std::initializer_list<uint8_t> bytes) {
        for (int y = 0; y < surface.height; ++y) {
            for (int x = 0; x < surface.width; ++x) {
                int i = 0;
                for (uint8_t byte : bytes) {
                    Pixel(x, y)[i++] = byte;
                }
            }
        }
    }
};
