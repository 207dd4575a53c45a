/*
 * Decodes one JPEG from start to end with libjpeg's defaults, overwriting a single band of rows so
 * that memory use does not grow with image height.
 */
#include "bench/jpeg_alone.h"

#include <stdio.h>  // jpeglib.h needs FILE and size_t first

#include <jpeglib.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

void DecodeJpegAlone(const char* path) {
    FILE* file = std::fopen(path, "rb");
    if (file == nullptr) {
        std::fprintf(stderr, "cannot open %s\n", path);
        std::exit(1);
    }
    jpeg_decompress_struct decoder;
    jpeg_error_mgr errors;
    // The error manager must be in place before the decoder is created, since creation itself can
    // report an error through it.
    decoder.err = jpeg_std_error(&errors);  // exits on a damaged file
    jpeg_create_decompress(&decoder);
    jpeg_stdio_src(&decoder, file);
    jpeg_read_header(&decoder, TRUE);
    jpeg_start_decompress(&decoder);
    const size_t rowBytes = size_t{decoder.output_width} * decoder.output_components;
    // Output sizes and the recommended band height are only valid once jpeg_start_decompress has
    // run.
    const int bandRows = decoder.rec_outbuf_height;
    std::vector<JSAMPLE> band(rowBytes * bandRows);
    std::vector<JSAMPROW> rows(bandRows);
    for (int i = 0; i < bandRows; ++i) {
        rows[i] = band.data() + rowBytes * i;
    }
    while (decoder.output_scanline < decoder.output_height) {
        // A call may deliver fewer rows than asked for; the library advances output_scanline by
        // the real count, which ends the loop.
        jpeg_read_scanlines(&decoder, rows.data(), bandRows);
    }
    jpeg_finish_decompress(&decoder);
    jpeg_destroy_decompress(&decoder);
    std::fclose(file);
}
