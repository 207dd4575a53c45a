/*
 * Walks the marker segments up to the first start of scan, gathering Huffman tables, sampling
 * factors and the restart interval, then steps through as many blocks as the frame size calls for.
 * The bit reader takes out byte stuffing beneath the table decoder, and each decoded symbol tells
 * how many raw bits to pass over next. All state lives in the locals of one call. Input this code
 * does not judge comes back true; false stands for a malformed table segment or for coded data
 * that ends early, does not decode or lacks its restart marker.
 */
#include "platform/shared/jpeg_scan_check.h"

#include <algorithm>

#include "platform/shared/byte_order.h"

namespace {

// Sizes both the frame's and the scan's component arrays; a frame that names more is left
// unjudged.
constexpr int kMaxComponents = 4;

// A Huffman table in the decoding form of the JPEG standard (F.2.2.3): for
// each code length, the largest code, and where its values start.
struct HuffmanTable {
    bool defined = false;
    int32_t maxCode[18] = {};
    int32_t valueOffset[17] = {};
    uint8_t values[256] = {};
};

struct Component {
    uint8_t id = 0;
    unsigned h = 1;
    unsigned v = 1;
};

// The pointers refer to the caller's table array, which must outlive the scan and stay unchanged
// during it.
struct ScanComponent {
    int frameIndex = 0;
    const HuffmanTable* dc = nullptr;
    const HuffmanTable* ac = nullptr;
};

// Reads entropy-coded bits as libjpeg does: 0xFF, any number of fill 0xFF
// bytes and 0x00 stand for one 0xFF data byte; any other marker ends the
// data, as does the end of the file.
struct BitReader {
    const uint8_t* bytes = nullptr;
    size_t size = 0;
    size_t at = 0;
    unsigned byte = 0;
    int bitsLeft = 0;

    bool Bit(unsigned& bit) {
        if (bitsLeft == 0) {
            if (at >= size) {
                return false;
            }
            byte = bytes[at];
            if (byte == 0xFF) {
                size_t next = at + 1;
                while (next < size && bytes[next] == 0xFF) {
                    ++next;
                }
                if (next >= size || bytes[next] != 0x00) {
                    return false;  // a marker
                }
                // The whole run of 0xFF and its 0x00 are consumed together, while the byte keeps
                // the value 0xFF and yields eight one bits.
                at = next + 1;
            } else {
                ++at;
            }
            bitsLeft = 8;
        }
        // Bits come out from the most significant down, the order in which Huffman codes are
        // packed.
        bit = (byte >> --bitsLeft) & 1;
        return true;
    }

    bool Skip(unsigned count) {
        unsigned bit = 0;
        for (unsigned i = 0; i < count; ++i) {
            if (!Bit(bit)) {
                return false;
            }
        }
        return true;
    }

    // At a restart the rest of the byte is padding; the next marker, past any
    // stray bytes (which libjpeg skips too), must be RSTn.
    bool Restart(unsigned number) {
        bitsLeft = 0;
        for (;;) {
            while (at < size && bytes[at] != 0xFF) {
                ++at;
            }
            while (at < size && bytes[at] == 0xFF) {
                ++at;
            }
            if (at >= size) {
                return false;
            }
            if (bytes[at] != 0x00) {
                break;
            }
            ++at;  // a stuffed 0xFF among the stray bytes
        }
        // The marker numbers run from 0 to 7 and start over, so restart 8 expects 0xD0 again.
        return bytes[at++] == 0xD0 + number % 8;
    }
};

bool ReadHuffmanTables(const uint8_t* payload, size_t length, HuffmanTable tables[2][4]) {
    size_t at = 0;
    while (at < length) {
        // One segment may hold several tables, each a class and slot byte, 16 counts and then the
        // values. The class and slot tests keep the subscripts below inside the 2 by 4 array.
        if (length - at < 17 || (payload[at] >> 4) > 1 || (payload[at] & 0x0F) > 3) {
            return false;
        }
        HuffmanTable& table = tables[payload[at] >> 4][payload[at] & 0x0F];
        const uint8_t* counts = payload + at + 1;
        size_t total = 0;
        for (int i = 0; i < 16; ++i) {
            total += counts[i];
        }
        // The values must fit the 256 entries and the segment. The subtraction cannot wrap,
        // because at least 17 bytes were found above.
        if (total > 256 || length - at - 17 < total) {
            return false;
        }
        table = HuffmanTable{};
        table.defined = true;
        std::copy(payload + at + 17, payload + at + 17 + total, table.values);
        int32_t code = 0;
        int32_t index = 0;
        for (int bits = 1; bits <= 16; ++bits) {
            // Codes of one length are consecutive, so a single offset turns a code into its
            // value's index. With no 1-bit codes, two of 2 bits and one of 3, the 3-bit code is 4
            // and its offset 2 - 4 = -2, which leads to index 2.
            table.valueOffset[bits] = index - code;
            code += counts[bits - 1];
            index += counts[bits - 1];
            // A length without codes gets -1, which no code read can be less than or equal to, so
            // decoding goes on to the next length.
            table.maxCode[bits] = counts[bits - 1] > 0 ? code - 1 : -1;
            code <<= 1;
        }
        table.maxCode[17] = 0x7FFFFFFF;  // stops a code that matches nothing
        at += 17 + total;
    }
    return true;
}

bool Decode(BitReader& reader, const HuffmanTable& table, unsigned& value) {
    int32_t code = 0;
    for (int bits = 1; bits <= 16; ++bits) {
        unsigned bit = 0;
        if (!reader.Bit(bit)) {
            return false;
        }
        code = (code << 1) | static_cast<int32_t>(bit);
        // A code above the largest of its length is the start of a longer one. In the example of
        // the table builder, the bits 100 read as 1 (above -1), 2 (above 1) and then 4, which
        // matches at three bits.
        if (code <= table.maxCode[bits]) {
            const int32_t index = table.valueOffset[bits] + code;
            if (index < 0 || index > 255) {
                return false;
            }
            value = table.values[index];
            return true;
        }
    }
    return false;  // no code of 16 bits or fewer
}

// One 8 x 8 block: the DC difference, then run-length coded AC values.
bool SkipBlock(BitReader& reader, const ScanComponent& component) {
    unsigned size = 0;
    if (!Decode(reader, *component.dc, size) || !reader.Skip(size)) {
        return false;
    }
    // Counts the 63 AC positions. A block filled to the last one ends here without an end-of-block
    // code.
    for (unsigned k = 1; k < 64; ++k) {
        unsigned runAndSize = 0;
        if (!Decode(reader, *component.ac, runAndSize)) {
            return false;
        }
        const unsigned run = runAndSize >> 4;
        const unsigned bits = runAndSize & 0x0F;
        if (bits != 0) {
            // Passes over the zeros before a coefficient; the loop's own step counts the
            // coefficient. For 0x32 at k = 1, k becomes 4, two bits are skipped, and the next code
            // is for position 5.
            k += run;
            if (!reader.Skip(bits)) {
                return false;
            }
        } else if (run == 15) {
            // 0xF0 stands for sixteen zeros: fifteen here and one by the loop's step.
            k += 15;
        } else {
            break;  // end of block
        }
    }
    return true;
}

uint64_t CeilDivide(uint64_t a, uint64_t b) {
    return (a + b - 1) / b;
}

}  // namespace

bool JpegScanDataIsWhole(const uint8_t* bytes, size_t size) {
    HuffmanTable tables[2][4];
    Component components[kMaxComponents];
    int componentCount = 0;
    uint32_t width = 0;
    uint32_t height = 0;
    unsigned restartInterval = 0;
    bool sequentialHuffman = false;
    if (size < 2 || bytes[0] != 0xFF || bytes[1] != 0xD8) {
        return true;  // not a JPEG: the structure walk judges it
    }
    size_t at = 2;  // after the start-of-image marker
    for (;;) {
        while (at < size && bytes[at] != 0xFF) {
            ++at;  // stray bytes, skipped as decoders do
        }
        while (at < size && bytes[at] == 0xFF) {
            ++at;
        }
        // Needs the marker code and its two length bytes; the position never passes the size, so
        // the subtraction cannot wrap.
        if (size - at < 3) {
            return true;  // the structure walk judges a file this short
        }
        const uint8_t code = bytes[at];
        if (code == 0xD9 || (code >= 0xD0 && code <= 0xD7) || code == 0x01) {
            return true;  // no scan to judge
        }
        const size_t length = ReadBigEndian16(bytes + at + 1);
        // The length counts its own two bytes, hence the minimum of 2 and the payload of two less.
        if (length < 2 || length > size - at - 1) {
            return true;
        }
        const uint8_t* payload = bytes + at + 3;
        const size_t payloadLength = length - 2;
        // Moves past the segment before it is handled; for a start of scan this is where the coded
        // data begins.
        at += 1 + length;
        if (code == 0xC4) {
            if (!ReadHuffmanTables(payload, payloadLength, tables)) {
                return false;
            }
        } else if (code == 0xDD && payloadLength >= 2) {
            // Zero, also the starting value, means that the scan has no restart markers.
            restartInterval = ReadBigEndian16(payload);
        } else if (code >= 0xC0 && code <= 0xCF && code != 0xC4 && code != 0xC8 && code != 0xCC) {
            sequentialHuffman = code == 0xC0 || code == 0xC1;
            if (payloadLength < 6 || payload[5] == 0 || payload[5] > kMaxComponents ||
                payloadLength < 6 + 3 * size_t{payload[5]}) {
                return true;
            }
            height = ReadBigEndian16(payload + 1);
            width = ReadBigEndian16(payload + 3);
            componentCount = payload[5];
            for (int i = 0; i < componentCount; ++i) {
                const uint8_t* field = payload + 6 + 3 * i;
                // The high four bits are the horizontal factor and the low four the vertical one:
                // 0x21 gives 2 and 1. A zero is raised to 1, so that every component has blocks to
                // count.
                components[i] = Component{field[0], std::max(1u, unsigned{field[1]} >> 4), std::max(1u, unsigned{field[1]} & 0x0Fu)};
            }
        } else if (code == 0xDA) {
            // Before a frame header the flag is still false, so a scan that comes first is not
            // judged. The count test also keeps the scan array in bounds.
            if (!sequentialHuffman || payloadLength < 1 || payload[0] == 0 || payload[0] > componentCount ||
                payloadLength < 1 + 2 * size_t{payload[0]} || width == 0 || height == 0) {
                return true;
            }
            ScanComponent scan[kMaxComponents];
            const int scanCount = payload[0];
            for (int i = 0; i < scanCount; ++i) {
                const uint8_t id = payload[1 + 2 * i];
                const uint8_t selectors = payload[2 + 2 * i];
                const auto found = std::find_if(components, components + componentCount,
                                                [id](const Component& c) { return c.id == id; });
                const HuffmanTable& dc = tables[0][(selectors >> 4) & 3];
                const HuffmanTable& ac = tables[1][selectors & 3];
                if (found == components + componentCount || !dc.defined || !ac.defined) {
                    return true;  // the decoder's own default tables: not judged here
                }
                scan[i] = ScanComponent{static_cast<int>(found - components), &dc, &ac};
            }
            unsigned maxH = 1;
            unsigned maxV = 1;
            // The maxima cover the whole frame, even components absent from this scan, because
            // sampling factors are relative to them.
            for (int i = 0; i < componentCount; ++i) {
                maxH = std::max(maxH, components[i].h);
                maxV = std::max(maxV, components[i].v);
            }
            // One component alone is coded block by block; several are
            // interleaved, h x v blocks of each to a unit.
            uint64_t units = 0;
            if (scanCount == 1) {
                const Component& c = components[scan[0].frameIndex];
                // The component's own size is rounded up first, then its blocks: width 17 with
                // factor 1 of 2 gives 9 samples, so 2 blocks across.
                units = CeilDivide(CeilDivide(uint64_t{width} * c.h, maxH), 8) *
                        CeilDivide(CeilDivide(uint64_t{height} * c.v, maxV), 8);
            } else {
                // With both maxima 2, a unit covers 16 x 16 pixels, so 100 x 50 takes 7 x 4 = 28
                // units.
                units = CeilDivide(width, 8 * maxH) * CeilDivide(height, 8 * maxV);
            }
            BitReader reader{bytes, size, at};
            for (uint64_t unit = 0; unit < units; ++unit) {
                // Restarts fall between units, none before the first. With an interval of 4, unit
                // 4 asks for number 0 and unit 8 for number 1.
                if (restartInterval != 0 && unit != 0 && unit % restartInterval == 0 &&
                    !reader.Restart(static_cast<unsigned>(unit / restartInterval - 1))) {
                    return false;
                }
                for (int i = 0; i < scanCount; ++i) {
                    const Component& c = components[scan[i].frameIndex];
                    const unsigned blocks = scanCount == 1 ? 1 : c.h * c.v;
                    for (unsigned b = 0; b < blocks; ++b) {
                        if (!SkipBlock(reader, scan[i])) {
                            return false;
                        }
                    }
                }
            }
            // The verdict rests on this first scan alone; whatever follows its last block is not
            // read.
            return true;
        }
    }
}
