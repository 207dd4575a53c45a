// The colours are looked up in a small open-addressed table keyed by the
// pixel word; a pixel equal to the one before it (the runs of flat art)
// takes the same index without a lookup.
#include "platform/codec/writer/png_palette.h"

#include <cstring>

namespace {

// Four times the most colours, so a lookup seldom probes more than once.
constexpr unsigned kSlotBits = 10;
constexpr unsigned kSlots = 1u << kSlotBits;

struct ColourTable {
    uint32_t keys[kSlots];
    uint16_t indices[kSlots];  // index + 1; 0 for an empty slot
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

template <size_t kChannels>
bool IndexRows(const PixelRows& surface, PngPalette& palette, uint8_t* out, ColourTable& table) {
    uint32_t last = 0;
    uint8_t lastIndex = 0;
    bool any = false;
    for (int32_t y = 0; y < surface.height; ++y) {
        const uint8_t* pixel = surface.bits + static_cast<std::ptrdiff_t>(y) * surface.pitch;
        for (int32_t x = 0; x < surface.width; ++x, pixel += kChannels) {
            const uint32_t colour = PixelWord<kChannels>(pixel);
            if (colour != last || !any) {
                unsigned slot = Slot(colour);
                while (table.indices[slot] != 0 && table.keys[slot] != colour) {
                    slot = (slot + 1) & (kSlots - 1);
                }
                if (table.indices[slot] == 0) {
                    if (palette.count == kMostPaletteColours) {
                        return false;
                    }
                    palette.colours[palette.count] = colour;
                    table.keys[slot] = colour;
                    table.indices[slot] = static_cast<uint16_t>(++palette.count);
                }
                last = colour;
                lastIndex = static_cast<uint8_t>(table.indices[slot] - 1);
                any = true;
            }
            *out++ = lastIndex;
        }
    }
    return true;
}

}  // namespace

bool IndexSurfaceColours(const PixelRows& surface, PngPalette& palette, uint8_t* indices) {
    ColourTable table;
    std::memset(table.indices, 0, sizeof table.indices);
    palette.count = 0;
    return surface.hasAlpha ? IndexRows<4>(surface, palette, indices, table)
                            : IndexRows<3>(surface, palette, indices, table);
}
