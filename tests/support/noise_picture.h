// The one noisy picture of the tests and fixtures.
#pragma once

#include <cstdint>

#include "fixture_images.h"

// Noise from the seed, alpha too: odd rows take any byte value, even rows
// climb slowly across. A PNG writer's row filters then meet every carry and
// every branch of the Paeth predictor and choose differently row by row, a
// large one does not shrink much, and a JPEG holds both detail and smooth
// rows. The same seed gives the same picture on every platform.
Picture NoisePicture(int width, int height, int channels, uint32_t seed);
