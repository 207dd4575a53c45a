// Images of at most 256 colours written as palette indices. Re-colouring
// leaves a pixel's colour a function of its brightness alone, so most of a
// game's interface art (flat panels, glyph sheets, frames, sprites) keeps
// few colours after baking: one byte a pixel instead of three or four, which
// deflate reads and writes in a fraction of the time, to a smaller file.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/vocabulary/surface.h"

constexpr unsigned kMostPaletteColours = 256;

// The colours in the order they first appear, top row first, each as the
// surface's pixel word (blue | green << 8 | red << 16 | alpha << 24; alpha
// 255 on a surface without alpha).
struct PngPalette {
    uint32_t colours[kMostPaletteColours];
    unsigned count = 0;
};

// Writes one index a pixel into `indices` (width x height bytes, top row
// first) and fills `palette`. False, with `indices` holding nothing of use,
// when the surface has more than 256 colours: it stops at the first colour
// too many.
bool IndexSurfaceColours(const PixelRows& surface, PngPalette& palette, uint8_t* indices);
