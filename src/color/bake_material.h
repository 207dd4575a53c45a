// Baking one material: ui/raw/<name> re-coloured toward the installed desk
// (or unchanged for the stock desk) and written to ui/<name>.
#pragma once

#include <string>

#include "platform/image_codec.h"
#include "platform/opened_image.h"

// Prints "Bake material ui/raw/<name>...", bakes, then prints "ok!".
void BakeMaterial(const std::string& name);

// Load, re-colour when the tint switch is on, save. Raises "FileNotFound"
// when the source is gone, "failed" when it cannot be decoded or saved.
void BakeImage(const std::string& source, const std::string& destination);

// The two halves of BakeImage, apart so that the first can run on a worker
// thread while the run writes files in order. The first loads, re-colours
// and encodes in memory, and raises as BakeImage does for everything but the
// write; it only reads the run state. The second writes the result.
EncodedImage BakeImageInMemory(const std::string& source, const std::string& destination);
void WriteBakedImage(const std::string& destination, const EncodedImage& image);

// BakeImageInMemory in two steps, so that a worker knows what a material
// will hold in memory before it decodes it: the source read and walked
// (raising as BakeImage does when it is missing or not an image), then the
// rest of the bake.
OpenedImage OpenBakeSource(const std::string& source);
EncodedImage BakeOpenedImage(OpenedImage& image, const std::string& source, const std::string& destination);
