/*
 * Sniffs the format from the bytes, then hands the whole file to the matching walk, whose verdict
 * is returned unchanged.
 */
#include "platform/codec/walks/structure_walks.h"

bool CheckImageStructure(const uint8_t* bytes, size_t size, ImageStructure& structure, LoadFailure& failure) {
    // Reset before the switch, so an unrecognized file leaves no earlier results behind.
    structure = ImageStructure{};
    switch (SniffFormat(bytes, size)) {
        case ImageFormat::kPng:
            return CheckPngStructure(bytes, size, structure, failure);
        case ImageFormat::kJpeg:
            return CheckJpegStructure(bytes, size, structure, failure);
        case ImageFormat::kUnknown:
            break;
    }
    failure = LoadFailure::kNotAnImage;
    return false;
}
