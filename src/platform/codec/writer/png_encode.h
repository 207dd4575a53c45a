// The PNG encoder's settings and its in-memory form, shared by the codec and
// the benchmark that chose the settings.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <memory>
#include <string>

#include "platform/image_codec.h"
#include "platform/vocabulary/surface.h"

// How an image's rows are filtered.
enum class PngFiltering : uint8_t {
    kNone, kSub, kUp, kAverage, kPaeth,  // that filter on every row (PNG's filter types, in their order)
    kPerRow,                             // per row, the filter with the smallest signed sum
    kUpOnRepeats,                        // Up on a row of which at least half the bytes repeat the
                                         // row above, no filter on the others
    kChosenPerImage,                     // the filters and the level chosen together for each image
                                         // from samples of its rows (ChoosePngSettings); the level
                                         // given beside it is not read
};

// How an image's pixels are written.
enum class PngColours : uint8_t {
    kTrueColour,          // 8-bit RGB, or RGBA when the surface has alpha
    kPaletteWhereItFits,  // 8-bit indices into a palette (with its alphas) where the
                          // image has at most 256 colours, true colour otherwise
};

// How an image's pixels are written, how its rows are filtered, and how hard
// they are deflated. The filter applies to the rows as written: pixels, or
// a palette image's indices.
struct PngEncodeSettings {
    PngFiltering filtering = PngFiltering::kPerRow;
    int deflateLevel = 6;  // libdeflate's level, 1 to 12
    PngColours colours = PngColours::kTrueColour;
};

// What every saved PNG uses; bench/README.md has the measurements.
constexpr PngEncodeSettings kPngEncodeSettings{PngFiltering::kChosenPerImage, 6, PngColours::kPaletteWhereItFits};

// The pairs the choice weighs, cheapest first: the quick, the middle and
// the thorough level of libdeflate, each with no filter, no filter but Up on
// the rows that mostly repeat the row above, Sub, Up or Paeth on every row,
// or the per-row choice (which tries all five filters). A row that repeats
// the one above costs next to nothing under Up; with no filter, libdeflate's
// quicker searches miss the match one row back where nearer repeats fill
// their chains, as in pixel art and in flat art over a gradient.
constexpr int kPngCandidateLevels[] = {1, 2, 6};
constexpr PngFiltering kPngCandidateFilters[] = {PngFiltering::kNone, PngFiltering::kUpOnRepeats,
                                                 PngFiltering::kSub,  PngFiltering::kUp,
                                                 PngFiltering::kPaeth, PngFiltering::kPerRow};
constexpr size_t kPngCandidateCount = std::size(kPngCandidateLevels) * std::size(kPngCandidateFilters);
PngEncodeSettings PngCandidate(size_t index);

// Images whose filtered rows are at most this many bytes take settings
// without a choice: the time either way is small. Tiny ones (sprites,
// animation frames and icons, at most 128 x 128 pixels) take no filter,
// which deflates them 10 to 25% smaller than the per-row choice, and
// quicker, at level 4, which on thousands of them is 7% of a whole run
// quicker than level 6 for 1 to 3% more bytes; the others take no filter
// but Up on the rows that mostly repeat the row above, at level 2: under
// half the time of the per-row choice at level 6 on a game's panels, for
// about the same bytes (bench/README.md has the measurements).
constexpr size_t kPngChoiceThreshold = 512 * 1024;
constexpr uint64_t kPngTinyImagePixels = 128 * 128;
constexpr PngEncodeSettings kPngTinyImageSettings{PngFiltering::kNone, 4};
constexpr PngEncodeSettings kPngSmallImageSettings{PngFiltering::kUpOnRepeats, 2};

// The settings for a surface's rows (pixels in memory): for a tiny or small
// image, its settings above; for a larger one, chosen from samples of its
// rows: the cheapest candidate whose sample is within a small bound of the
// smaller of two thorough-level samples (no filter but Up on repeated rows,
// and the per-row choice); for runs and repeats (flat art) only the middle
// level with no filter (either kind), where its sample is no larger than
// theirs, and otherwise the smaller of the two. Depends on the pixels
// alone, so the bytes are the same at any thread count and on every system.
// False when the memory for the samples cannot be had.
bool ChoosePngSettings(const ImageSurface& surface, PngEncodeSettings& chosen);

// The compressed size of every candidate's sample (zero for an image too
// small to be sampled) for the rows as `colours` writes them: the evidence
// the choice weighs, for the benchmark. `palette` tells whether the rows
// are a palette's indices.
bool SamplePngCandidates(const ImageSurface& surface, PngColours colours, size_t (&sizes)[kPngCandidateCount],
                         bool& palette);

// Encodes a 24- or 32-bit surface (with pixels) as a whole PNG file in memory.
bool BuildPngFile(const ImageSurface& surface, const PngEncodeSettings& settings, EncodedImage& file,
                  LoadFailure& failure);
