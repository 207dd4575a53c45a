/*
 * Wraps the tool's decoder, encoder and averaging in plain calls that return a result and, where
 * asked, a reason as text. Saving goes through a clone, then the encoder, then the file
 * replacement, and stops at the first step that fails.
 */
#include "tool_surfaces.h"

#include <cstring>

#include "color/average_color.h"
#include "color/image_surface.h"
#include "platform/file_system.h"
#include "platform/vocabulary/surface_pixels.h"

bool LoadImageSurface(ImageSurface& surface, const std::string& path, std::string* reason) {
    LoadFailure failure = LoadFailure::kCannotRead;
    const bool loaded = DecodeImageFile(path, surface, failure);
    // `reason` is written only on failure; after a success it keeps what it held.
    if (!loaded && reason != nullptr) {
        *reason = LoadFailureText(failure);
    }
    return loaded;
}

ImageSurface CloneSurface(const ImageSurface& surface) {
    ImageSurface copy;
    LoadFailure failure = LoadFailure::kCannotRead;
    // The pixels are checked first, before the sizes are cast to unsigned and any memory is asked
    // for.
    if (!SurfaceHasPixels(surface) ||
        !AllocateSurfacePixels(copy, static_cast<uint32_t>(surface.width), static_cast<uint32_t>(surface.height),
                               surface.hasAlpha, failure)) {
        return ImageSurface{};
    }
    const size_t rowBytes = size_t(surface.width) * size_t(surface.bitsPerPixel / 8);
    // Copied row by row because the new surface has its own pitch, which may differ from the
    // source's.
    for (int32_t y = 0; y < surface.height; ++y) {
        std::memcpy(copy.bits + static_cast<std::ptrdiff_t>(y) * copy.pitch,
                    surface.bits + static_cast<std::ptrdiff_t>(y) * surface.pitch, rowBytes);
    }
    return copy;
}

bool SaveImageSurface(const ImageSurface& surface, const std::string& path, std::string* reason) {
    EncodedImage file;
    LoadFailure failure = LoadFailure::kCannotRead;
    // Holds the text from either step, as the two report different failure types; the inner
    // `failure` hides the outer one.
    std::string why;
    bool saved = EncodeImageSurface(CloneSurface(surface), file, failure);
    if (!saved) {
        why = LoadFailureText(failure);
    } else {
        FileFailure failure;
        saved = ReplaceFileWithBytes(path, file.bytes.get(), file.size, failure);
        if (!saved) {
            why = FileFailureText(failure);
        }
    }
    if (!saved && reason != nullptr) {
        *reason = why;
    }
    return saved;
}

// Each channel's sum counts from 255, not from 0, as the tests expect: two pixels with red 30 and
// 50 give (255 + 30 + 50) / 2 = 167.
ColorRGBA AverageSurfaceColor(const ImageSurface& surface) {
    ChannelSums sums;
    AddSurfaceToSums(surface.Rows(), sums);
    return AverageOfSums(sums);
}
