// The run state: set once by the first three steps of the bake run, only read
// afterwards (by the re-colouring and by the settings file).
#pragma once

#include "color_rgba.h"

extern ColorRGBA g_rawDeskColor;  // average colour of the stock desk
extern ColorRGBA g_deskColor;     // average colour of the installed desk
extern bool g_tintEnabled;        // false once the installed desk is the stock one
