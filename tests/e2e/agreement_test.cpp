// The Windows build against the Linux build of the same sources: each game
// folder is run by both, each in its own fresh copy, and the two runs must
// end alike (status, transcript, error line, and every file byte for byte:
// both write PNG files with the same encoder).
// Both decode with the same libraries (libpng, libjpeg-turbo), so nothing
// about the pixels is set aside, and both bake in the order Windows lists a
// folder in: only the pause prompt's wording differs by platform. Built only when the
// suite runs the Windows build under Wine, beside the Linux build of the same
// tree (DESKBAKE_NATIVE_BINARY).
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>

#include "game_folder.h"
#include "hostile_images.h"

namespace {

struct AgreementCase {
    const char* name;
    // Changes the base folder (see MakeBaseFolder): most cases damage its
    // desk or its material in one way.
    std::function<void(GameFolder&)> arrange;
};

void PrintTo(const AgreementCase& c, std::ostream* os) { *os << c.name; }

// A real JPEG as the installed desk, a plain one as the stock desk, stock
// settings and one material; a case replaces the desk or the material.
void MakeBaseFolder(GameFolder& game) {
    WritePng(game / "common/raw/desk.jpg", SolidPicture(16, 16, 3, 100, 50, 200));
    WriteFileBytes(game / "common/desk.jpg", JpegBytes(JpegKind::kBaseline));
    WriteFileBytes(game / "ui/raw/config.txt", "stock=1\r\n");
    game.AddMaterial("icon.png", PatternPicture(8, 8, 4));
}

void ReplaceDesk(const GameFolder& game, const std::string& bytes) { WriteFileBytes(game / "common/desk.jpg", bytes); }

// A failing material is the only one, so what is written before it does not
// depend on the listing order.
void ReplaceMaterial(const GameFolder& game, const std::string& bytes) {
    WriteFileBytes(game / "ui/raw/icon.png", bytes);
}

std::string PatchedByte(std::string bytes, size_t at, char value) {
    bytes.at(at) = value;
    return bytes;
}

// Pixel art: the pattern picture drawn at four times its size, so that
// three rows in four repeat the row above (the encoder takes Up there and
// no filter elsewhere).
Picture BlockyPicture(int width, int height, int channels) {
    const Picture small = PatternPicture(width / 4 + 1, height / 4 + 1, channels);
    Picture picture = SolidPicture(width, height, channels, 0, 0, 0);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            std::copy_n(small.At(x / 4, y / 4), channels, picture.At(x, y));
        }
    }
    return picture;
}

// An 8 x 8 RGBA PNG of 16-bit samples spread over the whole range, low bytes
// included, so that any reduction to 8 bits is put to work.
std::string SixteenBitPng() {
    std::string raw;
    for (int y = 0; y < 8; ++y) {
        raw.push_back('\0');
        for (int x = 0; x < 8; ++x) {
            for (int c = 0; c < 4; ++c) {
                const unsigned sample = (x * 7919u + y * 4099u + c * 1237u + 128u) & 0xFFFFu;
                raw += {static_cast<char>(sample >> 8), static_cast<char>(sample)};
            }
        }
    }
    return kPngSignatureText + PngChunk("IHDR", PngHeaderData(8, 8, 16, 6)) + PngChunk("IDAT", Deflate(raw)) +
           PngChunk("IEND", "");
}

// An 8 x 8 palette PNG of four colours whose tRNS gives alpha to the first
// three only; the fourth stays opaque.
std::string TransparentPalettePng() {
    const std::string palette("\x10\x80\xF0\xC8\x20\x40\x33\x66\x99\xFF\xEE\x00", 12);
    const std::string alpha("\x00\x80\xFE", 3);
    std::string raw;
    for (int y = 0; y < 8; ++y) {
        raw.push_back('\0');
        for (int x = 0; x < 8; ++x) {
            raw.push_back(static_cast<char>((x + y) % 4));
        }
    }
    return kPngSignatureText + PngChunk("IHDR", PngHeaderData(8, 8, 8, 3)) + PngChunk("PLTE", palette) +
           PngChunk("tRNS", alpha) + PngChunk("IDAT", Deflate(raw)) + PngChunk("IEND", "");
}

// The RGB PNG of the hostile fixtures with its IDAT's length (after the
// signature and the 25-byte IHDR) raised far past the end of the file.
std::string PngWithChunkLongerThanTheFile() {
    const std::string png = RgbPng();
    const size_t idatLength = kPngSignatureText.size() + 25;
    return png.substr(0, idatLength) + std::string("\x00\x01\x00\x00", 4) + png.substr(idatLength + 4);
}

std::string JpegWithStrayBytesBeforeItsFrame() {
    const std::string jpeg = JpegBytes(JpegKind::kBaseline);
    const size_t frame = FindJpegMarker(jpeg, 0xC0);
    return jpeg.substr(0, frame) + "\x12\x34\x56" + jpeg.substr(frame);
}

// libjpeg-turbo as Debian builds it decodes 8-bit samples only.
std::string TwelveBitJpeg() {
    const std::string jpeg = JpegBytes(JpegKind::kBaseline);
    return PatchedByte(jpeg, FindJpegMarker(jpeg, 0xC0) + 4, 12);
}

std::string JpegWithEndMarkerInsideItsData() {
    const std::string jpeg = JpegBytes(JpegKind::kBaseline);
    const size_t middle = (FirstJpegScanData(jpeg) + jpeg.size()) / 2;
    return jpeg.substr(0, middle) + "\xFF\xD9" + jpeg.substr(middle);
}

// What a run leaves to compare: the pause prompt line dropped, and each
// finished material line kept apart from the transcript's order.
struct RunOutcome {
    std::unique_ptr<ScratchFolder> folder;  // the copy the run worked in
    ToolRun run;
    std::vector<std::string> lines;       // the transcript's lines, each with its '\n' if it has one
    std::vector<std::string> transcript;  // the same, each finished material line made alike
    std::vector<std::string> bakedLines;  // sorted
    std::vector<std::string> files;       // relative paths, sorted
};

bool IsBakedLine(const std::string& line) {
    const std::string opening = "Bake material ui/raw/";
    const std::string ending = "...ok!\n";
    return line.size() > opening.size() + ending.size() && line.starts_with(opening) && line.ends_with(ending);
}

RunOutcome RunInCopy(const std::string& program, const GameFolder& original) {
    RunOutcome outcome;
    outcome.folder = std::make_unique<ScratchFolder>();
    const std::string& copy = outcome.folder->path();
    // Links are copied as links: a folder may hold one that leads back.
    std::filesystem::copy(original.path(), copy,
                          std::filesystem::copy_options::recursive | std::filesystem::copy_options::copy_symlinks);
    outcome.run = RunTool(program, copy);

    const std::string& out = outcome.run.out;
    for (size_t start = 0; start < out.size();) {
        const size_t end = out.find('\n', start);
        const size_t next = end == std::string::npos ? out.size() : end + 1;
        outcome.transcript.push_back(out.substr(start, next - start));
        start = next;
    }
    // Only a run that ends normally pauses, and the prompt is its last line.
    if (outcome.run.exitStatus == 0 && !outcome.transcript.empty()) {
        outcome.transcript.pop_back();
    }
    outcome.lines = outcome.transcript;
    for (std::string& line : outcome.transcript) {
        if (IsBakedLine(line)) {
            outcome.bakedLines.push_back(line);
            line = "Bake material ...ok!\n";
        }
    }
    std::sort(outcome.bakedLines.begin(), outcome.bakedLines.end());

    for (const auto& entry : std::filesystem::recursive_directory_iterator(copy)) {
        outcome.files.push_back(std::filesystem::relative(entry.path(), copy).generic_string());
    }
    std::sort(outcome.files.begin(), outcome.files.end());
    return outcome;
}

// A baked image: a PNG (any letter case) straight in ui/.
bool IsOutputImage(const std::string& relative) {
    std::string lower = relative;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return lower.starts_with("ui/") && lower.find('/', 3) == std::string::npos && lower.ends_with(".png");
}

class BothBuilds : public ::testing::TestWithParam<AgreementCase> {};

TEST_P(BothBuilds, EndTheRunAlike) {
    const AgreementCase& c = GetParam();
    GameFolder game;
    MakeBaseFolder(game);
    c.arrange(game);

    const RunOutcome onLinux = RunInCopy(DESKBAKE_NATIVE_BINARY, game);
    const RunOutcome onWindows = RunInCopy(DESKBAKE_BINARY, game);
    RecordProperty("linux_stderr", onLinux.run.err);
    RecordProperty("windows_stderr", onWindows.run.err);

    EXPECT_EQ(onWindows.run.exitStatus, onLinux.run.exitStatus);
    EXPECT_EQ(onWindows.transcript, onLinux.transcript);
    EXPECT_EQ(onWindows.bakedLines, onLinux.bakedLines);
    EXPECT_EQ(onWindows.lines, onLinux.lines) << "the materials in another order";
    EXPECT_EQ(onWindows.run.err, onLinux.run.err);
    EXPECT_EQ(onWindows.files, onLinux.files);

    for (const std::string& file : onLinux.files) {
        if (std::find(onWindows.files.begin(), onWindows.files.end(), file) == onWindows.files.end()) {
            continue;  // already reported with the file lists
        }
        SCOPED_TRACE(file);
        if (file == "ui/config.txt" || IsOutputImage(file)) {
            EXPECT_EQ(ReadFileBytes(*onWindows.folder / file), ReadFileBytes(*onLinux.folder / file));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Agreement, BothBuilds,
    ::testing::Values(
        // Whole folders.
        AgreementCase{"TintedRun",
                      [](GameFolder& game) {
                          game.AddMaterial("Panel.PNG", PatternPicture(13, 7, 3));
                          game.AddMaterial("badge.png", PatternPicture(5, 9, 4));
                      }},
        // Large enough for the encoder to choose its effort per image: noisy
        // art the quick level, flat art the thorough one.
        AgreementCase{"LargeNoisyAndFlatMaterials",
                      [](GameFolder& game) {
                          game.AddMaterial("noise.png", NoisePicture(480, 400, 4, 7));
                          game.AddMaterial("flat.png", PatternPicture(480, 400, 4));
                      }},
        // Pixel art, small and large: rows that repeat the one above.
        AgreementCase{"RepeatedRows",
                      [](GameFolder& game) {
                          game.AddMaterial("sprite.png", BlockyPicture(200, 150, 4));
                          game.AddMaterial("scene.png", BlockyPicture(700, 400, 3));
                      }},
        // Backups and notes beside the materials whose extension only begins
        // with "png": no build takes them for materials.
        AgreementCase{"NamesThatOnlyBeginWithPng",
                      [](GameFolder& game) {
                          for (const char* name : {"panel.png~", "x.png1", "notes.pngold", "icon.PNG.orig"}) {
                              WriteFileBytes(game / (std::string("ui/raw/") + name), "not a material");
                          }
                      }},
        AgreementCase{"StockDesk",
                      [](GameFolder& game) {
                          WriteFileBytes(game / "common/raw/desk.jpg", ReadFileBytes(game / "common/desk.jpg"));
                      }},
        // Desks of every JPEG coding, whole or damaged.
        AgreementCase{"ProgressiveJpeg",
                      [](GameFolder& game) { ReplaceDesk(game, JpegBytes(JpegKind::kProgressive)); }},
        AgreementCase{"ArithmeticJpeg", [](GameFolder& game) { ReplaceDesk(game, JpegBytes(JpegKind::kArithmetic)); }},
        // Photo-like desks of odd sizes, with chroma at half resolution: the
        // inverse DCT and the upsampling at the edges decide every average.
        AgreementCase{"ArithmeticJpegOfNoise",
                      [](GameFolder& game) {
                          WriteJpeg(game / "common/desk.jpg", NoisePicture(97, 61, 3, 11), 75, JpegKind::kArithmetic);
                      }},
        AgreementCase{"ProgressiveJpegOfNoise",
                      [](GameFolder& game) {
                          WriteJpeg(game / "common/desk.jpg", NoisePicture(61, 97, 3, 12), 85, JpegKind::kProgressive);
                      }},
        AgreementCase{"TwelveBitJpeg", [](GameFolder& game) { ReplaceDesk(game, TwelveBitJpeg()); }},
        AgreementCase{"TruncatedJpeg",
                      [](GameFolder& game) {
                          const std::string jpeg = JpegBytes(JpegKind::kBaseline);
                          ReplaceDesk(game, jpeg.substr(0, jpeg.size() * 2 / 3));
                      }},
        AgreementCase{"JpegWithStrayBytesBetweenMarkers",
                      [](GameFolder& game) { ReplaceDesk(game, JpegWithStrayBytesBeforeItsFrame()); }},
        AgreementCase{"JpegWithAStuffedPairBetweenMarkers",
                      [](GameFolder& game) {
                          const std::string jpeg = JpegBytes(JpegKind::kBaseline);
                          const size_t dqt = FindJpegMarker(jpeg, 0xDB);
                          ReplaceDesk(game, jpeg.substr(0, dqt) + std::string("\xFF\x00", 2) + jpeg.substr(dqt));
                      }},
        AgreementCase{"JpegWithBytesAfterItsEnd",
                      [](GameFolder& game) { ReplaceDesk(game, JpegBytes(JpegKind::kBaseline) + "trailing"); }},
        AgreementCase{"JpegWithAMarkerInsideItsData",
                      [](GameFolder& game) { ReplaceDesk(game, JpegWithEndMarkerInsideItsData()); }},
        AgreementCase{"JpegWithoutItsEndMarker",
                      [](GameFolder& game) {
                          const std::string jpeg = JpegBytes(JpegKind::kBaseline);
                          ReplaceDesk(game, jpeg.substr(0, jpeg.size() - 2));
                      }},
        AgreementCase{"ProgressiveJpegCutBeforeItsLastScan",
                      [](GameFolder& game) {
                          const std::string jpeg = JpegBytes(JpegKind::kProgressive);
                          ReplaceDesk(game, jpeg.substr(0, jpeg.rfind("\xFF\xDA")));
                      }},
        // Materials of unusual PNG kinds, whole or damaged.
        // With the stock desk, so that the pixels written are those decoded.
        AgreementCase{"SixteenBitPng",
                      [](GameFolder& game) {
                          WriteFileBytes(game / "common/raw/desk.jpg", ReadFileBytes(game / "common/desk.jpg"));
                          ReplaceMaterial(game, SixteenBitPng());
                      }},
        // A JPEG under a PNG's name is read by its content: with the stock
        // desk its decoded pixels are written as they are.
        AgreementCase{"JpegMaterialsOfNoise",
                      [](GameFolder& game) {
                          WriteFileBytes(game / "common/raw/desk.jpg", ReadFileBytes(game / "common/desk.jpg"));
                          WriteJpeg(game / "ui/raw/icon.png", NoisePicture(97, 61, 3, 13), 75);
                          WriteJpeg(game / "ui/raw/arith.png", NoisePicture(61, 97, 3, 14), 75, JpegKind::kArithmetic);
                      }},
        AgreementCase{"SixteenBitDesk", [](GameFolder& game) { ReplaceDesk(game, SixteenBitPng()); }},
        AgreementCase{"PalettePngWithTransparency",
                      [](GameFolder& game) { ReplaceMaterial(game, TransparentPalettePng()); }},
        AgreementCase{"TruncatedPng",
                      [](GameFolder& game) {
                          const std::string png = RgbPng();
                          ReplaceMaterial(game, png.substr(0, png.size() - 24));  // IEND and the end of IDAT
                      }},
        // Whole chunks, but the image data stops: no IEND follows.
        AgreementCase{"PngCutAfterAChunk",
                      [](GameFolder& game) {
                          const std::string data = Deflate(RgbRows());
                          ReplaceMaterial(game, kPngSignatureText + PngChunk("IHDR", PngHeaderData(8, 8, 8, 2)) +
                                                    PngChunk("IDAT", data.substr(0, data.size() / 2)));
                      }},
        AgreementCase{"PngWithoutItsEndChunk",
                      [](GameFolder& game) {
                          ReplaceMaterial(game, kPngSignatureText + PngChunk("IHDR", PngHeaderData(8, 8, 8, 2)) +
                                                    PngChunk("IDAT", Deflate(RgbRows())));
                      }},
        AgreementCase{"PngWithBrokenImageDataChecksum",
                      [](GameFolder& game) {
                          ReplaceMaterial(game, kPngSignatureText + PngChunk("IHDR", PngHeaderData(8, 8, 8, 2)) +
                                                    BrokenPngChunk("IDAT", Deflate(RgbRows())) + PngChunk("IEND", ""));
                      }},
        AgreementCase{"PngWithBrokenAncillaryChecksum",
                      [](GameFolder& game) {
                          ReplaceMaterial(game, RgbPng(BrokenPngChunk("tEXt", std::string("Title\0icon", 10))));
                      }},
        // Through libpng, which drops the broken colour key as the walk does.
        AgreementCase{"PalettePngWithBrokenColourKey",
                      [](GameFolder& game) {
                          const std::string png = PalettePng(4, 1);
                          const size_t data = png.find("IDAT") - 4;
                          ReplaceMaterial(game, png.substr(0, data) + BrokenPngChunk("tRNS", std::string(4, '\x80')) +
                                                    png.substr(data));
                      }},
        AgreementCase{"PngWithAChunkLongerThanTheFile",
                      [](GameFolder& game) { ReplaceMaterial(game, PngWithChunkLongerThanTheFile()); }},
        AgreementCase{"PngPaletteIndexBeyondThePalette",
                      [](GameFolder& game) { ReplaceMaterial(game, PalettePng(4, 9)); }},
        AgreementCase{"TextAsMaterial", [](GameFolder& game) { ReplaceMaterial(game, "not a picture\n"); }},
        // The order of the materials: names of mixed letter case, and a
        // broken one among them, before which the same files are written.
        AgreementCase{"MaterialsInTheOrderWindowsListsThem",
                      [](GameFolder& game) {
                          for (const char* name : {"panel.png", "Cursor.PNG", "button.png", "_under.png", "zz.png"}) {
                              game.AddMaterial(name, PatternPicture(3, 3, 4));
                          }
                          WriteFileBytes(game / "ui/raw/Dent.png", "not a picture");
                      }},
        // Names equal but for letter case, as a Linux disk holds them for
        // Wine or Proton: the second fails before anything of it is written.
        AgreementCase{"NamesEqualButForCase",
                      [](GameFolder& game) {
                          game.AddMaterial("panel.png", PatternPicture(4, 4, 4));
                          game.AddMaterial("Panel.png", PatternPicture(5, 5, 4));
                          game.AddMaterial("PANEL.png", PatternPicture(6, 6, 4));
                      }},
        AgreementCase{"UiRawThatIsUi",
                      [](GameFolder& game) {
                          std::filesystem::remove_all(game / "ui/raw");
                          std::filesystem::create_directory_symlink(".", game / "ui/raw");
                          game.AddMaterial("icon.png", PatternPicture(8, 8, 4));
                      }}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
