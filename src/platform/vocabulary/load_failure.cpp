/*
 * Gives each reason an image can fail to load or encode its fixed wording, through a single
 * switch. The results are string literals, so they need no freeing and stay valid for the whole
 * run. Causes met while copying files reach these texts too, through FileCauseText, so a change of
 * wording here shows in both kinds of message.
 */
#include "platform/vocabulary/load_failure.h"

#include "platform/vocabulary/jpeg_limits.h"

// The text for kTooManyScans spells the limit out as a literal. Raising kMaxJpegScans to 200, say,
// stops the build here until that text and this check are changed with it.
static_assert(kMaxJpegScans == 100, "the scan limit's failure text names the number");

const char* LoadFailureText(LoadFailure failure) {
    switch (failure) {
        case LoadFailure::kCannotRead:
            return "cannot read the file";
        case LoadFailure::kTooManyOpenFiles:
            return "too many open files";
        case LoadFailure::kNotRegularFile:
            return "not a regular file";
        case LoadFailure::kLinkLoop:
            return "too many levels of symbolic links";
        case LoadFailure::kNameNotOpenable:
            return "the name cannot be opened on this system";
        case LoadFailure::kNotAnImage:
            return "not a PNG or JPEG image";
        case LoadFailure::kTruncated:
            return "damaged image: the file ends before the image does";
        case LoadFailure::kChecksumMismatch:
            return "damaged image: a checksum does not match";
        case LoadFailure::kBadStructure:
            return "damaged image: the file's structure is broken";
        case LoadFailure::kCorruptData:
            return "damaged image: the image data does not decode";
        case LoadFailure::kPaletteIndex:
            return "damaged image: a pixel refers to a colour beyond the palette";
        case LoadFailure::kTooSmallForSize:
            return "damaged image: the file is too small for the image it declares";
        case LoadFailure::kTooLarge:
            return "image too large to hold";
        case LoadFailure::kDecoderMemory:
            return "image too large to hold (decoder memory)";
        case LoadFailure::kTooManyScans:
            // The number must equal kMaxJpegScans; the assertion above checks the constant, not
            // this string.
            return "more than 100 scans";
        case LoadFailure::kUnsupported:
            return "unsupported kind of JPEG (12-bit, lossless or hierarchical)";
        case LoadFailure::kOutOfMemory:
            return "out of memory";
        case LoadFailure::kNoPixels:
            return "the image holds no pixels";
        case LoadFailure::kCannotCompress:
            return "cannot compress the image";
        // kCount has a case only because the switch must name every value; it leaves for the
        // fallback below.
        case LoadFailure::kCount:
            break;
    }
    // Also answers a number cast to the enum that matches no reason, so the caller gets a
    // printable text and not a null.
    return "cannot read the file";
}
