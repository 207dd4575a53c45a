// The whole run through the built binary: transcript, exit status and files.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <functional>

#include "game_folder.h"
#include "platform/image_codec.h"
#include "surface_comparison.h"

namespace {

void ExpectPicturesEqual(const Picture& actual, const Picture& expected) {
    ASSERT_EQ(actual.width, expected.width);
    ASSERT_EQ(actual.height, expected.height);
    ASSERT_EQ(actual.channels, expected.channels);
    EXPECT_TRUE(actual.pixels == expected.pixels) << "pixels differ";
}

TEST(BakeRun, TintsEveryMaterialTowardTheInstalledDesk) {
    GameFolder game;
    game.SetDeskColors(kStock, kFelt);
    const Picture button = PatternPicture(40, 30, 4);
    const Picture panel = PatternPicture(64, 9, 3);
    game.AddMaterial("button.png", button);
    game.AddMaterial("panel.png", panel);

    const ToolRun run = game.Run();

    EXPECT_EQ(run.out, game.RunTranscript({"button.png", "panel.png"}));
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.exitStatus, 0);
    ExpectPicturesEqual(ReadPng(game / "ui/button.png"), TintedPicture(button, kFelt));
    ExpectPicturesEqual(ReadPng(game / "ui/panel.png"), TintedPicture(panel, kFelt));
    EXPECT_EQ(game.Names("ui"), (std::vector<std::string>{"button.png", "config.txt", "panel.png", "raw"}));
    EXPECT_EQ(ReadFileBytes(game / "ui/config.txt"), kFeltSettings);
}

TEST(BakeRun, StockDeskKeepsPixelsButWritesFreshFiles) {
    GameFolder game;
    // Same average, different files: the comparison is of colours.
    WritePng(game / "common/raw/desk.jpg", SolidPicture(16, 16, 3, 9, 8, 7));
    WritePng(game / "common/desk.jpg", SolidPicture(32, 32, 4, 9, 8, 7, 3));
    const Picture icon = PatternPicture(33, 17, 4);
    game.AddMaterial("icon.png", icon);
    // A palette image: the output is a fresh 8-bit RGB encoding of it.
    const std::string palette = std::string(DESKBAKE_TEST_DATA) + "/pngsuite/basn3p04.png";
    WriteFileBytes(game / "ui/raw/palette.png", ReadFileBytes(palette));
    WriteFileBytes(game / "ui/raw/config.txt", "stock settings\n");

    const ToolRun run = game.Run();

    EXPECT_EQ(run.out, game.RunTranscript({"icon.png", "palette.png"}, true));
    EXPECT_EQ(run.exitStatus, 0);
    ExpectPicturesEqual(ReadPng(game / "ui/icon.png"), icon);
    ImageSurface loaded;
    LoadFailure failure = LoadFailure::kCannotRead;
    ASSERT_TRUE(DecodeImageFile(palette, loaded, failure)) << LoadFailureText(failure);
    EXPECT_EQ(PngMismatch(game / "ui/palette.png", loaded), "");
    EXPECT_NE(ReadFileBytes(game / "ui/palette.png"), ReadFileBytes(palette));
    EXPECT_EQ(ReadFileBytes(game / "ui/config.txt"), "stock settings\n");
}

// The colour rule to the last bit, worked out by hand: D = 2 red + green of
// the desk, P = the same of the pixel, each desk channel k gives
// trunc((k / D) * P) capped at 255; D = 0 gives black; alpha stays.
struct TintCase {
    ColorRGBA desk;
    std::vector<std::array<uint8_t, 4>> pixels;  // r, g, b, a before
    std::vector<std::array<uint8_t, 4>> baked;   // and after
};

TEST(BakeRun, RecoloursEveryPixelByTheRule) {
    const std::vector<TintCase> cases = {
        // D = 182: a grey of P = 384 caps blue; pure blue has P = 0; white
        // caps green too; a dark pixel rounds every channel down.
        {kFelt,
         {{128, 128, 128, 200}, {0, 0, 255, 17}, {255, 255, 255, 255}, {10, 20, 30, 0}},
         {{97, 189, 255, 200}, {0, 0, 0, 17}, {193, 255, 255, 255}, {10, 19, 47, 0}}},
        // D = 5, P = 45: 7 / 5 is a little under 1.4 as a double, so blue is
        // 62, where the exact 7 * 45 / 5 would give 63.
        {{1, 3, 7, 255}, {{22, 1, 0, 9}}, {{9, 27, 62, 9}}},
        // D = 0: every pixel black, its alpha kept.
        {{0, 0, 200, 255}, {{200, 100, 50, 77}, {0, 0, 0, 255}}, {{0, 0, 0, 77}, {0, 0, 0, 255}}},
    };
    for (const TintCase& c : cases) {
        SCOPED_TRACE(SettingsValue(c.desk));
        const int count = static_cast<int>(c.pixels.size());
        Picture row = SolidPicture(count, 1, 4, 0, 0, 0);
        Picture expected = row;
        for (int x = 0; x < count; ++x) {
            std::copy(c.pixels[x].begin(), c.pixels[x].end(), row.At(x, 0));
            std::copy(c.baked[x].begin(), c.baked[x].end(), expected.At(x, 0));
        }
        GameFolder game;
        game.SetDeskColors(kStock, c.desk);
        game.AddMaterial("row.png", row);

        const ToolRun run = game.Run();

        EXPECT_EQ(run.exitStatus, 0) << run.err;
        ExpectPicturesEqual(ReadPng(game / "ui/row.png"), expected);
        ExpectPicturesEqual(TintedPicture(row, c.desk), expected);  // the other tests' oracle
    }
}

TEST(BakeRun, DesksOneApartInOneChannelAreDifferentDesks) {
    for (ColorRGBA installed : {ColorRGBA{101, 50, 200, 0}, ColorRGBA{100, 49, 200, 0}, ColorRGBA{100, 50, 201, 0}}) {
        GameFolder game;
        game.SetDeskColors(kStock, installed);
        const Picture icon = PatternPicture(8, 8, 4);
        game.AddMaterial("icon.png", icon);
        const ToolRun run = game.Run();
        EXPECT_EQ(run.out, DeskTranscript(false) + MaterialLine("icon.png") + kPauseTranscript);
        ExpectPicturesEqual(ReadPng(game / "ui/icon.png"), TintedPicture(icon, installed));
    }
}

TEST(BakeRun, RealJpegDeskAveragesAsLibjpegDecodesIt) {
    GameFolder game;
    WritePng(game / "common/raw/desk.jpg", SolidPicture(16, 16, 3, 1, 2, 3));
    Picture photo = PatternPicture(97, 61, 3);
    WriteJpeg(game / "common/desk.jpg", photo, 85, JpegKind::kProgressive);
    const Picture decoded = ReadJpeg(game / "common/desk.jpg");
    uint64_t sums[3] = {255, 255, 255};
    for (size_t i = 0; i < decoded.pixels.size(); ++i) {
        sums[i % 3] += decoded.pixels[i];
    }
    const uint64_t count = uint64_t{97} * 61;
    const ColorRGBA average{uint8_t(sums[0] / count), uint8_t(sums[1] / count), uint8_t(sums[2] / count), 0};

    const ToolRun run = game.Run();
    EXPECT_EQ(run.exitStatus, 0);
    const std::string settings = ReadFileBytes(game / "ui/config.txt");
    EXPECT_NE(settings.find("\r\nallUI.color=" + SettingsValue(average) + "\r\n"), std::string::npos) << settings;
}

// A missing stock desk means the tool was started outside the game's folder:
// the failure line is followed by what to do about it.
const std::string kWrongFolderAdvice = "deskbake: run deskbake in the game's folder, the one that holds common and ui\n";

struct MissingDeskCase {
    const char* name;
    const char* missing;
    std::string transcript;
    std::string err;
};

void PrintTo(const MissingDeskCase& c, std::ostream* os) { *os << c.name; }

class MissingDesk : public ::testing::TestWithParam<MissingDeskCase> {};

TEST_P(MissingDesk, EndsTheRunBeforeAnythingIsWritten) {
    GameFolder game;
    game.SetDeskColors(kStock, kFelt);
    game.AddMaterial("icon.png", PatternPicture(4, 4, 4));
    WriteFileBytes(game / "ui/config.txt", "previous settings");
    std::filesystem::remove(game / GetParam().missing);

    const ToolRun run = game.Run();

    EXPECT_EQ(run.out, GetParam().transcript) << "no pause after a failure";
    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_EQ(run.err, GetParam().err);
    EXPECT_EQ(game.Names("ui"), (std::vector<std::string>{"config.txt", "raw"}));
    EXPECT_EQ(ReadFileBytes(game / "ui/config.txt"), "previous settings");
}

INSTANTIATE_TEST_SUITE_P(
    Desks, MissingDesk,
    ::testing::Values(MissingDeskCase{"Stock", "common/raw/desk.jpg", kStockDeskLine,
                                      "deskbake: FileNotFound: common/raw/desk.jpg: no such file\n" +
                                          kWrongFolderAdvice},
                      MissingDeskCase{"Installed", "common/desk.jpg", kStockDeskLine + "ok!\n" + kDeskLine,
                                      "deskbake: FileNotFound: common/desk.jpg: no such file\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// A stock desk that is there but damaged is no sign of the wrong folder.
TEST(BakeRun, DamagedStockDeskGetsNoFolderAdvice) {
    GameFolder game;
    game.SetDeskColors(kStock, kFelt);
    WriteFileBytes(game / "common/raw/desk.jpg", "not a picture");

    const ToolRun run = game.Run();

    EXPECT_EQ(run.out, kStockDeskLine);
    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_EQ(run.err, "deskbake: failed: common/raw/desk.jpg: not a PNG or JPEG image\n");
}

TEST(BakeRun, DeskWithoutPixelsFailsBeforeAnythingIsWritten) {
    struct Case {
        const char* what;
        std::function<void(const GameFolder&)> make;
    };
    const std::vector<Case> cases = {
        {"text", [](const GameFolder& g) { WriteFileBytes(g / "common/desk.jpg", "not a picture"); }},
        {"empty", [](const GameFolder& g) { WriteFileBytes(g / "common/desk.jpg", ""); }},
        {"folder", [](const GameFolder& g) { g.MakeFolder("common/desk.jpg"); }},
        {"truncated jpeg",
         [](const GameFolder& g) {
             WriteJpeg(g / "common/whole.jpg", PatternPicture(64, 64, 3));
             const std::string bytes = ReadFileBytes(g / "common/whole.jpg");
             WriteFileBytes(g / "common/desk.jpg", bytes.substr(0, bytes.size() * 2 / 3));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GameFolder game;
        game.SetDeskColors(kStock, kFelt);
        std::filesystem::remove(game / "common/desk.jpg");
        c.make(game);
        game.AddMaterial("icon.png", PatternPicture(4, 4, 4));

        const ToolRun run = game.Run();

        EXPECT_EQ(run.out, kStockDeskLine + "ok!\n" + kDeskLine);
        EXPECT_EQ(run.exitStatus, 1);
        EXPECT_EQ(run.err.rfind("deskbake: failed: common/desk.jpg: ", 0), 0u) << run.err;
        EXPECT_EQ(game.Names("ui"), std::vector<std::string>{"raw"});
    }
}

#ifndef DESKBAKE_E2E_UNDER_WINE
// On a terminal the reason starts a line of its own instead of reading on
// from the open material line; a pipe gets the transcript as it is (above).
TEST(BakeRun, FailureOnATerminalStartsItsOwnLine) {
    GameFolder game;
    game.SetDeskColors(kStock, kFelt);
    WriteFileBytes(game / "ui/raw/broken.png", "not a picture");

    const ToolRun run = RunToolOnTerminal(DESKBAKE_BINARY, game.path());

    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_EQ(run.out,
              "Get baking material from common/raw/desk.jpg...ok!\r\n"
              "Get baking material from common/desk.jpg...ok!\r\n"
              "Bake material ui/raw/broken.png...\r\n");
    EXPECT_EQ(run.err, "deskbake: failed: ui/raw/broken.png: not a PNG or JPEG image\n");
}

// The advice follows the failure line directly, with no empty line between.
TEST(BakeRun, WrongFolderOnATerminalGetsTheAdviceBelowTheReason) {
    GameFolder game;
    game.SetDeskColors(kStock, kFelt);
    std::filesystem::remove(game / "common/raw/desk.jpg");

    const ToolRun run = RunToolOnTerminal(DESKBAKE_BINARY, game.path());

    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_EQ(run.out, kStockDeskLine + "\r\n");
    EXPECT_EQ(run.err, "deskbake: FileNotFound: common/raw/desk.jpg: no such file\n" + kWrongFolderAdvice);
}
#endif

// Output and errors into one file or pipe ("> log 2>&1"): the failure line
// starts a line of its own there too, where the transcript's open line
// would otherwise run on into it. (Under Wine only the file: the suite
// gives Wine no pipe, which a Wine helper that outlives a run would hold
// open.)
TEST(BakeRun, FailureLineStartsALineOfItsOwnWhereOutputAndErrorsMeet) {
    GameFolder game;
    game.SetDeskColors(kStock, kFelt);
    WriteFileBytes(game / "ui/raw/broken.png", "not a picture");
    std::vector<SharedOutput> ways = {SharedOutput::kFile};
#ifndef DESKBAKE_E2E_UNDER_WINE
    ways.push_back(SharedOutput::kPipe);
#endif
    for (const SharedOutput where : ways) {
        SCOPED_TRACE(where == SharedOutput::kFile ? "file" : "pipe");
        const ToolRun run = RunToolWithErrorsInOutput(DESKBAKE_BINARY, game.path(), where);

        EXPECT_EQ(run.exitStatus, 1);
        EXPECT_EQ(run.out, DeskTranscript(false) + "Bake material ui/raw/broken.png...\n" +
                               "deskbake: failed: ui/raw/broken.png: not a PNG or JPEG image\n");
    }
}

TEST(BakeRun, MaterialThatFailsStopsTheRunWhereItIs) {
    GameFolder game;
    game.SetDeskColors(kStock, kFelt);
    std::vector<std::string> names = {"broken.png"};
    for (char letter = 'a'; letter <= 'h'; ++letter) {
        names.push_back(std::string(1, letter) + ".png");
        game.AddMaterial(names.back(), PatternPicture(6, 6, 4));
    }
    WriteFileBytes(game / "ui/raw/broken.png", "not a picture");
    WriteFileBytes(game / "ui/config.txt", "previous settings");

    const ToolRun run = game.Run();

    // Everything before the broken one is baked and written; nothing after.
    const std::vector<std::string> order = game.BakeOrder(names);
    const auto broken = std::find(order.begin(), order.end(), "broken.png");
    std::string expected = DeskTranscript(false);
    std::vector<std::string> written = {"config.txt", "raw"};
    for (auto it = order.begin(); it != broken; ++it) {
        expected += MaterialLine(*it);
        written.push_back(*it);
    }
    expected += "Bake material ui/raw/broken.png...";
    std::sort(written.begin(), written.end());
    EXPECT_EQ(run.out, expected);
    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_EQ(run.err, "deskbake: failed: ui/raw/broken.png: not a PNG or JPEG image\n");
    EXPECT_EQ(game.Names("ui"), written);
    EXPECT_EQ(ReadFileBytes(game / "ui/config.txt"), "previous settings");
}

TEST(BakeRun, MaterialThatCannotBeSavedFailsAndKeepsTheDestination) {
    GameFolder game;
    game.SetDeskColors(kStock, kFelt);
    game.AddMaterial("icon.png", PatternPicture(6, 6, 4));
    game.MakeFolder("ui/icon.png/kept");  // nothing can be renamed over this

    const ToolRun run = game.Run();

    EXPECT_EQ(run.out, DeskTranscript(false) + "Bake material ui/raw/icon.png...");
    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_EQ(run.err.rfind("deskbake: failed: ui/icon.png: ", 0), 0u) << run.err;
    EXPECT_EQ(game.Names("ui"), (std::vector<std::string>{"icon.png", "raw"})) << "no temporary file";
    EXPECT_EQ(game.Names("ui/icon.png"), std::vector<std::string>{"kept"});
}

#ifndef DESKBAKE_E2E_UNDER_WINE
// A symbolic link in an output's place, to a file outside the game or to
// nothing, is replaced by the baked file: the file behind it is never
// written, and a link to nothing makes no file where it leads.
TEST(BakeRun, LinkInAnOutputsPlaceIsReplacedNotWrittenThrough) {
    for (const bool leadsToAFile : {true, false}) {
        SCOPED_TRACE(leadsToAFile ? "a link to a file" : "a link to nothing");
        GameFolder game;
        game.SetDeskColors(kStock, kFelt);
        const Picture icon = PatternPicture(6, 6, 4);
        game.AddMaterial("icon.png", icon);
        game.MakeFolder("outside");
        if (leadsToAFile) {
            WriteFileBytes(game / "outside/save.dat", "precious");
        }
        std::filesystem::create_symlink(game / "outside/save.dat", game / "ui/icon.png");

        const ToolRun run = game.Run();

        EXPECT_EQ(run.out, game.RunTranscript({"icon.png"}));
        EXPECT_EQ(run.exitStatus, 0);
        EXPECT_FALSE(std::filesystem::is_symlink(game / "ui/icon.png"));
        ExpectPicturesEqual(ReadPng(game / "ui/icon.png"), TintedPicture(icon, kFelt));
        EXPECT_EQ(game.Names("outside"), leadsToAFile ? std::vector<std::string>{"save.dat"}
                                                      : std::vector<std::string>{});
        if (leadsToAFile) {
            EXPECT_EQ(ReadFileBytes(game / "outside/save.dat"), "precious");
        }
        EXPECT_EQ(game.Names("ui"), (std::vector<std::string>{"config.txt", "icon.png", "raw"}))
            << "no temporary file";
    }
}
#endif

TEST(BakeRun, NoMaterialsStillWritesSettingsAndWaits) {
    for (bool withRawFolder : {true, false}) {
        GameFolder game;
        game.SetDeskColors(kStock, kFelt);
        if (!withRawFolder) {
            std::filesystem::remove(game / "ui/raw");
        }
        const ToolRun run = game.Run();
        EXPECT_EQ(run.out, DeskTranscript(false) + kPauseTranscript);
        EXPECT_EQ(run.exitStatus, 0);
        EXPECT_EQ(ReadFileBytes(game / "ui/config.txt"), kFeltSettings);
    }
}

}  // namespace
