// Stepping through a JPEG's Huffman codes to tell whether its data holds
// every block: what the Windows build asks before GDI+ would paint over a
// short or broken scan. Checked against files libjpeg writes.
#include "platform/shared/jpeg_scan_check.h"

#include <gtest/gtest.h>

#include <string>

#include "hostile_images.h"
#include "scratch_folder.h"

namespace {

// Detail in every block, so that no block codes as a bare end of block.
Picture NoisyPicture(int width, int height) {
    Picture picture = SolidPicture(width, height, 3, 0, 0, 0);
    for (size_t i = 0; i < picture.pixels.size(); ++i) {
        picture.pixels[i] = static_cast<uint8_t>((i * 2654435761u) >> 13);
    }
    return picture;
}

bool IsWhole(const std::string& jpeg) {
    return JpegScanDataIsWhole(reinterpret_cast<const uint8_t*>(jpeg.data()), jpeg.size());
}

TEST(JpegScanCheck, WholeFilesOfEveryLayoutAreWhole) {
    const Picture pattern = NoisyPicture(37, 23);
    ScratchFolder folder;
    for (const JpegKind kind : {JpegKind::kBaseline, JpegKind::kGrey}) {
        WriteJpeg(folder / "pattern.jpg", pattern, 85, kind);
        const std::string jpeg = ReadFileBytes(folder / "pattern.jpg");
        EXPECT_TRUE(IsWhole(jpeg)) << static_cast<int>(kind);
        // Some encoders leave out the end marker; the data is still whole.
        EXPECT_TRUE(IsWhole(jpeg.substr(0, jpeg.size() - 2))) << static_cast<int>(kind);
    }
    EXPECT_TRUE(IsWhole(JpegBytes(JpegKind::kBaseline)));
    EXPECT_TRUE(IsWhole(OneCoefficientPerScanJpeg(false, false)));
}

TEST(JpegScanCheck, EveryCutInsideTheDataIsShort) {
    const std::string jpeg = JpegBytes(JpegKind::kBaseline);
    const size_t dataStart = FirstJpegScanData(jpeg);
    for (size_t length = dataStart; length + 2 < jpeg.size(); length += 7) {
        EXPECT_FALSE(IsWhole(jpeg.substr(0, length))) << "cut at " << length;
    }
}

TEST(JpegScanCheck, AMarkerInsideTheDataBreaksItOff) {
    const std::string jpeg = JpegBytes(JpegKind::kBaseline);
    const size_t middle = (FirstJpegScanData(jpeg) + jpeg.size()) / 2;
    EXPECT_FALSE(IsWhole(jpeg.substr(0, middle) + "\xFF\xD9" + jpeg.substr(middle)));
}

// Progressive and arithmetic coding are left to the decoder.
TEST(JpegScanCheck, OtherCodingsAreNotJudged) {
    for (const JpegKind kind : {JpegKind::kProgressive, JpegKind::kArithmetic}) {
        const std::string jpeg = JpegBytes(kind);
        EXPECT_TRUE(IsWhole(jpeg.substr(0, jpeg.size() / 2))) << static_cast<int>(kind);
    }
}

}  // namespace
