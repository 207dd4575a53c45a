// Building damaged and hostile image files byte by byte: PNG chunks with
// right or broken checksums, and JPEGs from the fixture writer with their
// declared size, padding or scans altered.
#pragma once

#include <cstdint>
#include <string>

#include "fixture_images.h"

extern const std::string kPngSignatureText;

// One PNG chunk: length, type, data and CRC; or the same with its CRC off by one.
std::string PngChunk(const std::string& type, const std::string& data);
std::string BrokenPngChunk(const std::string& type, const std::string& data);
// The 13 data bytes of an IHDR chunk.
std::string PngHeaderData(uint32_t width, uint32_t height, int depth, int colorType, int interlace = 0);
// A zlib stream, as IDAT carries it, with a window of 2^windowBits bytes
// (9 to 15; libpng writes small images with a window just large enough).
std::string Deflate(const std::string& raw, int windowBits = 15);

// Rows of an 8 x 8 RGB image, each led by filter type 0 (`rows` of them).
std::string RgbRows(int rows = 8);
// An 8 x 8 RGB PNG with `beforeData` between IHDR and IDAT and `afterEnd`
// after IEND.
std::string RgbPng(const std::string& beforeData = "", const std::string& afterEnd = "");
// An 8 x 8 palette PNG of `entries` colours whose pixels are index 0 except
// the last one (bottom right), which is `lastIndex`.
std::string PalettePng(int entries, uint8_t lastIndex, bool interlaced = false);

// A 64 x 48 colour JPEG of the given coding, as the fixture writer makes it.
std::string JpegBytes(JpegKind kind);
// Where the marker with this code starts (its 0xFF byte) among the segments
// before the first scan; npos when absent.
size_t FindJpegMarker(const std::string& jpeg, unsigned char code);
// The same JPEG with another size in its frame header.
std::string WithJpegSize(std::string jpeg, uint16_t width, uint16_t height);
// The same JPEG with a comment of `length` bytes right after SOI.
std::string WithJpegComment(const std::string& jpeg, size_t length);
// Where the coded data of the first scan starts.
size_t FirstJpegScanData(const std::string& jpeg);
// A 16 x 16 progressive JPEG with one DC scan and then one scan per AC
// coefficient and component: 64 scans for grey, 190 for colour. With
// `progressive` false, the same image in one baseline scan.
std::string OneCoefficientPerScanJpeg(bool colour, bool progressive = true);
