// Hostile desks and interface images, and destinations that refuse to be
// written, in whole runs of the built tool: each run ends in a clear outcome
// and nothing that was there before is lost or left half-written.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <filesystem>
#include <functional>

#include "game_folder.h"
#include "hostile_images.h"
#include "resource_limit.h"

namespace {

const ColorRGBA kGreenFelt{40, 120, 60, 255};

struct HostileDeskCase {
    const char* name;
    std::function<std::string()> bytes;
    const char* reason;
};

void PrintTo(const HostileDeskCase& c, std::ostream* os) { *os << c.name; }

class HostileDesk : public ::testing::TestWithParam<HostileDeskCase> {};

TEST_P(HostileDesk, FailsTheRunBeforeAnythingIsWritten) {
    GameFolder game;
    game.SetDeskColors(kStock, kGreenFelt);
    WriteFileBytes(game / "common/desk.jpg", GetParam().bytes());
    game.AddMaterial("icon.png", PatternPicture(4, 4, 4));
    WriteFileBytes(game / "ui/icon.png", "previous icon");
    WriteFileBytes(game / "ui/config.txt", "previous settings");

    const ToolRun run = game.Run();

    EXPECT_EQ(run.out, kStockDeskLine + "ok!\n" + kDeskLine);
    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_EQ(run.err.rfind("deskbake: failed: common/desk.jpg: ", 0), 0u) << run.err;
    EXPECT_NE(run.err.find(GetParam().reason), std::string::npos) << run.err;
    EXPECT_EQ(ReadFileBytes(game / "ui/icon.png"), "previous icon");
    EXPECT_EQ(ReadFileBytes(game / "ui/config.txt"), "previous settings");
    EXPECT_EQ(game.Names("ui"), (std::vector<std::string>{"config.txt", "icon.png", "raw"}));
}

INSTANTIATE_TEST_SUITE_P(
    Desks, HostileDesk,
    ::testing::Values(
        HostileDeskCase{"TinyFileHugeJpeg",
                        [] { return WithJpegSize(JpegBytes(JpegKind::kArithmetic), 16384, 16384); },
                        "too small for the image it declares"},
        HostileDeskCase{"ProgressiveJpegBeyondTheWorkingMemory",
                        [] {
                            return WithJpegComment(WithJpegSize(JpegBytes(JpegKind::kProgressive), 16000, 16000),
                                                   8000);
                        },
                        "too large to hold (decoder memory)"},
        HostileDeskCase{"JpegWithAMarkerInsideTheData",
                        [] {
                            const std::string jpeg = JpegBytes(JpegKind::kBaseline);
                            const size_t middle = (FirstJpegScanData(jpeg) + jpeg.size()) / 2;
                            return jpeg.substr(0, middle) + "\xFF\xD9" + jpeg.substr(middle);
                        },
                        "damaged image: the image data does not decode"},
        HostileDeskCase{"PngPaletteIndexBeyondThePalette", [] { return PalettePng(4, 9); }, "beyond the palette"}),
    [](const auto& info) { return std::string(info.param.name); });

// Some encoders leave out a JPEG's end marker: when every row is there the
// desk is whole and gives the settings of the complete file.
TEST(JpegDesk, WithoutItsEndMarkerGivesTheSettingsOfTheWholeFile) {
    const std::string whole = JpegBytes(JpegKind::kBaseline);
    ASSERT_EQ(whole.substr(whole.size() - 2), "\xFF\xD9");
    std::string settings[2];
    for (int cut = 0; cut < 2; ++cut) {
        GameFolder game;
        game.SetDeskColors(kStock, kGreenFelt);
        WriteFileBytes(game / "common/desk.jpg", whole.substr(0, whole.size() - 2 * cut));

        const ToolRun run = game.Run();

        EXPECT_EQ(run.exitStatus, 0) << run.err;
        EXPECT_EQ(run.out, DeskTranscript(false) + kPauseTranscript);
        settings[cut] = ReadFileBytes(game / "ui/config.txt");
    }
    EXPECT_EQ(settings[1], settings[0]);
}

// A progressive desk cut before its last scan holds every row, but not all
// of their detail: it fails as a file cut short.
TEST(JpegDesk, ProgressiveCutBeforeItsLastScanFails) {
    const std::string progressive = JpegBytes(JpegKind::kProgressive);
    const size_t lastScan = progressive.rfind("\xFF\xDA");
    ASSERT_GT(lastScan, FirstJpegScanData(progressive));
    GameFolder game;
    game.SetDeskColors(kStock, kGreenFelt);
    WriteFileBytes(game / "common/desk.jpg", progressive.substr(0, lastScan));

    const ToolRun run = game.Run();

    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_EQ(run.err, "deskbake: failed: common/desk.jpg: damaged image: the file ends before the image does\n");
}

TEST(HostileMaterial, WithHugeOrBrokenAncillaryDataIsBakedFromItsPixels) {
    GameFolder game;
    game.SetDeskColors(kStock, kGreenFelt);
    WriteFileBytes(game / "ui/raw/a.png", RgbPng(PngChunk("prIv", std::string(9000000, 'p'))));
    WriteFileBytes(game / "ui/raw/b.png", RgbPng(BrokenPngChunk("tEXt", std::string("Title\0icon", 10))));
    WriteFileBytes(game / "clean.png", RgbPng());

    const ToolRun run = game.Run();

    EXPECT_EQ(run.exitStatus, 0) << run.err;
    const Picture expected = TintedPicture(ReadPng(game / "clean.png"), kGreenFelt);
    for (const char* name : {"a.png", "b.png"}) {
        SCOPED_TRACE(name);
        const Picture baked = ReadPng(game / (std::string("ui/") + name));
        EXPECT_EQ(baked.pixels, expected.pixels);
    }
}

TEST(HostileMaterial, ThatFailsKeepsThePreviousOutputWhole) {
    GameFolder game;
    game.SetDeskColors(kStock, kGreenFelt);
    WriteFileBytes(game / "ui/raw/icon.png", PalettePng(2, 2));
    WriteFileBytes(game / "ui/icon.png", "previous icon");

    const ToolRun run = game.Run();

    EXPECT_EQ(run.out, DeskTranscript(false) + "Bake material ui/raw/icon.png...");
    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_EQ(run.err, "deskbake: failed: ui/raw/icon.png: damaged image: a pixel refers to a colour beyond the palette\n");
    EXPECT_EQ(ReadFileBytes(game / "ui/icon.png"), "previous icon");
    EXPECT_EQ(game.Names("ui"), (std::vector<std::string>{"icon.png", "raw"}));
}

// Images baked for one desk beside the settings of another would not match:
// settings that cannot be written fail the run, with or without a tint.
TEST(SettingsThatCannotBeReplaced, LeaveWhatIsThereAndFailTheRun) {
    for (const ColorRGBA installed : {kGreenFelt, kStock}) {
        const bool stock = installed.r == kStock.r;
        SCOPED_TRACE(stock ? "stock desk" : "tinted desk");
        GameFolder game;
        game.SetDeskColors(kStock, installed);
        WriteFileBytes(game / "ui/raw/config.txt", "stock=1\r\n");
        game.MakeFolder("ui/config.txt/kept");  // nothing can be renamed over this

        const ToolRun run = game.Run();

        EXPECT_EQ(run.exitStatus, 1);
        EXPECT_EQ(run.out, DeskTranscript(stock)) << "no pause";
        EXPECT_EQ(run.err.rfind("deskbake: failed: ui/config.txt: ", 0), 0u) << run.err;
        EXPECT_EQ(game.Names("ui/config.txt"), std::vector<std::string>{"kept"});
        EXPECT_EQ(game.Names("ui"), (std::vector<std::string>{"config.txt", "raw"})) << "no temporary file";
    }
}

#ifndef DESKBAKE_E2E_UNDER_WINE
// A full disk, made by a file-size limit: with SIGXFSZ ignored, as the
// suite's FullDisk starts the tool, and at its default, as a shell's
// `ulimit -f` leaves it, which would end the process without a word. Either
// way the write fails with its reason, and the temporary file goes.
TEST(DiskFull, WhileWritingAMaterialFailsAndKeepsThePreviousOutputWhole) {
    for (const bool signalIgnored : {true, false}) {
        SCOPED_TRACE(signalIgnored ? "SIGXFSZ ignored" : "SIGXFSZ at its default");
        GameFolder game;
        game.SetDeskColors(kStock, kGreenFelt);
        game.AddMaterial("icon.png", NoisePicture(64, 64, 4, 1));  // some 8 KB of PNG whatever the encoder
        const std::string previous(3000, 'p');
        WriteFileBytes(game / "ui/icon.png", previous);

        ToolRun run;
        {
            const auto savedHandler = std::signal(SIGXFSZ, signalIgnored ? SIG_IGN : SIG_DFL);
            const ResourceLimit limit(RLIMIT_FSIZE, 4096);
            run = game.Run();
            std::signal(SIGXFSZ, savedHandler);
        }

        EXPECT_EQ(run.signal, 0);
        EXPECT_EQ(run.exitStatus, 1);
        EXPECT_EQ(run.out, DeskTranscript(false) + "Bake material ui/raw/icon.png...");
        EXPECT_EQ(run.err, "deskbake: failed: ui/icon.png: cannot write: File too large\n");
        EXPECT_EQ(ReadFileBytes(game / "ui/icon.png"), previous);
        EXPECT_EQ(game.Names("ui"), (std::vector<std::string>{"icon.png", "raw"})) << "no temporary file";
    }
}

// For the stock desk too: a copy of the stock settings that does not fit
// keeps the previous file, which an empty one would have replaced.
TEST(DiskFull, WhileWritingTheSettingsKeepsThePreviousFileWholeAndFails) {
    for (const ColorRGBA installed : {kGreenFelt, kStock}) {
        const bool stock = installed.r == kStock.r;
        SCOPED_TRACE(stock ? "stock desk" : "tinted desk");
        GameFolder game;
        game.SetDeskColors(kStock, installed);
        WriteFileBytes(game / "ui/raw/config.txt", std::string(1000, 's'));
        WriteFileBytes(game / "ui/config.txt", "previous settings\r\n");

        ToolRun run;
        {
            FullDisk disk(160);  // the transcript fits, 163 bytes of settings or the stock copy do not
            run = game.Run();
        }

        EXPECT_EQ(run.exitStatus, 1);
        EXPECT_EQ(run.out, DeskTranscript(stock));
        EXPECT_EQ(run.err.rfind("deskbake: failed: ui/config.txt: cannot ", 0), 0u) << run.err;
        EXPECT_EQ(ReadFileBytes(game / "ui/config.txt"), "previous settings\r\n");
        EXPECT_EQ(game.Names("ui"), (std::vector<std::string>{"config.txt", "raw"})) << "no temporary file";
    }
}
#endif

}  // namespace
