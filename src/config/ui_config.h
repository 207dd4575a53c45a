// ui/config.txt: the interface colour settings that go with the baked images.
//
// Tinted desk: six lines, each ending in CR LF, ASCII only:
//   gameButtonSign.color=<desk lightened by 40 per channel, capped at 255>
//   gameChainCheckArea.color=<desk>
//   allUI.color=<desk>
//   List.color=<desk>
//   lable.color=FFFFFFFF
//   lable.color.fadecolor=CCCCCCFF
// A colour value is r*65536 + g*256 + b in lowercase hex without leading
// zeros, then "FF". Stock desk: a byte copy of ui/raw/config.txt.
#pragma once

#include <string>

#include "color_rgba.h"
#include "platform/file_system.h"

// "a141eFF" for (10, 20, 30), "0FF" for black.
std::string FormatColorValue(ColorRGBA color);

// Each channel plus 40, capped at 255.
ColorRGBA LightenColor(ColorRGBA color);

// The six lines, CR LF after each, for a desk colour.
std::string SettingsText(ColorRGBA desk);

// Produces ui/config.txt anew, replacing the previous file whole; returns the
// output, still open, for the run to close at its end. Prints nothing.
// Raises "failed" when the settings cannot be written, the previous file
// kept whole; a file marked read-only is kept without a failure, and
// without a ui folder nothing is written.
OutputFile WriteUiConfig();
