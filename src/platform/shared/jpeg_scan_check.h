// Whether the coded data of a JPEG's first scan holds every block its frame
// declares, found by stepping through the Huffman codes without producing a
// pixel. For a platform whose decoder fills missing or broken data in without
// a word (GDI+): a file cut inside its data, or with a marker in the middle
// of it, shows here as it does to libjpeg.
#pragma once

#include <cstddef>
#include <cstdint>

// False when the data stops (a marker or the end of the file) before the last
// block, a code matches no table entry, or a restart marker is out of place.
// True when the data is whole, and for files this does not judge: not a JPEG,
// other than sequential Huffman coding, or with a table the file does not
// define.
bool JpegScanDataIsWhole(const uint8_t* bytes, size_t size);
