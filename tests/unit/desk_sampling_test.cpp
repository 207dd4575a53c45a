// Desk sampling decodes a desk band by band and adds each band to the sums
// as it arrives; the result must be the average of the whole decoded image.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "color/average_color.h"
#include "tool_surfaces.h"
#include "fixture_images.h"
#include "scratch_folder.h"

namespace {

enum class DeskFile { kBaseline, kProgressive, kArithmetic, kGrey, kAdobeCmyk, kPlainCmyk, kPng };

struct DeskCase {
    const char* name;
    int width;
    int height;
    DeskFile file;
};

void PrintTo(const DeskCase& c, std::ostream* os) { *os << c.name; }

class DeskSampling : public ::testing::TestWithParam<DeskCase> {};

// Every kind of JPEG, heights on both sides of a band of rows, and a PNG
// desk. Rows differ strongly, so a band lost or counted twice moves the
// average.
TEST_P(DeskSampling, ByBandsEqualsAveragingTheWholeImage) {
    const DeskCase& c = GetParam();
    Picture picture = SolidPicture(c.width, c.height, 3, 0, 0, 0);
    std::vector<uint8_t> inks;
    for (int y = 0; y < c.height; ++y) {
        for (int x = 0; x < c.width; ++x) {
            uint8_t* pixel = picture.At(x, y);
            pixel[0] = static_cast<uint8_t>(y * 97);
            pixel[1] = static_cast<uint8_t>(y * 53 + x);
            pixel[2] = static_cast<uint8_t>(x * 7 + y * 151);
            inks.insert(inks.end(), {pixel[0], pixel[1], pixel[2], static_cast<uint8_t>(y * 29)});
        }
    }
    ScratchFolder folder;
    const std::string path = folder / "desk.jpg";
    switch (c.file) {
        case DeskFile::kBaseline:
            WriteJpeg(path, picture, 90, JpegKind::kBaseline);
            break;
        case DeskFile::kProgressive:
            WriteJpeg(path, picture, 90, JpegKind::kProgressive);
            break;
        case DeskFile::kArithmetic:
            WriteJpeg(path, picture, 90, JpegKind::kArithmetic);
            break;
        case DeskFile::kGrey:
            WriteJpeg(path, picture, 90, JpegKind::kGrey);
            break;
        case DeskFile::kAdobeCmyk:
            WriteCmykJpeg(path, c.width, c.height, inks, InkJpeg::kAdobeCmyk);
            break;
        case DeskFile::kPlainCmyk:
            WriteCmykJpeg(path, c.width, c.height, inks, InkJpeg::kPlain);
            break;
        case DeskFile::kPng:
            WritePng(path, picture);  // content, not the name, tells the format
            break;
    }
    ImageSurface whole;
    ASSERT_TRUE(LoadImageSurface(whole, path));
    const ColorRGBA expected = AverageSurfaceColor(whole);

    const ColorRGBA sampled = GetAverageColor(path);
    EXPECT_EQ(sampled.r, expected.r);
    EXPECT_EQ(sampled.g, expected.g);
    EXPECT_EQ(sampled.b, expected.b);

    // As a run samples it: from the file read once, before the run started.
    OpenedDesk desk = OpenDesk(path);
    ASSERT_TRUE(desk.opened);
    EXPECT_GE(SamplingBytes(desk, desk), 2 * desk.image.file.size);
    const ColorRGBA opened = GetAverageColor(path, std::move(desk));
    EXPECT_EQ(opened.r, expected.r);
    EXPECT_EQ(opened.g, expected.g);
    EXPECT_EQ(opened.b, expected.b);
}

INSTANTIATE_TEST_SUITE_P(Desks, DeskSampling,
                         ::testing::Values(DeskCase{"singlePixel", 1, 1, DeskFile::kBaseline},
                                           DeskCase{"oneBand", 40, 16, DeskFile::kBaseline},
                                           DeskCase{"bandAndARow", 37, 17, DeskFile::kBaseline},
                                           DeskCase{"threeBands", 50, 47, DeskFile::kBaseline},
                                           DeskCase{"progressive", 45, 40, DeskFile::kProgressive},
                                           DeskCase{"arithmetic", 30, 20, DeskFile::kArithmetic},
                                           DeskCase{"grey", 33, 18, DeskFile::kGrey},
                                           DeskCase{"adobeCmyk", 21, 35, DeskFile::kAdobeCmyk},
                                           DeskCase{"plainCmyk", 19, 33, DeskFile::kPlainCmyk},
                                           DeskCase{"png", 23, 41, DeskFile::kPng}),
                         [](const ::testing::TestParamInfo<DeskCase>& info) { return info.param.name; });

}  // namespace
