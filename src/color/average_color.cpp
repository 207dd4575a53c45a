#include "color/average_color.h"

#include <algorithm>
#include <cstdint>

#include "failure.h"
#include "platform/file_system.h"
#include "platform/image_codec.h"
#include "platform/opened_image.h"

namespace {

uint8_t ChannelAverage(uint64_t sum, uint64_t pixelCount) {
    return static_cast<uint8_t>(std::min<uint64_t>(sum / pixelCount, 255));
}

// 48 bytes are 16 pixels at 24 bits or 12 at 32: lane i of a block always
// holds channel i % bytesPerPixel. The lane loop has a fixed length and no
// dependence between lanes, so the compiler vectorises it; 16-bit lanes
// take 257 blocks of 255 before they must be emptied into wider ones.
constexpr int kLanes = 48;
constexpr size_t kBlocksPerNarrowRun = 65535 / 255;

void AddRowToSums(const uint8_t* row, size_t rowBytes, int bytesPerPixel, ChannelSums& sums) {
    uint64_t lanes[kLanes] = {};
    size_t i = 0;
    while (i + kLanes <= rowBytes) {
        uint16_t narrow[kLanes] = {};
        const size_t blocks = std::min((rowBytes - i) / kLanes, kBlocksPerNarrowRun);
        for (size_t block = 0; block < blocks; ++block, i += kLanes) {
            for (int lane = 0; lane < kLanes; ++lane) {
                narrow[lane] = static_cast<uint16_t>(narrow[lane] + row[i + lane]);
            }
        }
        for (int lane = 0; lane < kLanes; ++lane) {
            lanes[lane] += narrow[lane];
        }
    }
    for (int lane = 0; i < rowBytes; ++i, ++lane) {
        lanes[lane] += row[i];
    }
    uint64_t channel[4] = {};
    for (int lane = 0; lane < kLanes; ++lane) {
        channel[lane % bytesPerPixel] += lanes[lane];
    }
    sums.blue += channel[0];
    sums.green += channel[1];
    sums.red += channel[2];  // channel[3], alpha or unused, plays no part
}

}  // namespace

void AddSurfaceToSums(const PixelRows& rows, ChannelSums& sums) {
    const int bytesPerPixel = rows.bitsPerPixel / 8;
    const size_t rowBytes = size_t(rows.width) * size_t(bytesPerPixel);
    // Row by row for the cache; the sums do not depend on the visiting order.
    for (int32_t y = 0; y < rows.height; ++y) {
        AddRowToSums(rows.bits + static_cast<std::ptrdiff_t>(y) * rows.pitch, rowBytes, bytesPerPixel, sums);
    }
    sums.pixels += uint64_t(rows.width) * uint64_t(rows.height);
}

ColorRGBA AverageOfSums(const ChannelSums& sums) {
    ColorRGBA color;
    if (sums.pixels == 0) {
        return color;  // black: no pixels, no colour, and no division by zero
    }
    color.r = ChannelAverage(sums.red, sums.pixels);
    color.g = ChannelAverage(sums.green, sums.pixels);
    color.b = ChannelAverage(sums.blue, sums.pixels);
    return color;
}

ColorRGBA GetAverageColor(const std::string& path) {
    return GetAverageColor(path, OpenedDesk{});
}

OpenedDesk OpenDesk(const std::string& path) {
    OpenedDesk desk;
    LoadFailure failure = LoadFailure::kCannotRead;
    desk.opened = OpenImageFile(path, desk.image, failure);
    return desk;
}

uint64_t SamplingBytes(const OpenedDesk& first, const OpenedDesk& second) {
    const uint64_t firstBytes = first.opened ? BandedDecodingBytes(first.image) : 0;
    const uint64_t secondBytes = second.opened ? BandedDecodingBytes(second.image) : 0;
    return std::max(firstBytes + second.image.file.size, secondBytes);
}

ColorRGBA GetAverageColor(const std::string& path, OpenedDesk&& desk) {
    if (!PathExists(path)) {
        RaiseFailure(kFileNotFound, path, "no such file");
    }
    // Summed band by band as the decoder delivers the rows: a desk is never
    // held whole, and each band is still in the cache when it is added.
    ChannelSums sums;
    LoadFailure failure = LoadFailure::kNoPixels;
    const ImageBandVisitor addBand = [](const PixelRows& band, void* context) {
        AddSurfaceToSums(band, *static_cast<ChannelSums*>(context));
    };
    const bool decoded = desk.opened ? DecodeOpenedImageInBands(desk.image, addBand, &sums, failure)
                                     : DecodeImageFileInBands(path, addBand, &sums, failure);
    if (!decoded || sums.pixels == 0) {
        // No pixels, no colour to bake toward: stop before anything is written.
        RaiseFailure(kFailed, path, LoadFailureText(failure));
    }
    return AverageOfSums(sums);
}
