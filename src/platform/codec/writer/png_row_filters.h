// The encoder's row filters: one row filtered with a given filter, and the
// filter the per-row choice takes for a row.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/codec/png_filters.h"

// Filters one row of `size` bytes in pixels of `channels` bytes (3 or 4) into
// `out`; `previous` is the row above (zeros above the first row).
void FilterRow(PngFilter filter, const uint8_t* row, const uint8_t* previous, size_t size, size_t channels,
               uint8_t* out);

// The usual heuristic: the filter whose output, read as signed bytes, has the
// smallest sum of magnitudes; ties keep the earlier filter (None, Sub, Up,
// Average, Paeth).
PngFilter ChooseRowFilter(const uint8_t* row, const uint8_t* previous, size_t size, size_t channels);

// Whether at least half of a row's bytes equal the bytes above them
// (`previous`): such a row takes Up where the others take no filter
// (PngFiltering::kUpOnRepeats).
bool MostlyRepeatsRowAbove(const uint8_t* row, const uint8_t* previous, size_t size);
