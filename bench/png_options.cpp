// Compares PNG encoders and settings on the re-coloured materials of a game
// folder (total bytes and CPU time to encode them all in memory), then the
// PNG decoders on the same files.
//
// Usage: deskbake_png_options GAME_FOLDER [choice|samples|frontier|chosen]
// With "choice", only the evidence of the tool's per-image choice: every
// candidate pair of filters and level over the whole images, and the choice
// itself with the time it takes; with "samples", one line per image and
// candidate (its size, whole-image bytes and CPU ms, sample bytes, and
// whether the rows are a palette's indices), in true colour and, for an
// image of at most 256 colours, again as a palette, for study; with
// "frontier", the effort frontier: every filter at every level of
// libdeflate up to 9, then with palette images, and the choice, bytes
// against libpng's defaults (zlib level 6, as the Pillow script writes) and
// CPU time, in each of the encoder's size bands; with "chosen", the same
// for the choice alone.
// Candidates: libpng over zlib (levels, filters, strategies), libspng, and
// the tool's own encoder (filtering + libdeflate) at several levels and
// filters. The first line, libpng's defaults over zlib level 6 (what the
// tool wrote before), is the yardstick.
#include <png.h>
#include <spng.h>
#include <zlib.h>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <unistd.h>

#include "color/average_color.h"
#include "color/tint.h"
#include "platform/codec/writer/png_encode.h"
#include "platform/file_system.h"
#include "run_state.h"
#include "tool_surfaces.h"

namespace {

[[noreturn]] void Stop(const std::string& what) {
    std::fprintf(stderr, "deskbake_png_options: %s\n", what.c_str());
    std::exit(1);
}

double CpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

// Rows in file order (RGB or RGBA), as libpng and libspng take them.
std::vector<uint8_t> RgbPixels(const ImageSurface& surface) {
    const int channels = surface.hasAlpha ? 4 : 3;
    std::vector<uint8_t> pixels(size_t(surface.width) * surface.height * channels);
    uint8_t* out = pixels.data();
    for (int32_t y = 0; y < surface.height; ++y) {
        const uint8_t* in = surface.bits + ptrdiff_t(y) * surface.pitch;
        for (int32_t x = 0; x < surface.width; ++x, in += channels, out += channels) {
            out[0] = in[2];
            out[1] = in[1];
            out[2] = in[0];
            if (channels == 4) {
                out[3] = in[3];
            }
        }
    }
    return pixels;
}

struct LibpngSettings {
    int level;
    int filters;
    int strategy;
};

struct MemoryWriter {
    size_t size = 0;
};

void CountBytes(png_structp png, png_bytep, size_t size) {
    static_cast<MemoryWriter*>(png_get_io_ptr(png))->size += size;
}
void NoFlush(png_structp) {}

size_t EncodeWithLibpng(const ImageSurface& surface, const LibpngSettings& settings) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    MemoryWriter writer;
    if (setjmp(png_jmpbuf(png))) {
        Stop("libpng failed");
    }
    png_set_write_fn(png, &writer, CountBytes, NoFlush);
    if (settings.level >= 0) {  // otherwise libpng's own defaults
        png_set_compression_level(png, settings.level);
        png_set_compression_strategy(png, settings.strategy);
        png_set_filter(png, PNG_FILTER_TYPE_BASE, settings.filters);
    }
    png_set_IHDR(png, info, surface.width, surface.height, 8,
                 surface.hasAlpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    png_set_bgr(png);
    for (int32_t y = 0; y < surface.height; ++y) {
        png_write_row(png, surface.bits + ptrdiff_t(y) * surface.pitch);
    }
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return writer.size;
}

size_t EncodeWithLibspng(const ImageSurface& surface, int filterChoice) {
    // libspng takes red-green-blue rows: the swap is part of its cost here.
    std::vector<uint8_t> pixels = RgbPixels(surface);
    spng_ctx* context = spng_ctx_new(SPNG_CTX_ENCODER);
    spng_set_option(context, SPNG_ENCODE_TO_BUFFER, 1);
    spng_set_option(context, SPNG_FILTER_CHOICE, filterChoice);
    spng_ihdr header{};
    header.width = uint32_t(surface.width);
    header.height = uint32_t(surface.height);
    header.bit_depth = 8;
    header.color_type = surface.hasAlpha ? SPNG_COLOR_TYPE_TRUECOLOR_ALPHA : SPNG_COLOR_TYPE_TRUECOLOR;
    spng_set_ihdr(context, &header);
    if (spng_encode_image(context, pixels.data(), pixels.size(), SPNG_FMT_PNG, SPNG_ENCODE_FINALIZE) != 0) {
        Stop("libspng failed");
    }
    size_t size = 0;
    int error = 0;
    void* bytes = spng_get_png_buffer(context, &size, &error);
    std::free(bytes);
    spng_ctx_free(context);
    return size;
}

size_t EncodeWithTool(const ImageSurface& surface, const PngEncodeSettings& settings) {
    EncodedImage file;
    LoadFailure failure = LoadFailure::kCannotRead;
    if (!BuildPngFile(surface, settings, file, failure)) {
        Stop(LoadFailureText(failure));
    }
    return file.size;
}

// Decodes a PNG file with libspng into 8-bit RGBA (its fastest full
// conversion; the tool's loader gives BGR or BGRA).
size_t DecodeWithLibspng(const std::string& path) {
    FILE* file = std::fopen(path.c_str(), "rb");
    spng_ctx* context = spng_ctx_new(0);
    spng_set_png_file(context, file);
    size_t size = 0;
    spng_decoded_image_size(context, SPNG_FMT_RGBA8, &size);
    void* pixels = std::malloc(size);
    if (pixels == nullptr || spng_decode_image(context, pixels, size, SPNG_FMT_RGBA8, 0) != 0) {
        Stop(path + ": libspng failed");
    }
    std::free(pixels);
    spng_ctx_free(context);
    std::fclose(file);
    return size;
}

size_t DecodeWithTool(const std::string& path) {
    ImageSurface surface;
    std::string reason;
    if (!LoadImageSurface(surface, path, &reason)) {
        Stop(path + ": " + reason);
    }
    const size_t size = size_t(surface.pitch) * surface.height;
    return size;
}

void CompareDecoders(const std::vector<std::string>& paths) {
    std::printf("\n| Decoder | CPU ms |\n|---|---:|\n");
    const std::pair<const char*, size_t (*)(const std::string&)> decoders[] = {
        {"the tool's loader (libdeflate for plain 8-bit RGB/RGBA, libpng for the rest), to BGR/BGRA", DecodeWithTool},
        {"libspng+zlib (to RGBA)", DecodeWithLibspng},
    };
    for (const auto& [name, decode] : decoders) {
        std::vector<double> times;
        for (int round = 0; round < 3; ++round) {
            const double start = CpuSeconds();
            for (const std::string& path : paths) {
                decode(path);
            }
            times.push_back(CpuSeconds() - start);
        }
        std::sort(times.begin(), times.end());
        std::printf("| %s | %.0f |\n", name, times[1] * 1000);
    }
}

struct Candidate {
    std::string name;
    std::function<size_t(const ImageSurface&)> encode;
};

std::vector<Candidate> Candidates() {
    std::vector<Candidate> list;
    auto libpng = [&](std::string name, int level, int filters, int strategy) {
        list.push_back({"libpng+zlib " + name, [=](const ImageSurface& s) {
                            return EncodeWithLibpng(s, {level, filters, strategy});
                        }});
    };
    // libpng's defaults: zlib level 6, all filters, Z_FILTERED once rows are filtered.
    libpng("defaults (level 6, all filters, Z_FILTERED)", -1, 0, 0);
    libpng("level 6, all filters, Z_DEFAULT_STRATEGY", 6, PNG_ALL_FILTERS, Z_DEFAULT_STRATEGY);
    libpng("level 1, all filters", 1, PNG_ALL_FILTERS, Z_DEFAULT_STRATEGY);
    libpng("level 3, all filters", 3, PNG_ALL_FILTERS, Z_DEFAULT_STRATEGY);
    libpng("level 9, all filters", 9, PNG_ALL_FILTERS, Z_DEFAULT_STRATEGY);
    libpng("level 6, no filter", 6, PNG_FILTER_NONE, Z_DEFAULT_STRATEGY);
    libpng("level 6, up", 6, PNG_FILTER_UP, Z_DEFAULT_STRATEGY);
    libpng("level 6, paeth", 6, PNG_FILTER_PAETH, Z_DEFAULT_STRATEGY);
    libpng("level 6, all filters, Z_RLE", 6, PNG_ALL_FILTERS, Z_RLE);
    list.push_back({"libspng+zlib defaults (all filters)",
                    [](const ImageSurface& s) { return EncodeWithLibspng(s, SPNG_FILTER_CHOICE_ALL); }});
    list.push_back({"libspng+zlib, no filter",
                    [](const ImageSurface& s) { return EncodeWithLibspng(s, SPNG_FILTER_CHOICE_NONE); }});
    for (int level : {1, 3, 4, 5, 6, 7, 8, 9, 10, 12}) {
        list.push_back({"own filter+libdeflate level " + std::to_string(level) + ", adaptive",
                        [=](const ImageSurface& s) { return EncodeWithTool(s, {PngFiltering::kPerRow, level}); }});
    }
    list.push_back({"own filter+libdeflate, filters and level chosen per image (the tool)",
                    [](const ImageSurface& s) { return EncodeWithTool(s, kPngEncodeSettings); }});
    const char* names[] = {"none", "sub", "up", "average", "paeth"};
    for (int filter = 0; filter <= 4; ++filter) {
        for (int level : {6}) {
            list.push_back({"own filter+libdeflate level " + std::to_string(level) + ", " + names[filter],
                            [=](const ImageSurface& s) {
                                return EncodeWithTool(s, {static_cast<PngFiltering>(filter), level});
                            }});
        }
    }
    return list;
}

// One table row per candidate: total bytes and median CPU time of three
// rounds; the first candidate is the yardstick of the percentages.
void CompareEncoders(const std::vector<Candidate>& candidates, const std::vector<ImageSurface>& surfaces) {
    size_t yardstick = 0;
    std::printf("| Encoder and settings | Bytes | vs libpng defaults | CPU ms |\n|---|---:|---:|---:|\n");
    for (const Candidate& candidate : candidates) {
        std::vector<double> times;
        size_t bytes = 0;
        for (int round = 0; round < 3; ++round) {
            bytes = 0;
            const double start = CpuSeconds();
            for (const ImageSurface& surface : surfaces) {
                bytes += candidate.encode(surface);
            }
            times.push_back(CpuSeconds() - start);
        }
        std::sort(times.begin(), times.end());
        if (yardstick == 0) {
            yardstick = bytes;
        }
        std::printf("| %s | %zu | %+.1f%% | %.0f |\n", candidate.name.c_str(), bytes,
                    100.0 * (double(bytes) / double(yardstick) - 1), times[1] * 1000);
        std::fflush(stdout);
    }
}

std::string CandidateName(const PngEncodeSettings& settings) {
    const char* names[] = {"none",           "Sub", "Up", "Average", "Paeth", "per-row choice",
                           "none, Up on repeated rows", "chosen per image"};
    return std::string(names[static_cast<size_t>(settings.filtering)]) + ", level " +
           std::to_string(settings.deflateLevel);
}

// Every candidate over the whole images (bytes, CPU time of one round), then
// the tool's choice: its bytes and time, the time of choosing alone, and
// how often each pair was taken.
void CompareChoice(const std::vector<ImageSurface>& surfaces) {
    std::printf("| Filters, level | Bytes | CPU ms | Taken by the choice |\n|---|---:|---:|---:|\n");
    std::vector<size_t> taken(kPngCandidateCount);
    size_t tiny = 0;
    size_t small = 0;
    double chooseSeconds = 0;
    for (const ImageSurface& surface : surfaces) {
        PngEncodeSettings chosen;
        const double start = CpuSeconds();
        if (!ChoosePngSettings(surface, chosen)) {
            Stop("out of memory");
        }
        chooseSeconds += CpuSeconds() - start;
        if (uint64_t(surface.width) * uint64_t(surface.height) <= kPngTinyImagePixels) {
            ++tiny;
            continue;
        }
        if ((size_t(surface.width) * (surface.hasAlpha ? 4 : 3) + 1) * size_t(surface.height) <=
            kPngChoiceThreshold) {
            ++small;
            continue;
        }
        for (size_t i = 0; i < kPngCandidateCount; ++i) {
            const PngEncodeSettings candidate = PngCandidate(i);
            taken[i] += candidate.filtering == chosen.filtering && candidate.deflateLevel == chosen.deflateLevel;
        }
    }
    for (size_t i = 0; i < kPngCandidateCount; ++i) {
        size_t bytes = 0;
        const double start = CpuSeconds();
        for (const ImageSurface& surface : surfaces) {
            bytes += EncodeWithTool(surface, PngCandidate(i));
        }
        std::printf("| %s | %zu | %.0f | %zu |\n", CandidateName(PngCandidate(i)).c_str(), bytes,
                    (CpuSeconds() - start) * 1000, taken[i]);
        std::fflush(stdout);
    }
    size_t bytes = 0;
    const double start = CpuSeconds();
    for (const ImageSurface& surface : surfaces) {
        bytes += EncodeWithTool(surface, kPngEncodeSettings);
    }
    std::printf("| chosen per image (the tool; %zu tiny images take %s, %zu small ones %s) | %zu | %.0f | |\n", tiny,
                CandidateName(kPngTinyImageSettings).c_str(), small, CandidateName(kPngSmallImageSettings).c_str(),
                bytes, (CpuSeconds() - start) * 1000);
    std::printf("| of which choosing | | %.1f | |\n", chooseSeconds * 1000);
}

// The encoder's size bands: tiny images and small ones take fixed settings,
// larger ones are sampled.
enum class SizeBand : size_t { kTiny, kSmall, kSampled, kCount };
constexpr const char* kSizeBandNames[] = {"tiny (up to 128 x 128)", "small (up to 512 KiB of rows)", "sampled"};

SizeBand BandOf(const ImageSurface& surface) {
    if (uint64_t(surface.width) * uint64_t(surface.height) <= kPngTinyImagePixels) {
        return SizeBand::kTiny;
    }
    const size_t rows = (size_t(surface.width) * (surface.hasAlpha ? 4 : 3) + 1) * size_t(surface.height);
    return rows <= kPngChoiceThreshold ? SizeBand::kSmall : SizeBand::kSampled;
}

constexpr size_t kBandCount = static_cast<size_t>(SizeBand::kCount);

struct BandTotals {
    size_t bytes[kBandCount] = {};
    double seconds[kBandCount] = {};
};

BandTotals EncodeByBand(const std::vector<ImageSurface>& surfaces,
                        const std::function<size_t(const ImageSurface&)>& encode) {
    BandTotals totals;
    for (const ImageSurface& surface : surfaces) {
        const size_t band = static_cast<size_t>(BandOf(surface));
        const double start = CpuSeconds();
        totals.bytes[band] += encode(surface);
        totals.seconds[band] += CpuSeconds() - start;
    }
    return totals;
}

// Every filter at every level up to 9, and with palette images at levels
// 1, 2, 4, 6 and 9 (unless only the choice is asked for), then the choice:
// in each size band and over all, the bytes against libpng's defaults
// (zlib level 6 with its per-row filters, as the Pillow script's files) and
// the CPU time of encoding the band once.
void PrintFrontier(const std::vector<ImageSurface>& surfaces, bool chosenOnly) {
    const BandTotals yardstick =
        EncodeByBand(surfaces, [](const ImageSurface& s) { return EncodeWithLibpng(s, {-1, 0, 0}); });
    size_t images[kBandCount] = {};
    uint64_t pixels[kBandCount] = {};
    for (const ImageSurface& surface : surfaces) {
        const size_t band = static_cast<size_t>(BandOf(surface));
        ++images[band];
        pixels[band] += uint64_t(surface.width) * uint64_t(surface.height);
    }
    std::printf("| Filters, level |");
    for (size_t band = 0; band < kBandCount; ++band) {
        std::printf(" %s: %zu images, %.2f MP |", kSizeBandNames[band], images[band], double(pixels[band]) / 1e6);
    }
    std::printf(" all |\n|---|");
    for (size_t band = 0; band <= kBandCount; ++band) {
        std::printf("---:|");
    }
    std::printf("\n");
    auto row = [&](const std::string& name, const BandTotals& totals) {
        std::printf("| %s |", name.c_str());
        size_t bytes = 0;
        size_t base = 0;
        double seconds = 0;
        for (size_t band = 0; band < kBandCount; ++band) {
            if (yardstick.bytes[band] == 0) {
                std::printf(" |");
                continue;
            }
            std::printf(" %.3f, %.0f ms |", double(totals.bytes[band]) / double(yardstick.bytes[band]),
                        totals.seconds[band] * 1000);
            bytes += totals.bytes[band];
            base += yardstick.bytes[band];
            seconds += totals.seconds[band];
        }
        std::printf(" %.3f, %.0f ms |\n", double(bytes) / double(base), seconds * 1000);
        std::fflush(stdout);
    };
    row("libpng defaults (zlib level 6, per-row filters)", yardstick);
    const PngFiltering filters[] = {PngFiltering::kNone, PngFiltering::kUpOnRepeats, PngFiltering::kSub,
                                    PngFiltering::kUp,   PngFiltering::kAverage,     PngFiltering::kPaeth,
                                    PngFiltering::kPerRow};
    for (const PngFiltering filtering : filters) {
        for (int level = 1; level <= 9 && !chosenOnly; ++level) {
            const PngEncodeSettings settings{filtering, level};
            row(CandidateName(settings),
                EncodeByBand(surfaces, [&](const ImageSurface& s) { return EncodeWithTool(s, settings); }));
        }
    }
    // The same with the images of at most 256 colours written as a palette
    // (the others as above), at the levels the choice and the fixed
    // settings take and two beyond.
    for (const PngFiltering filtering : filters) {
        for (const int level : {1, 2, 4, 6, 9}) {
            const PngEncodeSettings settings{filtering, level, PngColours::kPaletteWhereItFits};
            if (!chosenOnly) {
                row("palette where it fits, " + CandidateName(settings),
                    EncodeByBand(surfaces, [&](const ImageSurface& s) { return EncodeWithTool(s, settings); }));
            }
        }
    }
    row("**chosen per image (the tool)**",
        EncodeByBand(surfaces, [](const ImageSurface& s) { return EncodeWithTool(s, kPngEncodeSettings); }));
}

// One line per image and candidate: name, width, height, bytes per pixel,
// candidate, whole-image bytes and CPU ms, the candidate's sample bytes (0:
// not sampled), 1 where the rows are a palette's indices; an image of at
// most 256 colours has its lines twice, in true colour and as a palette.
void PrintSamples(const std::vector<ImageSurface>& surfaces, const std::vector<std::string>& paths) {
    for (size_t image = 0; image < surfaces.size(); ++image) {
        for (const PngColours colours : {PngColours::kTrueColour, PngColours::kPaletteWhereItFits}) {
            size_t samples[kPngCandidateCount];
            bool palette = false;
            if (!SamplePngCandidates(surfaces[image], colours, samples, palette)) {
                Stop("out of memory");
            }
            if (colours == PngColours::kPaletteWhereItFits && !palette) {
                continue;  // written in true colour either way
            }
            // The candidates, then (as candidate kPngCandidateCount) the tiny images' settings.
            for (size_t i = 0; i <= kPngCandidateCount; ++i) {
                PngEncodeSettings settings = i < kPngCandidateCount ? PngCandidate(i) : kPngTinyImageSettings;
                settings.colours = colours;
                const double start = CpuSeconds();
                const size_t bytes = EncodeWithTool(surfaces[image], settings);
                std::printf("%s %d %d %d %zu %zu %.3f %zu %d\n", paths[image].c_str(), surfaces[image].width,
                            surfaces[image].height, surfaces[image].hasAlpha ? 4 : 3, i, bytes,
                            (CpuSeconds() - start) * 1000, i < kPngCandidateCount ? samples[i] : 0,
                            palette ? 1 : 0);
            }
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    const std::string mode = argc == 3 ? argv[2] : "";
    const bool known = mode == "choice" || mode == "samples" || mode == "frontier" || mode == "chosen";
    if (argc < 2 || argc > 3 || (argc == 3 && !known) || chdir(argv[1]) != 0) {
        Stop("usage: deskbake_png_options GAME_FOLDER [choice|samples|frontier|chosen]");
    }
    g_deskColor = GetAverageColor("common/desk.jpg");
    TintTable table;
    BuildTintTable(table);
    std::vector<ImageSurface> surfaces;
    std::vector<std::string> paths;
    SearchEntry entry;
    std::optional<FileFailure> unlisted;  // the tool's own run says why; the benchmark bakes what it lists
    const OwnedDirectorySearch search = FindFirstEntry("ui/raw/*.png", entry, unlisted);
    do {
        ImageSurface surface;
        std::string reason;
        if (!LoadImageSurface(surface, "ui/raw/" + entry.name, &reason)) {
            Stop(entry.name + ": " + reason);
        }
        TintSurface(surface, table);
        surfaces.push_back(std::move(surface));
        paths.push_back("ui/raw/" + entry.name);
    } while (search != nullptr && FindNextEntry(*search, entry, unlisted));

    if (!mode.empty()) {
        if (mode == "choice") {
            CompareChoice(surfaces);
        } else if (mode == "frontier" || mode == "chosen") {
            PrintFrontier(surfaces, mode == "chosen");
        } else {
            PrintSamples(surfaces, paths);
        }
        return 0;
    }
    CompareEncoders(Candidates(), surfaces);

    // Interface art with photographic texture behaves differently: the stock
    // desk written as a PNG stands for it.
    ImageSurface photo;
    std::string reason;
    if (!LoadImageSurface(photo, "common/raw/desk.jpg", &reason)) {
        Stop("common/raw/desk.jpg: " + reason);
    }
    std::printf("\nPhoto-like content (common/raw/desk.jpg written as PNG):\n\n");
    std::vector<Candidate> photoCandidates;
    for (const Candidate& candidate : Candidates()) {
        if (candidate.name.find("defaults (level 6") != std::string::npos ||
            candidate.name.find("libdeflate level 6,") != std::string::npos ||
            candidate.name.find("libdeflate level 7,") != std::string::npos ||
            candidate.name.find("chosen per image") != std::string::npos) {
            photoCandidates.push_back(candidate);
        }
    }
    std::vector<ImageSurface> photos;
    photos.push_back(std::move(photo));
    CompareEncoders(photoCandidates, photos);

    CompareDecoders(paths);
    return 0;
}
