/*
 * Fills the picture row by row from one generator, so the loop order is part of what a seed
 * yields.
 */
#include "noise_picture.h"

#include <random>

Picture NoisePicture(int width, int height, int channels, uint32_t seed) {
    std::mt19937 random(seed);
    Picture picture = SolidPicture(width, height, channels, 0, 0, 0);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            uint8_t* pixel = picture.At(x, y);
            for (int i = 0; i < channels; ++i) {
                // The cast keeps the low byte: x = 37, y = 0, i = 0 gives 259, stored as 3.
                pixel[i] = static_cast<uint8_t>(y % 2 != 0 ? random() : x * 7 + y * 5 + i * 40);
            }
        }
    }
    return picture;
}
