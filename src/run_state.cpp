/*
 * Defines the run's shared globals, which start with zeroed colours and tinting on.
 */
#include "run_state.h"

ColorRGBA g_rawDeskColor{0, 0, 0, 0};
ColorRGBA g_deskColor{0, 0, 0, 0};
bool g_tintEnabled = true;
