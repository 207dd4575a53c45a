// Baking one material: ui/raw/<name> re-coloured toward the installed desk
// (or unchanged for the stock desk) into the file for ui/<name>. The run's
// materials go through a MaterialBakery (material_pipeline.h), which prints
// each one's line and writes its file in order.
#pragma once

#include <string>

#include "color/tint.h"
#include "platform/file_system.h"
#include "platform/image_codec.h"
#include "platform/opened_image.h"

// Where a material is read from (ui/raw/<name>) and written to (ui/<name>).
std::string MaterialSource(const std::string& name);
std::string MaterialDestination(const std::string& name);

// The first step of a bake: the source read and walked, so that what it
// will hold in memory is known before it is decoded. Raises "FileNotFound"
// when the source is gone, "failed" when it is not an image it can load.
OpenedImage OpenBakeSource(const std::string& name);

// The rest of the bake, in memory, in two steps: decoded (which needs no
// colours, so it may run while the desks are still sampled), then
// re-coloured through `tint` (null for the stock desk, which leaves the
// pixels as they are) and encoded. Each raises "failed" when it cannot.
// They only read `tint`, so any number of threads may bake at once.
ImageSurface DecodeBakeSource(OpenedImage& source, const std::string& name);
EncodedImage FinishBake(ImageSurface&& surface, const std::string& name, const TintTable* tint);

// A baked material's file on its way to ui/<name>: its bytes in memory, or,
// once staged, none, and the staged file instead.
struct BakedFile {
    EncodedImage image;
    StagedFile staged;
    uint64_t stagedBytes = 0;  // the size of the staged file's bytes
};

inline bool IsStaged(const BakedFile& file) {
    return file.staged.handle != -1;
}

// Writes the file ahead into a staged file (not yet flushed) and frees its bytes;
// false, the bytes kept, when it cannot (file_system.h). Any thread may
// stage.
bool StageBakedFile(const std::string& name, BakedFile& file);

// Replaces ui/<name> whole with the baked file, staged or not; false with
// the failure when it cannot, the same failure either way.
bool PutBakedFileInPlace(const std::string& name, BakedFile& file, FileFailure& failure);

// The same, raising "failed" with the failure's text when it cannot.
void WriteBakedFile(const std::string& name, BakedFile& file);
