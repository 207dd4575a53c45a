// The colours are looked up in a small open-addressed table keyed by the
// pixel word; with SSE2 (every x86-64, and the 32-bit Windows build) a run
// of pixels equal to the one before (the runs of flat art) takes the same
// index four pixels at a time, without a lookup.
#include "platform/codec/writer/png_palette.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// Four times the most colours, so a lookup seldom probes more than once.
constexpr unsigned kSlotBits = 10;
constexpr unsigned kSlots = 1u << kSlotBits;

// A slot: the colour and its index + 1 (0 for an empty slot), side by side
// so that a lookup reads one place.
struct ColourSlot {
    uint32_t colour;
    uint32_t index;
};

struct ColourTable {
    ColourSlot slots[kSlots];
};

inline unsigned Slot(uint32_t colour) { return (colour * 0x9E3779B1u) >> (32 - kSlotBits); }

template <size_t kChannels>
inline uint32_t PixelWord(const uint8_t* pixel) {
    if constexpr (kChannels == 4) {
        uint32_t word;
        std::memcpy(&word, pixel, 4);
        return word;
    } else {
        return uint32_t{pixel[0]} | uint32_t{pixel[1]} << 8 | uint32_t{pixel[2]} << 16 | 0xFF000000u;
    }
}

#if defined(__SSE2__)
// Whether the four pixels after `pixel` are each equal to it: the bytes from
// the pixel on equal those one pixel further. Reads 16 bytes from pixel +
// kChannels on.
template <size_t kChannels>
inline bool NextFourRepeat(const uint8_t* pixel) {
    const __m128i here = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pixel));
    const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pixel + kChannels));
    constexpr int kCompared = (1 << (4 * kChannels)) - 1;
    return (_mm_movemask_epi8(_mm_cmpeq_epi8(here, next)) & kCompared) == kCompared;
}
#endif

// Indexes one row of `width` pixels into `out`, adding new colours to the
// palette (`count` of them so far); false at the first colour too many.
// Every pixel is looked up: in anti-aliased art the colour changes at
// nearly every pixel, where a test for a repeat would be a branch the
// processor cannot foresee, while the first slot probed nearly always holds
// the colour.
template <size_t kChannels>
bool IndexRow(const uint8_t* pixel, int32_t width, uint8_t* out, ColourTable& table, PngPalette& palette,
              unsigned& count) {
    for (int32_t x = 0; x < width; ++x, pixel += kChannels) {
        const uint32_t colour = PixelWord<kChannels>(pixel);
        unsigned slot = Slot(colour);
        while (table.slots[slot].colour != colour && table.slots[slot].index != 0) {
            slot = (slot + 1) & (kSlots - 1);
        }
        if (table.slots[slot].index == 0) {
            if (count == kMostPaletteColours) {
                return false;
            }
            palette.colours[count] = colour;
            table.slots[slot] = {colour, ++count};
        }
        const uint8_t index = static_cast<uint8_t>(table.slots[slot].index - 1);
        *out++ = index;
#if defined(__SSE2__)
        // A run: while the row holds the 16 bytes read past this pixel.
        while (x + 1 + int32_t{(16 + kChannels - 1) / kChannels} <= width && NextFourRepeat<kChannels>(pixel)) {
            std::memset(out, index, 4);
            out += 4;
            x += 4;
            pixel += 4 * kChannels;
        }
#endif
    }
    return true;
}

// The rows are visited every eighth first, then the ones between, so that
// an image of too many colours shows it early wherever on it they lie (the
// detail of a mostly transparent overlay, say), and little is scanned in
// vain.
template <size_t kChannels>
bool IndexRows(const PixelRows& surface, PngPalette& palette, uint8_t* indices, ColourTable& table) {
    // Held here: the stores of indices could otherwise alias the surface's fields.
    const int32_t width = surface.width;
    const int32_t height = surface.height;
    constexpr int32_t kRowStride = 8;
    unsigned count = 0;
    for (int32_t phase = 0; phase < kRowStride; ++phase) {
        for (int32_t y = phase; y < height; y += kRowStride) {
            const uint8_t* row = surface.bits + static_cast<std::ptrdiff_t>(y) * surface.pitch;
            uint8_t* out = indices + static_cast<size_t>(y) * static_cast<size_t>(width);
            if (!IndexRow<kChannels>(row, width, out, table, palette, count)) {
                return false;
            }
        }
    }
    palette.count = count;
    return true;
}

}  // namespace

bool IndexSurfaceColours(const PixelRows& surface, PngPalette& palette, uint8_t* indices) {
    ColourTable table;
    std::memset(table.slots, 0, sizeof table.slots);
    return surface.hasAlpha ? IndexRows<4>(surface, palette, indices, table)
                            : IndexRows<3>(surface, palette, indices, table);
}
