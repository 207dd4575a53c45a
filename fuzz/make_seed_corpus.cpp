// Writes small images of every kind the loader reads into a folder, as the
// starting corpus for the fuzzer: JPEGs of each coding and ink storage, and
// PNGs with and without alpha, and of the kinds games ship that the plain
// road decodes beside libpng (16-bit samples each with its own low byte,
// palettes with tRNS, grey with alpha); the PngSuite files are copied
// beside them.
#include <png.h>

#include <cstdio>
#include <exception>
#include <stdexcept>
#include <string>
#include <vector>

#include "fixture_images.h"

namespace {

// A PNG of the given depth and colour type, written straight by libpng from
// rows of packed samples; `palette` (RGB triples) and `alphas` for colour
// type 3.
void WriteRawPng(const std::string& path, int width, int height, int bitDepth, int colorType,
                 const std::vector<std::vector<uint8_t>>& rows, const std::vector<uint8_t>& palette = {},
                 const std::vector<uint8_t>& alphas = {}) {
    std::vector<png_color> colours;
    for (size_t i = 0; i + 2 < palette.size(); i += 3) {
        colours.push_back({palette[i], palette[i + 1], palette[i + 2]});
    }
    FILE* file = std::fopen(path.c_str(), "wb");
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
    if (file == nullptr || info == nullptr || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        if (file != nullptr) {
            std::fclose(file);
        }
        throw std::runtime_error("cannot write " + path);
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, width, height, bitDepth, colorType, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    if (!colours.empty()) {
        png_set_PLTE(png, info, colours.data(), static_cast<int>(colours.size()));
    }
    if (!alphas.empty()) {
        png_set_tRNS(png, info, alphas.data(), static_cast<int>(alphas.size()), nullptr);
    }
    png_write_info(png, info);
    for (const std::vector<uint8_t>& row : rows) {
        png_write_row(png, row.data());
    }
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    std::fclose(file);
}

// Rows of `channels` 16-bit samples, each with its own low byte, so that
// rounding to 8 bits differs from keeping the high byte.
std::vector<std::vector<uint8_t>> SixteenBitRows(int width, int height, int channels) {
    std::vector<std::vector<uint8_t>> rows(height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width * channels; ++x) {
            const unsigned value = (static_cast<unsigned>(x) * 40503u + static_cast<unsigned>(y) * 9973u) & 0xFFFF;
            rows[y].push_back(static_cast<uint8_t>(value >> 8));
            rows[y].push_back(static_cast<uint8_t>(value));
        }
    }
    return rows;
}

Picture Pattern(int width, int height, int channels) {
    Picture picture = SolidPicture(width, height, channels, 0, 0, 0);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            uint8_t* p = picture.At(x, y);
            p[0] = static_cast<uint8_t>(x * 255 / width);
            p[1] = static_cast<uint8_t>(y * 255 / height);
            p[2] = static_cast<uint8_t>((x * 7 + y * 13) & 0xFF);
            if (channels == 4) {
                p[3] = static_cast<uint8_t>((x + y) * 16);
            }
        }
    }
    return picture;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_seed_corpus FOLDER\n");
        return 2;
    }
    const std::string folder = argv[1];
    try {
        const Picture colour = Pattern(19, 13, 3);
        WriteJpeg(folder + "/baseline.jpg", colour, 75, JpegKind::kBaseline);
        WriteJpeg(folder + "/progressive.jpg", colour, 75, JpegKind::kProgressive);
        WriteJpeg(folder + "/arithmetic.jpg", colour, 75, JpegKind::kArithmetic);
        WriteJpeg(folder + "/grey.jpg", colour, 75, JpegKind::kGrey);
        std::vector<uint8_t> inks;
        for (int i = 0; i < 16 * 8; ++i) {
            inks.insert(inks.end(), {static_cast<uint8_t>(i * 2), 40, 200, static_cast<uint8_t>(255 - i)});
        }
        WriteCmykJpeg(folder + "/cmyk.jpg", 16, 8, inks, InkJpeg::kPlain);
        WriteCmykJpeg(folder + "/cmyk-adobe.jpg", 16, 8, inks, InkJpeg::kAdobeCmyk);
        WriteCmykJpeg(folder + "/ycck-adobe.jpg", 16, 8, inks, InkJpeg::kAdobeYcck);
        WritePng(folder + "/rgb.png", Pattern(11, 7, 3));
        WritePng(folder + "/rgba.png", Pattern(11, 7, 4));
        WriteRawPng(folder + "/rgba16.png", 9, 5, 16, PNG_COLOR_TYPE_RGBA, SixteenBitRows(9, 5, 4));
        WriteRawPng(folder + "/rgb16.png", 9, 5, 16, PNG_COLOR_TYPE_RGB, SixteenBitRows(9, 5, 3));
        WriteRawPng(folder + "/grey-alpha16.png", 9, 5, 16, PNG_COLOR_TYPE_GRAY_ALPHA, SixteenBitRows(9, 5, 2));
        std::vector<std::vector<uint8_t>> greyAlpha(5), indices(5), packed(5);
        for (int y = 0; y < 5; ++y) {
            for (int x = 0; x < 9; ++x) {
                greyAlpha[y].insert(greyAlpha[y].end(), {static_cast<uint8_t>(x * 28), static_cast<uint8_t>(y * 60)});
                indices[y].push_back(static_cast<uint8_t>((x + y) % 5));
            }
            // Two bits a pixel, the first in the high bits: 9 pixels in 3 bytes.
            for (int x = 0; x < 9; x += 4) {
                uint8_t byte = 0;
                for (int i = 0; i < 4 && x + i < 9; ++i) {
                    byte |= static_cast<uint8_t>(((x + i + y) % 4) << (6 - 2 * i));
                }
                packed[y].push_back(byte);
            }
        }
        WriteRawPng(folder + "/grey-alpha.png", 9, 5, 8, PNG_COLOR_TYPE_GRAY_ALPHA, greyAlpha);
        const std::vector<uint8_t> palette = {10, 20, 30, 200, 40, 40, 40, 200, 40, 250, 250, 250, 0, 0, 0};
        WriteRawPng(folder + "/palette-trns.png", 9, 5, 8, PNG_COLOR_TYPE_PALETTE, indices, palette, {0, 128, 255});
        WriteRawPng(folder + "/palette2.png", 9, 5, 2, PNG_COLOR_TYPE_PALETTE, packed,
                    std::vector<uint8_t>(palette.begin(), palette.begin() + 12));
    } catch (const std::exception& error) {
        std::fprintf(stderr, "make_seed_corpus: %s\n", error.what());
        return 1;
    }
    return 0;
}
