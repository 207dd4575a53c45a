// Feeds arbitrary bytes to the image loader the way a bake run would meet a
// downloaded desk or interface image: load, average, re-colour, encode. A
// load may fail, but must then leave the surface empty and say why; a load
// that succeeds must give a well-formed surface whose re-coloured pixels
// survive encoding and decoding again unchanged. The desk sampling, which
// decodes band by band, must fail exactly when the load fails and otherwise
// give the average of the loaded surface. A PNG that the plain road takes
// must decode through libpng too, to the same pixels.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "color/average_color.h"
#include "color/tint.h"
#include "failure.h"
#include "platform/codec/decoders/codec_internal.h"
#include "platform/codec/walks/structure_walks.h"
#include "run_state.h"
#include "surface_comparison.h"
#include "tool_surfaces.h"

namespace {

// Encoding is the slow step; it is exercised on every image up to this size.
constexpr int64_t kMaxEncodedPixels = int64_t{1} << 18;

void Require(bool condition, const char* what) {
    if (!condition) {
        std::fprintf(stderr, "image_load_fuzzer: %s\n", what);
        std::abort();
    }
}

// The path lives on the heap and is never destroyed: the clean-up runs at
// exit, after any static destructor registered later would have freed it.
const std::filesystem::path& ScratchFolder() {
    static const std::filesystem::path* const folder = [] {
        auto* path = new std::filesystem::path(std::filesystem::temp_directory_path() /
                                               ("deskbake-fuzz-" + std::to_string(std::random_device{}())));
        std::filesystem::create_directories(*path);
        std::atexit([] { std::filesystem::remove_all(ScratchFolder()); });
        return path;
    }();
    return *folder;
}

void WriteInput(const std::string& path, const uint8_t* data, size_t size) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    Require(out.good(), "cannot write the input file");
}

bool IsEmpty(const ImageSurface& surface) {
    return surface.bitmap() == nullptr && surface.bits == nullptr && surface.width == 0 && surface.height == 0 &&
           surface.pitch == 0 && surface.bitsPerPixel == 0 && !surface.hasAlpha;
}

void CheckLayout(const ImageSurface& surface) {
    Require(SurfaceHasPixels(surface), "a successful load holds pixels");
    Require(surface.bitsPerPixel == 24 || surface.bitsPerPixel == 32, "depth is 24 or 32 bits");
    Require(surface.hasAlpha == (surface.bitsPerPixel == 32), "alpha exactly at 32 bits");
    Require(int64_t{surface.pitch} >= int64_t{surface.width} * (surface.bitsPerPixel / 8), "rows fit their pitch");
}

void CheckRoundTrip(const ImageSurface& surface, const std::string& folder) {
    const std::string output = folder + "/out.png";
    std::string reason;
    Require(SaveImageSurface(surface, output, &reason), "a loaded image can be saved");
    ImageSurface again;
    Require(LoadImageSurface(again, output, &reason), "a saved image loads again");
    Require(SurfaceDifference(again, surface).empty(), "a saved image keeps its size, depth and every pixel");
    int entries = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder)) {
        ++entries;
    }
    Require(entries == 2, "saving leaves no temporary file");
}

// The desk sampling's answer for the file: a colour, or none when it fails.
bool SampleDesk(const std::string& path, ColorRGBA& color) {
    try {
        color = GetAverageColor(path);
        return true;
    } catch (const BakeFailure& failure) {
        Require(failure.text == kFailed && !failure.reason.empty(), "a desk that does not load fails with a reason");
        return false;
    }
}

// The two PNG roads agree: what the plain road takes, libpng decodes to
// the same surface, byte for byte.
void CheckPngRoads(const uint8_t* data, size_t size) {
    ImageStructure structure;
    LoadFailure failure = LoadFailure::kCorruptData;
    ImageSurface plain;
    if (!CheckImageStructure(data, size, structure, failure) || structure.format != ImageFormat::kPng ||
        !DecodePlainPngBytes(data, structure, plain)) {
        return;
    }
    ImageSurface viaLibpng;
    Require(DecodePngBytesWithLibpng(data, size, structure, viaLibpng, failure),
            "libpng decodes what the plain road takes");
    Require(SurfaceDifference(plain, viaLibpng).empty(), "the plain road gives libpng's size, depth and pixels");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CheckPngRoads(data, size);
    const std::string folder = ScratchFolder().string();
    const std::string input = folder + "/input.img";
    WriteInput(input, data, size);

    ImageSurface surface;
    std::string reason;
    ColorRGBA sampled;
    const bool sampledOk = SampleDesk(input, sampled);
    if (!LoadImageSurface(surface, input, &reason)) {
        Require(IsEmpty(surface), "a failed load leaves the surface empty");
        Require(!reason.empty(), "a failed load says why");
        Require(!sampledOk, "desk sampling fails where the load fails");
        return 0;
    }
    CheckLayout(surface);

    g_deskColor = AverageSurfaceColor(surface);
    Require(sampledOk && sampled.r == g_deskColor.r && sampled.g == g_deskColor.g && sampled.b == g_deskColor.b,
            "desk sampling gives the average of the loaded image");
    TintTable table;
    BuildTintTable(table);
    TintSurface(surface, table);
    if (int64_t{surface.width} * surface.height <= kMaxEncodedPixels) {
        CheckRoundTrip(surface, folder);
    }
    return 0;
}
