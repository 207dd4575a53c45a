// ui/config.txt as the built binary writes it.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <utility>
#include <vector>

#include "game_folder.h"
#include "resource_limit.h"

namespace {

// Runs the built tool on a folder prepared by each test, then compares ui/config.txt with the
// exact bytes expected. The two colours given to SetDeskColors choose the path: if they are equal,
// the tool copies ui/raw/config.txt, or leaves an empty file when that source is missing or
// unreadable; if they differ, it writes six lines computed from the installed colour. Old outputs,
// file modes and FIFOs have to be in place before the run, since the tests check what becomes of
// them. Each test builds its own GameFolder, so none depends on what another leaves behind.
struct SettingsCase {
    const char* name;
    ColorRGBA desk;
    size_t length;
    std::string file;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// SettingsCase. Without it a failing case would be printed as a dump of the object's bytes.
void PrintTo(const SettingsCase& c, std::ostream* os) { *os << c.name; }

class TintedSettings : public ::testing::TestWithParam<SettingsCase> {};

TEST_P(TintedSettings, HoldTheSixLinesByteForByte) {
    GameFolder game;
    game.SetDeskColors(kStock, GetParam().desk);
    WriteFileBytes(game / "ui/config.txt", std::string(400, 'x') + "\r\nold=1\r\n");  // longer: replaced whole

    const ToolRun run = game.Run();

    EXPECT_EQ(run.exitStatus, 0);
    EXPECT_EQ(run.out, DeskTranscript(false) + kPauseTranscript);
    EXPECT_EQ(ReadFileBytes(game / "ui/config.txt"), GetParam().file);
    // Checks the expected text against a separately stated length, so that a slip made while
    // editing the literal shows up by itself and not as a fault of the tool.
    EXPECT_EQ(GetParam().file.size(), GetParam().length);
}

// The button sign gets each channel plus 40, capped at 255; the next three keys get the colour
// itself. {46, 90, 216} gives 86, 130 and 256 capped to 255, so 5682ff. LighteningCap sits on the
// edge: 215 reaches 255 exactly, 216 is the first value cut. The colour is one hex number without
// leading zeros: {10, 20, 30} is a141e, not 0a141e, and black is a single 0. Three lines one digit
// shorter make 160 bytes out of 163; three lines five digits shorter make 148.
INSTANTIATE_TEST_SUITE_P(
    Desks, TintedSettings,
    ::testing::Values(SettingsCase{"SixDigitValue", {46, 90, 216, 0}, 163,
                                   "gameButtonSign.color=5682ffFF\r\n"
                                   "gameChainCheckArea.color=2e5ad8FF\r\n"
                                   "allUI.color=2e5ad8FF\r\n"
                                   "List.color=2e5ad8FF\r\n"
                                   "lable.color=FFFFFFFF\r\n"
                                   "lable.color.fadecolor=CCCCCCFF\r\n"},
                      SettingsCase{"ShortValue", {10, 20, 30, 0}, 160,
                                   "gameButtonSign.color=323c46FF\r\n"
                                   "gameChainCheckArea.color=a141eFF\r\n"
                                   "allUI.color=a141eFF\r\n"
                                   "List.color=a141eFF\r\n"
                                   "lable.color=FFFFFFFF\r\n"
                                   "lable.color.fadecolor=CCCCCCFF\r\n"},
                      SettingsCase{"Black", {0, 0, 0, 0}, 148,
                                   "gameButtonSign.color=282828FF\r\n"
                                   "gameChainCheckArea.color=0FF\r\n"
                                   "allUI.color=0FF\r\n"
                                   "List.color=0FF\r\n"
                                   "lable.color=FFFFFFFF\r\n"
                                   "lable.color.fadecolor=CCCCCCFF\r\n"},
                      SettingsCase{"LighteningCap", {215, 216, 0, 0}, 163,
                                   "gameButtonSign.color=ffff28FF\r\n"
                                   "gameChainCheckArea.color=d7d800FF\r\n"
                                   "allUI.color=d7d800FF\r\n"
                                   "List.color=d7d800FF\r\n"
                                   "lable.color=FFFFFFFF\r\n"
                                   "lable.color.fadecolor=CCCCCCFF\r\n"},
                      SettingsCase{"White", {255, 255, 255, 0}, 163,
                                   "gameButtonSign.color=ffffffFF\r\n"
                                   "gameChainCheckArea.color=ffffffFF\r\n"
                                   "allUI.color=ffffffFF\r\n"
                                   "List.color=ffffffFF\r\n"
                                   "lable.color=FFFFFFFF\r\n"
                                   "lable.color.fadecolor=CCCCCCFF\r\n"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(StockSettings, AreAByteCopyOfTheStockFile) {
    GameFolder game;
    game.SetDeskColors(kStock, kStock);
    // A bare LF, bytes above 0x7f, zero bytes and a last line without an end: a copy that went
    // through text conversion or C strings would change or cut this content.
    const std::string odd = std::string("a=1\nb=\xff\xfe\n", 10) + std::string(1, '\0') + "no end";
    WriteFileBytes(game / "ui/raw/config.txt", odd);
    // Far longer than the stock file, so writing over the start of the old output without
    // truncating it would leave a tail of y.
    WriteFileBytes(game / "ui/config.txt", std::string(1000, 'y'));

    const ToolRun run = game.Run();

    EXPECT_EQ(run.exitStatus, 0);
    EXPECT_EQ(run.out, DeskTranscript(true) + kPauseTranscript);
    EXPECT_EQ(ReadFileBytes(game / "ui/config.txt"), odd);
    EXPECT_EQ(game.Names("ui"), (std::vector<std::string>{"config.txt", "raw"})) << "no temporary file";
}

// Files shipped read-only (a game copied from a disc) give outputs that do
// not keep the mark: later runs replace them.
TEST(StockSettings, ReadOnlyStockFilesGiveOutputsThatLaterRunsReplace) {
    GameFolder game;
    game.SetDeskColors(kStock, kStock);
    WriteFileBytes(game / "ui/raw/config.txt", "stock=1\r\n");
    const Picture icon = PatternPicture(4, 3, 4);
    game.AddMaterial("icon.png", icon);
    for (const char* file : {"ui/raw/config.txt", "ui/raw/icon.png"}) {
        chmod((game / file).c_str(), 0444);
    }

    const ToolRun stock = game.Run();

    EXPECT_EQ(stock.exitStatus, 0) << stock.err;
    EXPECT_EQ(ReadFileBytes(game / "ui/config.txt"), "stock=1\r\n");
    EXPECT_EQ(ReadPng(game / "ui/icon.png").pixels, icon.pixels);

    const ColorRGBA felt{46, 90, 216, 0};
    // The second run is the real check. Had the outputs kept mode 0444, the settings file would be
    // left as it is and the image would end the run with status 1, as ReadOnlyOutputs shows.
    game.SetDeskColors(kStock, felt);
    const ToolRun tinted = game.Run();

    EXPECT_EQ(tinted.exitStatus, 0) << tinted.err;
    EXPECT_EQ(ReadFileBytes(game / "ui/config.txt"), kFeltSettings);
    // The expected pixels come from the raw icon, tinted once.
    EXPECT_EQ(ReadPng(game / "ui/icon.png").pixels, TintedPicture(icon, felt).pixels);
    EXPECT_EQ(game.Names("ui"), (std::vector<std::string>{"config.txt", "icon.png", "raw"})) << "no temporary file";
}

// A read-only mark is the user's protection: a marked settings file is kept
// and the run goes on; a marked image ends the run and is kept too. The mode
// decides, not access(): the tests may run as root.
TEST(ReadOnlyOutputs, AreKeptAsTheUserMarkedThem) {
    GameFolder game;
    const ColorRGBA felt{46, 90, 216, 0};
    game.SetDeskColors(kStock, felt);
    game.AddMaterial("icon.png", PatternPicture(4, 3, 4));
    WriteFileBytes(game / "ui/config.txt", "kept settings\r\n");
    chmod((game / "ui/config.txt").c_str(), 0444);

    const ToolRun settingsKept = game.Run();

    EXPECT_EQ(settingsKept.exitStatus, 0) << settingsKept.err;
    EXPECT_EQ(settingsKept.err, "");
    EXPECT_EQ(ReadFileBytes(game / "ui/config.txt"), "kept settings\r\n");
    // The icon is baked although the settings were kept, so a marked settings file does not cut
    // the run short.
    EXPECT_EQ(ReadPng(game / "ui/icon.png").width, 4);

    // Replaces the icon baked by the first run. The bytes go in before the mark, because an
    // ordinary user could not open a 0444 file for writing.
    WriteFileBytes(game / "ui/icon.png", "kept icon");
    chmod((game / "ui/icon.png").c_str(), 0444);

    const ToolRun imageKept = game.Run();

    EXPECT_EQ(imageKept.exitStatus, 1);
    // The transcript stops in the middle of the material's line and has no pause text; the reason
    // goes to the error stream.
    EXPECT_EQ(imageKept.out, DeskTranscript(false) + "Bake material ui/raw/icon.png...");
    EXPECT_EQ(imageKept.err, "deskbake: failed: ui/icon.png: read-only\n");
    EXPECT_EQ(ReadFileBytes(game / "ui/icon.png"), "kept icon");
    EXPECT_EQ(game.Names("ui"), (std::vector<std::string>{"config.txt", "icon.png", "raw"})) << "no temporary file";
}

// A run that would wait forever (on a FIFO) ends the test binary with
// SIGALRM instead of holding the suite; no run here comes near the limit.
struct HangGuard {
    HangGuard() { alarm(120); }
    // Cancels the pending alarm, so that it cannot go off in a later test. A process has only one
    // alarm: guards must not overlap, or the inner one would disarm the outer. A copy would do the
    // same, hence no copying.
    ~HangGuard() { alarm(0); }
    HangGuard(const HangGuard&) = delete;
    HangGuard& operator=(const HangGuard&) = delete;
};

// A stock file that cannot be read leaves no tinted colours of an earlier
// run beside stock images. A FIFO is not read at all: with no writer, opening
// it would hold the run forever.
TEST(StockSettings, ThatCannotBeReadLeaveAnEmptyFile) {
    // Each maker returns 0 on success, as mkdir and mkfifo do. The lambdas capture nothing, which
    // lets them convert to plain function pointers.
    const std::vector<std::pair<const char*, int (*)(const char*)>> sources = {
        {"a folder", [](const char* path) { return mkdir(path, 0755); }},
        {"a FIFO", [](const char* path) { return mkfifo(path, 0644); }},
    };
    for (const auto& [kind, make] : sources) {
        SCOPED_TRACE(kind);
        GameFolder game;
        game.SetDeskColors(kStock, kStock);
        ASSERT_EQ(make((game / "ui/raw/config.txt").c_str()), 0);
        // Leaves real tinted settings from an "earlier run", so the empty file expected below
        // proves that they were cleared.
        WriteFileBytes(game / "ui/config.txt", kFeltSettings);

        ToolRun run;
        {
            HangGuard guard;
            run = game.Run();
        }

        EXPECT_EQ(run.exitStatus, 0);
        EXPECT_EQ(run.err, "");
        EXPECT_EQ(ReadFileBytes(game / "ui/config.txt"), "");
        EXPECT_EQ(game.Names("ui"), (std::vector<std::string>{"config.txt", "raw"})) << "no temporary file";
    }
}

#ifndef DESKBAKE_E2E_UNDER_WINE
// A FIFO where the settings file goes, and a disk too full to replace it
// (Wine shows a Windows program no FIFO): the run does not wait on the FIFO,
// with the tinted keys or with the stock copy, and fails with the reason the
// settings could not be written, the FIFO left as it was.
TEST(Settings, ThatCannotReplaceAFifoNeitherWaitOnItNorPassForWritten) {
    for (const ColorRGBA installed : {kFelt, kStock}) {
        // Tells the two cases apart by the red channel alone, which works only while kStock and
        // kFelt differ in red.
        const bool stock = installed.r == kStock.r;
        SCOPED_TRACE(stock ? "stock copy" : "tinted keys");
        GameFolder game;
        game.SetDeskColors(kStock, installed);
        WriteFileBytes(game / "ui/raw/config.txt", std::string(200, 's'));
        ASSERT_EQ(mkfifo((game / "ui/config.txt").c_str(), 0644), 0);

        ToolRun run;
        {
            HangGuard guard;
            const FullDisk disk(160);  // the transcript fits, 163 bytes of settings or the stock copy do not
            run = game.Run();
        }

        EXPECT_EQ(run.exitStatus, 1);
        EXPECT_EQ(run.out, DeskTranscript(stock));
        // rfind with position 0 is a test for a prefix: the message must start this way, while the
        // rest of the reason is left open.
        EXPECT_EQ(run.err.rfind("deskbake: failed: ui/config.txt: cannot ", 0), 0u) << run.err;
        // Only the file's type is checked. Reading the FIFO here would block the test itself, as
        // it has no writer.
        EXPECT_TRUE(std::filesystem::is_fifo(game / "ui/config.txt"));
        EXPECT_EQ(game.Names("ui"), (std::vector<std::string>{"config.txt", "raw"})) << "no temporary file";
    }
}
#endif

// A missing source ends like an unreadable one: the old settings are emptied, without a message
// and with status 0.
TEST(StockSettings, WithoutASourceLeaveAnEmptyFile) {
    GameFolder game;
    game.SetDeskColors(kStock, kStock);
    WriteFileBytes(game / "ui/config.txt", "old settings\r\n");

    const ToolRun run = game.Run();

    EXPECT_EQ(run.exitStatus, 0);
    EXPECT_EQ(run.out, DeskTranscript(true) + kPauseTranscript);
    EXPECT_EQ(run.err, "");
    // Tells an emptied file from a deleted one, whatever ReadFileBytes gives for a path that is
    // not there.
    EXPECT_TRUE(std::filesystem::exists(game / "ui/config.txt"));
    EXPECT_EQ(ReadFileBytes(game / "ui/config.txt"), "");
}

// Covers both the tinted keys and the stock copy: neither may create ui again, and its absence is
// not a failure.
TEST(Settings, WithoutAUiFolderNothingIsCreated) {
    for (const ColorRGBA installed : {ColorRGBA{46, 90, 216, 0}, kStock}) {
        GameFolder game;
        game.SetDeskColors(kStock, installed);
        std::filesystem::remove_all(game / "ui");

        const ToolRun run = game.Run();

        EXPECT_EQ(run.exitStatus, 0);
        EXPECT_EQ(run.err, "");
        EXPECT_EQ(game.Names("."), std::vector<std::string>{"common"});
    }
}

TEST(Settings, GetNoTranscriptWhenTheToolStartsWithoutOutput) {
    GameFolder game;
    game.SetDeskColors(kStock, {46, 90, 216, 0});
    game.AddMaterial("icon.png", PatternPicture(4, 4, 4));

    // Compares the tool's exit status with 0: having nowhere to print must stop neither the
    // settings nor the images.
    EXPECT_EQ(RunToolWithoutOutput(DESKBAKE_BINARY, game.path()), 0);

    EXPECT_EQ(ReadFileBytes(game / "ui/config.txt"), kFeltSettings);
    EXPECT_EQ(ReadPng(game / "ui/icon.png").width, 4);
}

TEST(Settings, AreCompleteWhileTheToolWaitsForAKey) {
    for (const ColorRGBA installed : {ColorRGBA{46, 90, 216, 0}, kStock}) {
        GameFolder game;
        game.SetDeskColors(kStock, installed);
        WriteFileBytes(game / "ui/raw/config.txt", "stock=1\r\n");
        std::string seen;
        // The callback runs when the prompt appears, while the tool is still waiting, so seen
        // holds what a user who never presses a key would find on disk.
        const ToolRun run = RunToolAtText(DESKBAKE_BINARY, game.path(), kPrompt,
                                          [&](int) { seen = ReadFileBytes(game / "ui/config.txt"); });
        EXPECT_EQ(run.exitStatus, 0);
        const bool stock = installed.r == kStock.r;
        EXPECT_EQ(seen, stock ? std::string("stock=1\r\n") : kFeltSettings);
        EXPECT_EQ(ReadFileBytes(game / "ui/config.txt"), seen) << "nothing more is written at the end";
    }
}

}  // namespace
