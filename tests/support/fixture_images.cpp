/*
 * Turns pixel buffers into PNG and JPEG files and back, and moves whole files as byte strings. PNG
 * goes through libpng's simplified image interface, whose failures become std::runtime_error. Both
 * JPEG writers only prepare packed samples and a settings callback, then leave the libjpeg call
 * sequence to CompressJpeg; ReadJpeg runs the decoding counterpart itself. A JPEG path that cannot
 * be opened throws, while an error inside libjpeg ends the process through its standard handler.
 */
#include "fixture_images.h"

#include <stdio.h>

#include <jpeglib.h>
#include <png.h>

#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <stdexcept>

// `a` matters only with 4 channels; with 3 it is ignored, since p[3] would be the next pixel's red
// or lie past the end.
Picture SolidPicture(int width, int height, int channels, uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
    Picture picture{width, height, channels, {}};
    picture.pixels.resize(static_cast<size_t>(width) * height * channels);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            uint8_t* p = picture.At(x, y);
            p[0] = r;
            p[1] = g;
            p[2] = b;
            if (channels == 4) {
                p[3] = a;
            }
        }
    }
    return picture;
}

void WritePng(const std::string& path, const Picture& picture) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(picture.width);
    image.height = static_cast<png_uint_32>(picture.height);
    image.format = picture.channels == 4 ? PNG_FORMAT_RGBA : PNG_FORMAT_RGB;
    // A row stride of 0 tells libpng that rows are packed without padding, which is how Picture
    // lays them out.
    if (!png_image_write_to_file(&image, path.c_str(), 0, picture.pixels.data(), 0, nullptr)) {
        throw std::runtime_error("cannot write " + path + ": " + image.message);
    }
}

namespace {

struct FileCloser {
    void operator()(FILE* file) const { std::fclose(file); }
};
using FilePtr = std::unique_ptr<FILE, FileCloser>;

FilePtr OpenOrThrow(const std::string& path, const char* mode) {
    // When fopen fails the pointer is null, and unique_ptr does not call its deleter on null, so
    // the throw below never reaches fclose(nullptr).
    FilePtr file(std::fopen(path.c_str(), mode));
    if (!file) {
        throw std::runtime_error("cannot open " + path);
    }
    return file;
}

// Opens `path`, sets the encoder up for the given samples, lets `configure`
// adjust libjpeg's defaults and compresses every row. Fixtures are made from
// known-good data: libjpeg's default error exit is fine.
void CompressJpeg(const std::string& path, int width, int height, int components, J_COLOR_SPACE space,
                  const uint8_t* samples, const std::function<void(jpeg_compress_struct&)>& configure) {
    FilePtr file = OpenOrThrow(path, "wb");
    jpeg_compress_struct encoder{};
    jpeg_error_mgr errors{};
    encoder.err = jpeg_std_error(&errors);
    jpeg_create_compress(&encoder);
    jpeg_stdio_dest(&encoder, file.get());
    encoder.image_width = static_cast<JDIMENSION>(width);
    encoder.image_height = static_cast<JDIMENSION>(height);
    encoder.input_components = components;
    encoder.in_color_space = space;
    // The defaults are derived from in_color_space, so that field has to be set first. They also
    // overwrite quality, scan and marker settings, which is why `configure` runs after this call
    // and before compression starts.
    jpeg_set_defaults(&encoder);
    configure(encoder);
    jpeg_start_compress(&encoder, TRUE);
    const size_t rowBytes = static_cast<size_t>(width) * components;
    while (encoder.next_scanline < encoder.image_height) {
        // JSAMPROW is not const although the encoder only reads the row. With width 64 and 3
        // components rowBytes is 192, so scanline 2 starts at byte 384.
        JSAMPROW row = const_cast<uint8_t*>(samples + encoder.next_scanline * rowBytes);
        jpeg_write_scanlines(&encoder, &row, 1);
    }
    // Writes the remaining buffered data and the end marker to the FILE, so it has to come before
    // `file` closes on return.
    jpeg_finish_compress(&encoder);
    jpeg_destroy_compress(&encoder);
}

}  // namespace

void WriteJpeg(const std::string& path, const Picture& picture, int quality, JpegKind kind) {
    const bool grey = kind == JpegKind::kGrey;
    const int components = grey ? 1 : 3;
    std::vector<uint8_t> samples;
    samples.reserve(static_cast<size_t>(picture.width) * picture.height * components);
    for (int y = 0; y < picture.height; ++y) {
        for (int x = 0; x < picture.width; ++x) {
            // Copies just the leading bytes of each pixel: red alone for grey, or r, g, b with any
            // alpha dropped, which gives the packed rows CompressJpeg expects.
            samples.insert(samples.end(), picture.At(x, y), picture.At(x, y) + components);
        }
    }
    CompressJpeg(path, picture.width, picture.height, components, grey ? JCS_GRAYSCALE : JCS_RGB, samples.data(),
                 [&](jpeg_compress_struct& encoder) {
                     jpeg_set_quality(&encoder, quality, TRUE);
                     if (kind == JpegKind::kProgressive) {
                         jpeg_simple_progression(&encoder);
                     }
                     encoder.arith_code = kind == JpegKind::kArithmetic ? TRUE : FALSE;
                 });
}

void WriteCmykJpeg(const std::string& path, int width, int height, const std::vector<uint8_t>& inks, InkJpeg kind) {
    const bool adobeInverted = kind != InkJpeg::kPlain;
    std::vector<uint8_t> stored = inks;
    if (adobeInverted) {
        for (uint8_t& ink : stored) {
            // Full ink, 255, is stored as 0 and no ink as 255. The work is done on a copy, so the
            // caller's inks stay as they were.
            ink = static_cast<uint8_t>(255 - ink);
        }
    }
    CompressJpeg(path, width, height, 4, JCS_CMYK, stored.data(), [&](jpeg_compress_struct& encoder) {
        // jpeg_set_colorspace also sets write_Adobe_marker, turning it on for CMYK, so the marker
        // choice below must follow it or plain files would carry the marker too.
        jpeg_set_colorspace(&encoder, kind == InkJpeg::kAdobeYcck ? JCS_YCCK : JCS_CMYK);
        jpeg_set_quality(&encoder, 100, TRUE);
        encoder.write_Adobe_marker = adobeInverted ? TRUE : FALSE;
    });
}

Picture ReadPng(const std::string& path) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) {
        throw std::runtime_error("cannot read " + path + ": " + image.message);
    }
    const bool alpha = (image.format & PNG_FORMAT_FLAG_ALPHA) != 0;
    // Setting the format between the two read calls makes libpng convert grey, palette or 16-bit
    // input to 8-bit RGB(A). PNG_IMAGE_SIZE below depends on this format, so the buffer is sized
    // afterwards.
    image.format = alpha ? PNG_FORMAT_RGBA : PNG_FORMAT_RGB;
    Picture picture{static_cast<int>(image.width), static_cast<int>(image.height), alpha ? 4 : 3, {}};
    picture.pixels.resize(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, picture.pixels.data(), 0, nullptr)) {
        throw std::runtime_error("cannot read " + path + ": " + image.message);
    }
    return picture;
}

Picture ReadJpeg(const std::string& path) {
    FilePtr file = OpenOrThrow(path, "rb");
    jpeg_decompress_struct decoder{};
    jpeg_error_mgr errors{};
    decoder.err = jpeg_std_error(&errors);
    jpeg_create_decompress(&decoder);
    jpeg_stdio_src(&decoder, file.get());
    jpeg_read_header(&decoder, TRUE);
    // Reading the header picks a default output colour space, so the override goes after it and
    // before decompression starts. Greyscale files then also yield three channels.
    decoder.out_color_space = JCS_RGB;
    jpeg_start_decompress(&decoder);
    Picture picture{static_cast<int>(decoder.output_width), static_cast<int>(decoder.output_height), 3, {}};
    picture.pixels.resize(static_cast<size_t>(picture.width) * picture.height * 3);
    while (decoder.output_scanline < decoder.output_height) {
        JSAMPROW row = picture.At(0, static_cast<int>(decoder.output_scanline));
        jpeg_read_scanlines(&decoder, &row, 1);
    }
    jpeg_finish_decompress(&decoder);
    jpeg_destroy_decompress(&decoder);
    return picture;
}

std::string ReadFileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        throw std::runtime_error("cannot read " + path);
    }
    std::ostringstream bytes;
    // An empty file makes this insertion set failbit on `bytes`; nothing tests that, so the result
    // is simply an empty string.
    bytes << in.rdbuf();
    return bytes.str();
}

void WriteFileBytes(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
    // Tested after the insertion, so a path that could not be opened is reported here as well.
    if (!out) {
        throw std::runtime_error("cannot write " + path);
    }
}
