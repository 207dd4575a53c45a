// Writes small images of every kind the loader reads into a folder, as the
// starting corpus for the fuzzer: JPEGs of each coding and ink storage, and
// PNGs with and without alpha (the PngSuite files are copied beside them).
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "fixture_images.h"

namespace {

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
    } catch (const std::exception& error) {
        std::fprintf(stderr, "make_seed_corpus: %s\n", error.what());
        return 1;
    }
    return 0;
}
