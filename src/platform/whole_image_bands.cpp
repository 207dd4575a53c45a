// Banded decoding for a platform whose codec only decodes whole images (GDI+
// on Windows): the image is decoded as DecodeImageFile does and visited as
// one band. The POSIX codec decodes JPEG in true bands itself.
#include "platform/image_codec.h"

#if defined(_WIN32)

bool DecodeImageFileInBands(const std::string& path, ImageBandVisitor visit, void* context, std::string& reason) {
    ImageSurface surface;
    if (!DecodeImageFile(path, surface, reason)) {
        return false;
    }
    visit(surface, context);
    FreeSurfacePixels(surface);
    return true;
}

#endif
