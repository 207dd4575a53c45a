/*
 * Compares pixels row by row and describes the first difference in words, with an empty string for
 * a match. Both functions compare the dimensions first, because the loops after that use one
 * side's size to index both. Rows are found through each surface's own pitch, so padding between
 * rows plays no part.
 */
#include "surface_comparison.h"

#include <cstddef>

#include "fixture_images.h"
#include "platform/vocabulary/surface.h"

std::string PngMismatch(const std::string& path, const ImageSurface& surface) {
    const Picture file = ReadPng(path);
    const int channels = surface.bitsPerPixel / 8;
    // The channel count comes from the depth alone: 24 bits ask for 3 channels, 32 bits for 4.
    if (file.width != surface.width || file.height != surface.height || file.channels != channels) {
        return "the file is " + std::to_string(file.width) + " x " + std::to_string(file.height) + " x " +
               std::to_string(file.channels) + ", the surface " + std::to_string(surface.width) + " x " +
               std::to_string(surface.height) + " x " + std::to_string(channels);
    }
    constexpr int kSurfaceOrder[4] = {2, 1, 0, 3};  // the surface's bytes run blue, green, red, alpha
    for (int y = 0; y < file.height; ++y) {
        // The row number is widened before the multiplication, so the offset of a late row in a
        // large surface does not overflow an int.
        const uint8_t* row = surface.bits + static_cast<std::ptrdiff_t>(y) * surface.pitch;
        for (int x = 0; x < file.width; ++x) {
            for (int c = 0; c < channels; ++c) {
                // `c` counts in the file's order, red first. For x = 5 in a 24-bit surface, red is
                // byte 5 * 3 + 2 = 17 of the row and blue is byte 15.
                const int expected = row[x * channels + kSurfaceOrder[c]];
                const int actual = file.At(x, y)[c];
                if (actual != expected) {
                    return "pixel " + std::to_string(x) + "," + std::to_string(y) + " channel " +
                           std::to_string(c) + ": the file has " + std::to_string(actual) + ", the surface " +
                           std::to_string(expected);
                }
            }
        }
    }
    return "";
}

std::string SurfaceDifference(const ImageSurface& got, const ImageSurface& expected) {
    if (got.width != expected.width || got.height != expected.height ||
        got.bitsPerPixel != expected.bitsPerPixel || got.hasAlpha != expected.hasAlpha) {
        return "got " + std::to_string(got.width) + " x " + std::to_string(got.height) + " at " +
               std::to_string(got.bitsPerPixel) + " bits, expected " + std::to_string(expected.width) + " x " +
               std::to_string(expected.height) + " at " + std::to_string(expected.bitsPerPixel);
    }
    // Only bytes that hold pixels count: 10 pixels at 24 bits make 30 bytes, and with a pitch of
    // 32 the last 2 are not compared.
    const size_t rowBytes = static_cast<size_t>(got.width) * got.bitsPerPixel / 8;
    for (int y = 0; y < got.height; ++y) {
        const uint8_t* a = got.bits + static_cast<std::ptrdiff_t>(y) * got.pitch;
        const uint8_t* b = expected.bits + static_cast<std::ptrdiff_t>(y) * expected.pitch;
        for (size_t i = 0; i < rowBytes; ++i) {
            if (a[i] != b[i]) {
                // The byte is an offset in the row, not a pixel: at 24 bits, byte 7 is the green
                // of pixel 2.
                return "row " + std::to_string(y) + " byte " + std::to_string(i) + ": got " + std::to_string(a[i]) +
                       ", expected " + std::to_string(b[i]);
            }
        }
    }
    return "";
}
