#include "color/bake_material.h"

#include <utility>

#include "color/image_surface.h"
#include "failure.h"
#include "platform/file_system.h"

std::string MaterialSource(const std::string& name) {
    return "ui/raw/" + name;
}

std::string MaterialDestination(const std::string& name) {
    return "ui/" + name;
}

OpenedImage OpenBakeSource(const std::string& name) {
    const std::string source = MaterialSource(name);
    if (!PathExists(source)) {
        RaiseFailure(kFileNotFound, source, "no such file");
    }
    OpenedImage image;
    std::string openError;
    if (!OpenImageFile(source, image, openError)) {
        RaiseFailure(kFailed, source, openError);
    }
    return image;
}

EncodedImage BakeImage(OpenedImage& source, const std::string& name, const TintTable* tint) {
    ImageSurface surface;
    std::string loadError;
    if (!DecodeOpenedImage(source, surface, loadError)) {
        // Nothing decoded, so nothing can be saved: stop before the
        // destination is touched.
        RaiseFailure(kFailed, MaterialSource(name), loadError);
    }
    if (tint != nullptr) {
        TintSurface(surface, *tint);
    }
    const std::string destination = MaterialDestination(name);
    EncodedImage file;
    std::string encodeError;
    if (!EncodeImageSurface(std::move(surface), destination, file, encodeError)) {
        RaiseFailure(kFailed, destination, encodeError);
    }
    return file;
}

void WriteBakedImage(const std::string& name, const EncodedImage& image) {
    const std::string destination = MaterialDestination(name);
    std::string writeError;
    if (!ReplaceFileWithBytes(destination, image.bytes.get(), image.size, writeError)) {
        RaiseFailure(kFailed, destination, writeError);
    }
}
