// Why an image did not load, or could not be encoded (the encoder's failures
// are the few at the end, kOutOfMemory among them): one small vocabulary,
// each reason with one fixed text, shared by every platform's codec so that
// the same file gives the same failure line whichever decoder read it. The
// codec only sets the value; the run words it (LoadFailureText) where it
// reports the failure.
#pragma once

enum class LoadFailure {
    kCannotRead,        // the file could not be opened or read
    kTooManyOpenFiles,  // the process or the system has no file to spare
    kNotRegularFile,    // a folder, a device or a pipe
    kLinkLoop,          // a symbolic link that leads back to itself
    kNameNotOpenable,   // a name the system cannot open, though a folder holds it (Windows: \ : * ? " < > | control characters)
    kNotAnImage,        // neither a PNG nor a JPEG signature
    kTruncated,         // the file ends before the image does
    kChecksumMismatch,  // a critical PNG chunk's CRC is wrong
    kBadStructure,      // chunks, segments or header fields that no valid file has
    kCorruptData,       // the compressed pixel data does not decode
    kPaletteIndex,      // a pixel refers to a colour beyond the palette
    kTooSmallForSize,   // a few bytes declaring a huge image
    kTooLarge,          // over the surface limits
    kDecoderMemory,     // a JPEG whose decoder would need too much working memory
    kTooManyScans,      // a JPEG of more scans than any real file has
    kUnsupported,       // a JPEG coding the tool does not decode (12-bit, lossless, hierarchical)
    kOutOfMemory,
    kNoPixels,          // an image of no pixels, which has no colour and no file
    kCannotCompress,    // the encoder's compressor gave up
    kCount,             // not a reason: how many there are above; new reasons go before it
};

// The reason's fixed text. The switch behind it has no default, and the
// build refuses a switch that leaves out a value (-Werror=switch): a reason
// without a text does not build.
const char* LoadFailureText(LoadFailure failure);
