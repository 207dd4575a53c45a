/*
 * Builds PNG and JPEG byte strings whose structure can be bent in one chosen place while the rest
 * stays well formed. PNGs are assembled from chunks: header data, optional palette and deflated
 * rows are each wrapped by PngChunk, which computes length and checksum. JPEGs are first encoded
 * by libjpeg into a scratch folder and read back. The editing helpers then walk the marker
 * segments to find the frame header or first scan, and return offsets or altered copies. No state
 * is shared between calls.
 */
#include "hostile_images.h"

#include <stdio.h>  // jpeglib.h needs FILE and size_t first

#include <jpeglib.h>
#include <zlib.h>

#include <stdexcept>
#include <vector>

#include "scratch_folder.h"

namespace {

std::string Be32(uint32_t value) {
    return {static_cast<char>(value >> 24), static_cast<char>(value >> 16), static_cast<char>(value >> 8),
            static_cast<char>(value)};
}

uint32_t Crc(const std::string& bytes) {
    return static_cast<uint32_t>(
        crc32(0, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size())));
}

// The stored length is big-endian and counts its own two bytes but not the two marker bytes, so
// the next segment starts at marker + 2 + length. The caller must ensure that marker + 3 is inside
// the string.
size_t SegmentLength(const std::string& jpeg, size_t marker) {
    return (static_cast<unsigned char>(jpeg[marker + 2]) << 8) | static_cast<unsigned char>(jpeg[marker + 3]);
}

}  // namespace

const std::string kPngSignatureText("\x89PNG\r\n\x1a\n", 8);

// The length counts only `data`, while the CRC covers type and data but not the length. An empty
// IEND is therefore 12 bytes: four zeros, the type and its CRC.
std::string PngChunk(const std::string& type, const std::string& data) {
    return Be32(static_cast<uint32_t>(data.size())) + type + data + Be32(Crc(type + data));
}

std::string BrokenPngChunk(const std::string& type, const std::string& data) {
    std::string chunk = PngChunk(type, data);
    // Flipping one bit of the last CRC byte always gives a wrong checksum, while the length still
    // leads to the next chunk.
    chunk.back() = static_cast<char>(chunk.back() ^ 1);
    return chunk;
}

std::string PngHeaderData(uint32_t width, uint32_t height, int depth, int colorType, int interlace) {
    // Two 4-byte sizes and five single bytes make 13. The two fixed zeros are the compression and
    // filter methods, the only values PNG defines.
    return Be32(width) + Be32(height) +
           std::string{static_cast<char>(depth), static_cast<char>(colorType), 0, 0, static_cast<char>(interlace)};
}

std::string Deflate(const std::string& raw, int windowBits) {
    z_stream stream{};
    if (deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
        throw std::runtime_error("deflateInit2 failed");
    }
    // deflateBound gives an upper limit for this input, so a single deflate call with Z_FINISH has
    // room to complete the stream.
    std::string packed(deflateBound(&stream, static_cast<uLong>(raw.size())), '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(raw.data()));
    stream.avail_in = static_cast<uInt>(raw.size());
    stream.next_out = reinterpret_cast<Bytef*>(packed.data());
    stream.avail_out = static_cast<uInt>(packed.size());
    const int result = deflate(&stream, Z_FINISH);
    packed.resize(stream.total_out);
    deflateEnd(&stream);
    // Checked only after deflateEnd, so the stream's memory is released on the failing path too.
    if (result != Z_STREAM_END) {
        throw std::runtime_error("deflate failed");
    }
    return packed;
}

std::string RgbRows(int rows) {
    std::string raw;
    for (int y = 0; y < rows; ++y) {
        // Each row is 1 filter byte plus 8 x 3 samples, 25 bytes, so the default 8 rows make 200.
        // Another row count gives data shorter or longer than an 8 x 8 header promises.
        raw.push_back('\0');
        for (int x = 0; x < 8; ++x) {
            raw += {static_cast<char>(x * 30), static_cast<char>(y * 30), static_cast<char>(x * y)};
        }
    }
    return raw;
}

std::string RgbPng(const std::string& beforeData, const std::string& afterEnd) {
    // `beforeData` and `afterEnd` are inserted verbatim, so callers supply complete chunks
    // themselves, intact or broken.
    return kPngSignatureText + PngChunk("IHDR", PngHeaderData(8, 8, 8, 2)) + beforeData +
           PngChunk("IDAT", Deflate(RgbRows())) + PngChunk("IEND", "") + afterEnd;
}

// `lastIndex` is not checked against `entries`: with 4 entries, indices 0 to 3 exist and a last
// pixel of 4 points past the palette.
std::string PalettePng(int entries, uint8_t lastIndex, bool interlaced) {
    std::string palette;
    for (int i = 0; i < entries; ++i) {
        palette += {static_cast<char>(i * 40), static_cast<char>(200 - i * 40), 7};
    }
    // Adam7 splits an 8 x 8 image into passes of 1 x 1, 1 x 1, 2 x 1, 2 x 2,
    // 4 x 2, 4 x 4 and 8 x 4 pixels; pixel (7, 7) is the last of the last.
    const int passWidth[7] = {1, 1, 2, 2, 4, 4, 8};
    // Width times rows summed over the passes is 1 + 1 + 2 + 4 + 8 + 16 + 32 = 64, so each pixel
    // appears once. With a filter byte for each of the 15 pass rows, the raw data is 79 bytes,
    // against 72 without interlacing.
    const int passRows[7] = {1, 1, 1, 2, 2, 4, 4};
    const int passes = interlaced ? 7 : 1;
    std::string raw;
    for (int pass = 0; pass < passes; ++pass) {
        const int width = interlaced ? passWidth[pass] : 8;
        const int rows = interlaced ? passRows[pass] : 8;
        for (int y = 0; y < rows; ++y) {
            raw.push_back('\0');
            for (int x = 0; x < width; ++x) {
                const bool last = pass == passes - 1 && y == rows - 1 && x == width - 1;
                raw.push_back(static_cast<char>(last ? lastIndex : 0));
            }
        }
    }
    return kPngSignatureText + PngChunk("IHDR", PngHeaderData(8, 8, 8, 3, interlaced ? 1 : 0)) +
           PngChunk("PLTE", palette) + PngChunk("IDAT", Deflate(raw)) + PngChunk("IEND", "");
}

std::string JpegBytes(JpegKind kind) {
    ScratchFolder folder;
    const int width = 64, height = 48;
    Picture picture = SolidPicture(width, height, 3, 0, 0, 0);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            uint8_t* p = picture.At(x, y);
            // The largest values are 63 * 4 = 252, 47 * 5 = 235 and 63 * 3 = 189, so no channel
            // wraps.
            p[0] = static_cast<uint8_t>(x * 4);
            p[1] = static_cast<uint8_t>(y * 5);
            p[2] = static_cast<uint8_t>((x ^ y) * 3);
        }
    }
    WriteJpeg(folder / "a.jpg", picture, 85, kind);
    return ReadFileBytes(folder / "a.jpg");
}

size_t FindJpegMarker(const std::string& jpeg, unsigned char code) {
    size_t at = 2;
    // Starts after the two SOI bytes. Requiring four more bytes keeps the marker and length reads
    // in range, and a position without 0xFF ends the search as not found.
    while (at + 4 <= jpeg.size() && static_cast<unsigned char>(jpeg[at]) == 0xFF) {
        const unsigned char marker = static_cast<unsigned char>(jpeg[at + 1]);
        // Compared before the scan check below, so that searching for 0xDA itself succeeds.
        if (marker == code) {
            return at;
        }
        if (marker == 0xDA) {
            break;  // coded data follows
        }
        at += 2 + SegmentLength(jpeg, at);
    }
    return std::string::npos;
}

std::string WithJpegSize(std::string jpeg, uint16_t width, uint16_t height) {
    size_t frame = std::string::npos;
    // Baseline, extended, progressive and the two arithmetic frame codes are tried in turn, and
    // the first one found is kept.
    for (unsigned char code : {0xC0, 0xC1, 0xC2, 0xC9, 0xCA}) {
        frame = frame == std::string::npos ? FindJpegMarker(jpeg, code) : frame;
    }
    if (frame == std::string::npos) {
        throw std::runtime_error("no frame header");
    }
    // Marker, length and the precision byte take up offsets 0 to 4, then height comes before
    // width. A height of 300 is stored as 0x01 0x2C.
    jpeg[frame + 5] = static_cast<char>(height >> 8);
    jpeg[frame + 6] = static_cast<char>(height);
    jpeg[frame + 7] = static_cast<char>(width >> 8);
    jpeg[frame + 8] = static_cast<char>(width);
    return jpeg;
}

std::string WithJpegComment(const std::string& jpeg, size_t length) {
    // The segment length includes its own two bytes, so 5 comment bytes are stored as 7. The field
    // has 16 bits, so `length` can be at most 65533 for it to match the data.
    const size_t size = length + 2;
    return jpeg.substr(0, 2) + "\xFF\xFE" + std::string{static_cast<char>(size >> 8), static_cast<char>(size)} +
           std::string(length, 'c') + jpeg.substr(2);
}

size_t FirstJpegScanData(const std::string& jpeg) {
    const size_t scan = FindJpegMarker(jpeg, 0xDA);
    if (scan == std::string::npos) {
        throw std::runtime_error("no scan");
    }
    // Skips the scan header: with three components its length is 12, so coded data begins 14 bytes
    // after the marker.
    return scan + 2 + SegmentLength(jpeg, scan);
}

std::string OneCoefficientPerScanJpeg(bool colour, bool progressive) {
    ScratchFolder folder;
    const std::string path = folder / "scans.jpg";
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        throw std::runtime_error("cannot write " + path);
    }
    jpeg_compress_struct encoder;
    jpeg_error_mgr errors;
    encoder.err = jpeg_std_error(&errors);
    jpeg_create_compress(&encoder);
    jpeg_stdio_dest(&encoder, file);
    encoder.image_width = 16;
    encoder.image_height = 16;
    encoder.input_components = colour ? 3 : 1;
    encoder.in_color_space = colour ? JCS_RGB : JCS_GRAYSCALE;
    jpeg_set_defaults(&encoder);
    const int components = encoder.num_components;
    // The one value-initialised entry has Ss and Se at 0, which makes it the DC scan. Progressive
    // mode lets all components share that scan, but each AC scan may hold only one, hence the
    // loops per component below.
    std::vector<jpeg_scan_info> scans(1);
    scans[0].comps_in_scan = components;
    for (int c = 0; c < components; ++c) {
        scans[0].component_index[c] = c;
    }
    for (int c = 0; c < components; ++c) {
        for (int k = 1; k < 64; ++k) {
            jpeg_scan_info scan{};
            scan.comps_in_scan = 1;
            scan.component_index[0] = c;
            scan.Ss = k;
            scan.Se = k;
            scans.push_back(scan);
        }
    }
    if (progressive) {
        // The encoder keeps this pointer rather than a copy, so it is taken once `scans` has
        // stopped growing, and the vector has to live until compression ends.
        encoder.scan_info = scans.data();
        encoder.num_scans = static_cast<int>(scans.size());
    }
    jpeg_start_compress(&encoder, TRUE);
    std::vector<JSAMPLE> row(16 * static_cast<size_t>(encoder.input_components));
    while (encoder.next_scanline < encoder.image_height) {
        for (size_t i = 0; i < row.size(); ++i) {
            row[i] = static_cast<JSAMPLE>((i * 37 + encoder.next_scanline * 11) & 0xFF);
        }
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&encoder, rows, 1);
    }
    jpeg_finish_compress(&encoder);
    jpeg_destroy_compress(&encoder);
    // Closed before reading back, because bytes still in the FILE buffer would be missing from the
    // result.
    std::fclose(file);
    return ReadFileBytes(path);
}
