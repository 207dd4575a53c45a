// Baking one material: ui/raw/<name> re-coloured toward the installed desk
// (or unchanged for the stock desk) into the file for ui/<name>, in memory.
// The run's materials go through a MaterialBakery (material_pipeline.h),
// which hands each one's file to the run's writer (group_writer.h) in order.
#pragma once

#include <string>

#include "color/tint.h"
#include "platform/image_codec.h"
#include "platform/opened_image.h"

// Where a material is read from (ui/raw/<name>) and written to (ui/<name>).
std::string MaterialSource(const std::string& name);
std::string MaterialDestination(const std::string& name);
// The opening of a material's line in the transcript, before its "ok!" or
// its failure.
std::string MaterialLine(const std::string& name);

// The first step of a bake: the source read and walked, so that what it
// will hold in memory is known before it is decoded. Raises "FileNotFound"
// when the source is gone, "failed" when it is not an image it can load.
OpenedImage OpenBakeSource(const std::string& name);
// Asks the system to start reading a material's source into its cache, so
// that its OpenBakeSource later waits for no disk; any failure is left to
// that call.
void ReadBakeSourceAhead(const std::string& name);

// The rest of the bake, in memory, in two steps: decoded (which needs no
// colours, so it may run while the desks are still sampled), then
// re-coloured through `tint` (null for the stock desk, which leaves the
// pixels as they are) and encoded. Each raises "failed" when it cannot.
// They only read `tint`, so any number of threads may bake at once.
ImageSurface DecodeBakeSource(OpenedImage& source, const std::string& name);
EncodedImage RecolourAndEncode(ImageSurface&& surface, const std::string& name, const TintTable* tint);
