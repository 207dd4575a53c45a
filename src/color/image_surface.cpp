/*
 * Refuses a surface without pixels, otherwise gives up its local ownership of it to the PNG
 * encoder.
 */
#include "color/image_surface.h"

#include <utility>

bool EncodeImageSurface(ImageSurface&& surface, EncodedImage& file, LoadFailure& failure) {
    ImageSurface taken = std::move(surface);  // freed on every way out
    if (!SurfaceHasPixels(taken)) {
        failure = LoadFailure::kNoPixels;
        return false;
    }
    return EncodePng(std::move(taken), file, failure);
}
