// The two options that answer at once instead of baking: --help and
// --version. They count only as the first argument, so every other way the
// tool is started (a double-click, a launcher that passes arguments of its
// own) bakes as the tool does with no arguments.
#pragma once

#include <optional>
#include <string>

// The text to print when argv[1] is exactly "--help" or "--version";
// nothing when the run should bake.
std::optional<std::string> InformationOptionText(int argc, const char* const argv[]);
