#include "color/bake_material.h"

#include <utility>

#include "color/image_surface.h"
#include "failure.h"
#include "platform/file_system.h"
#include "platform/whole_file.h"

std::string MaterialSource(const std::string& name) {
    return "ui/raw/" + name;
}

std::string MaterialDestination(const std::string& name) {
    return "ui/" + name;
}

std::string MaterialLine(const std::string& name) {
    return "Bake material " + MaterialSource(name) + "...";
}

OpenedImage OpenBakeSource(const std::string& name) {
    const std::string source = MaterialSource(name);
    OpenedImage image;
    LoadFailure failure = LoadFailure::kCannotRead;
    if (!OpenImageFile(source, image, failure)) {
        // Looked for only once it cannot be read: a file gone since the
        // search is told apart from one that is there and will not load.
        if (!PathExists(source)) {
            RaiseFailure(kFileNotFound, source, "no such file");
        }
        RaiseFailure(kFailed, source, LoadFailureText(failure));
    }
    return image;
}

void ReadBakeSourceAhead(const std::string& name) { ReadWholeFileAhead(MaterialSource(name)); }

ImageSurface DecodeBakeSource(OpenedImage& source, const std::string& name) {
    ImageSurface surface;
    LoadFailure failure = LoadFailure::kCannotRead;
    if (!DecodeOpenedImage(source, surface, failure)) {
        // Nothing decoded, so nothing can be saved: stop before the
        // destination is touched.
        RaiseFailure(kFailed, MaterialSource(name), LoadFailureText(failure));
    }
    return surface;
}

EncodedImage RecolourAndEncode(ImageSurface&& surface, const std::string& name, const TintTable* tint) {
    if (tint != nullptr) {
        TintSurface(surface, *tint);
    }
    const std::string destination = MaterialDestination(name);
    EncodedImage file;
    LoadFailure failure = LoadFailure::kCannotRead;
    if (!EncodeImageSurface(std::move(surface), file, failure)) {
        RaiseFailure(kFailed, destination, LoadFailureText(failure));
    }
    return file;
}
