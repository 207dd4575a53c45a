// Banded decoding over GDI+, which only decodes whole images: the image is
// decoded as DecodeImageFile does and visited as one band.
#include "platform/image_codec.h"
#include "platform/shared/surface_pixels.h"

bool DecodeImageFileInBands(const std::string& path, ImageBandVisitor visit, void* context, std::string& reason) {
    ImageSurface surface;
    if (!DecodeImageFile(path, surface, reason)) {
        return false;
    }
    visit(surface, context);
    FreeSurfacePixels(surface);
    return true;
}
