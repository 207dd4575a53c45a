// Baking one material: ui/raw/<name> re-coloured toward the installed desk
// (or unchanged for the stock desk) and written to ui/<name>.
#pragma once

#include <string>

// Prints "Bake material ui/raw/<name>...", bakes, then prints "ok!".
void BakeMaterial(const std::string& name);

// Load, re-colour when the tint switch is on, save. Raises "FileNotFound"
// when the source is gone, "failed" when it cannot be decoded or saved.
void BakeImage(const std::string& source, const std::string& destination);
