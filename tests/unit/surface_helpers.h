// Surfaces built in memory for the unit tests.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <vector>

#include "fixture_images.h"
#include "platform/vocabulary/surface_pixels.h"
#include "tool_surfaces.h"

// Owns a surface for the length of a test.
struct OwnedSurface {
    ImageSurface surface;
    OwnedSurface(int width, int height, bool hasAlpha) {
        LoadFailure failure = LoadFailure::kCannotRead;
        EXPECT_TRUE(AllocateSurfacePixels(surface, width, height, hasAlpha, failure));
    }
    // The picture's pixels, in the surface's byte order.
    explicit OwnedSurface(const Picture& picture) : OwnedSurface(picture.width, picture.height, picture.channels == 4) {
        constexpr int kFileOrder[4] = {2, 1, 0, 3};  // blue, green, red, alpha from r, g, b, a
        for (int y = 0; y < picture.height; ++y) {
            for (int x = 0; x < picture.width; ++x) {
                for (int i = 0; i < picture.channels; ++i) {
                    Pixel(x, y)[i] = picture.At(x, y)[kFileOrder[i]];
                }
            }
        }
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
