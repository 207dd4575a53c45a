/*
 * Compares the first argument with two option names and returns the matching text, or nothing, on
 * which main goes on to bake.
 */
#include "information_options.h"

#include <string_view>

namespace {

// The build passes the project's version (CMakeLists.txt) as DESKBAKE_VERSION.
constexpr std::string_view kVersionText = "deskbake " DESKBAKE_VERSION "\n";

constexpr std::string_view kHelpText =
    "Usage: deskbake [--help | --version]\n"
    "\n"
    "Re-colours a game's interface images toward its installed desk. Run it\n"
    "with no arguments in the game's folder (the one that holds common/ and\n"
    "ui/): it bakes every ui/raw/*.png into ui/, writes ui/config.txt and\n"
    "waits for a key press.\n"
    "\n"
    "  --help     print this text and exit\n"
    "  --version  print the version and exit\n"
    "\n"
    "Either option counts only as the first argument. Any other argument is\n"
    "ignored and the tool bakes as usual.\n";

}  // namespace

std::optional<std::string> InformationOptionText(int argc, const char* const argv[]) {
    // With argc 1, argv[1] is the null that ends the list, and a string_view cannot be built from
    // null.
    if (argc < 2) {
        return std::nullopt;
    }
    // As a view it is compared by content and whole length: "--helpme" matches neither option.
    const std::string_view first = argv[1];
    if (first == "--help") {
        return std::string(kHelpText);
    }
    if (first == "--version") {
        return std::string(kVersionText);
    }
    return std::nullopt;
}
