// PNG's row filters, shared by the writer that applies them and the decoder
// that undoes them.
#pragma once

#include <cstdint>
#include <cstdlib>

enum PngFilter : uint8_t { kFilterNone = 0, kFilterSub = 1, kFilterUp = 2, kFilterAverage = 3, kFilterPaeth = 4 };

// The Paeth predictor: of the left, above and upper-left bytes, the one
// nearest to left + above - upper-left, ties in that order. Written without
// a branch so the loops that call it vectorise.
inline int PaethPredictor(int left, int above, int upperLeft) {
    const int toLeft = std::abs(above - upperLeft);
    const int toAbove = std::abs(left - upperLeft);
    const int toUpperLeft = std::abs(left + above - 2 * upperLeft);
    const int nearer = toAbove <= toUpperLeft ? above : upperLeft;
    return toLeft <= toAbove && toLeft <= toUpperLeft ? left : nearer;
}
