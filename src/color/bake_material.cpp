#include "color/bake_material.h"

#include "color/image_surface.h"
#include "color/tint.h"
#include "failure.h"
#include "platform/console.h"
#include "platform/file_system.h"
#include "run_state.h"

void BakeMaterial(const std::string& name) {
    WriteConsoleText("Bake material ui/raw/" + name + "...");
    BakeImage("ui/raw/" + name, "ui/" + name);
    WriteConsoleText("ok!\n");
}

void BakeImage(const std::string& source, const std::string& destination) {
    WriteBakedImage(destination, BakeImageInMemory(source, destination));
}

EncodedImage BakeImageInMemory(const std::string& source, const std::string& destination) {
    OpenedImage image = OpenBakeSource(source);
    return BakeOpenedImage(image, source, destination);
}

OpenedImage OpenBakeSource(const std::string& source) {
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

EncodedImage BakeOpenedImage(OpenedImage& image, const std::string& source, const std::string& destination) {
    ImageSurface surface;
    std::string loadError;
    if (!DecodeOpenedImage(image, surface, loadError)) {
        // Nothing decoded, so nothing can be saved: stop before the
        // destination is touched.
        RaiseFailure(kFailed, source, loadError);
    }
    if (g_tintEnabled) {
        TintTable table;  // 766 entries: far cheaper than one rule per pixel
        BuildTintTable(table);
        TintSurface(surface, table);
    }
    EncodedImage file;
    std::string encodeError;
    const bool encoded = EncodeAndReleaseImageSurface(surface, destination, file, &encodeError);
    if (!encoded) {
        RaiseFailure(kFailed, destination, encodeError);
    }
    return file;
}

void WriteBakedImage(const std::string& destination, const EncodedImage& image) {
    std::string writeError;
    if (!ReplaceFileWithBytes(destination, image.bytes.get(), image.size, writeError)) {
        RaiseFailure(kFailed, destination, writeError);
    }
}
