// What a JPEG may make any platform's decoder do, the same everywhere. The
// structure walk (jpeg_structure.cpp) holds every file to these limits
// before a decoder starts; the decoder is given none of its own.
#pragma once

#include <cstdint>

// Ordinary progressive files have about ten scans; thousands of tiny scans
// would make the decoder walk the whole image thousands of times.
constexpr int kMaxJpegScans = 100;
// A Huffman-coded file spends at least a bit on every block of 64 pixels of
// at least one component, so real files stay far below this; only a stream
// that ends early and is padded out by the decoder (arithmetic coding may
// be) could declare a huge image in a few hundred bytes.
constexpr uint64_t kMaxJpegPixelsPerByte = 65536;
// The decoder's working memory beyond the pixels themselves: the coefficient
// buffers of progressive and multi-scan files (128 bytes a block), about 89
// megapixels at full colour resolution, 178 with the usual halved chroma.
// (libjpeg's own small tables and row buffers come on top.)
constexpr uint64_t kMaxJpegWorkingMemory = uint64_t{512} * 1024 * 1024;
