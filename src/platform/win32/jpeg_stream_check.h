// What the tool checks in a JPEG file before GDI+ sees it. GDI+ decodes a
// stream that stops early without complaint, painting the missing part grey
// (a desk cut short by an interrupted copy would give a wrong colour without
// a word), and it sets about any size an image declares. So the file's
// marker structure is walked first, and the same limits hold as on other
// systems.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// True when the bytes, from the start-of-image marker, form a sequence of
// whole segments and scans that reaches the end-of-image marker, declare an
// image the tool can hold, and are not absurdly small for that image.
// Otherwise false, with `reason` saying why.
bool CheckJpegStream(const uint8_t* bytes, size_t size, std::string& reason);
