// Which entries of ui/raw/ are baked, and how their names are printed.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <stdlib.h>

#include <algorithm>
#include <filesystem>

#include "game_folder.h"
#include "sanitized_build.h"

namespace {

TEST(MaterialSearch, FindsPngFilesOfAnyCaseAndSkipsOnlyPlainFolders) {
    GameFolder game;
    game.SetDeskColors(kStock, kFelt);
    const std::vector<std::string> baked = {"Logo.PNG", "100%d%s%n.png", ".hidden.png", "readonly.png", "Mixed.pNg",
                                            ".png"};
    for (const std::string& name : baked) {
        game.AddMaterial(name, PatternPicture(3, 3, 4));
    }
    chmod((game / "ui/raw/readonly.png").c_str(), 0444);
    game.AddMaterial("notes.txt", PatternPicture(3, 3, 4));
    game.AddMaterial("old.png.bak", PatternPicture(3, 3, 4));
    game.AddMaterial("png", PatternPicture(3, 3, 4));
    // Backups and notes whose extension only begins with "png": a search for
    // *.png on Windows gives them too (their short names end in .PNG).
    for (const char* name : {"panel.png~", "x.png1", "notes.pngold", "icon.PNG.orig"}) {
        game.AddMaterial(name, PatternPicture(3, 3, 4));
    }
    game.MakeFolder("ui/raw/folder.png");  // a plain folder: skipped in silence

    const ToolRun run = game.Run();

    EXPECT_EQ(run.out, game.RunTranscript(baked));  // names printed literally, per-cent signs too
    EXPECT_EQ(run.exitStatus, 0);
    std::vector<std::string> written = baked;
    written.insert(written.end(), {"config.txt", "raw"});
    std::sort(written.begin(), written.end());
    EXPECT_EQ(game.Names("ui"), written);
}

// Cyrillic and Chinese names fit no Western narrow code page: the Windows
// build must still find, print and write them under their own names.
TEST(MaterialSearch, NamesOutsideTheNarrowCodePageBakeUnderTheirOwnNames) {
    GameFolder game;
    game.SetDeskColors(kStock, kFelt);
    const std::vector<std::string> names = {"plain.png", "\xD0\xBA\xD0\xBD\xD0\xBE\xD0\xBF\xD0\xBA\xD0\xB0.png",
                                            "\xE6\x8C\x89\xE9\x92\xAE.png"};
    const Picture icon = PatternPicture(5, 4, 4);
    for (const std::string& name : names) {
        game.AddMaterial(name, icon);
    }

    const ToolRun run = game.Run();

    EXPECT_EQ(run.out, game.RunTranscript(names));
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.exitStatus, 0);
    const Picture tinted = TintedPicture(icon, kFelt);
    for (const std::string& name : names) {
        EXPECT_EQ(ReadPng(game / ("ui/" + name)).pixels, tinted.pixels) << name;
    }
}

// Names Windows cannot hold: a Linux folder holds them, and under Wine or
// Proton the search gives them as they are, but no Windows call opens them.
// The Windows build says so, under "failed" (the file is there: not
// FileNotFound); the Linux build bakes them as any other. A colon, which
// names a stream on Windows, Wine opens as part of the name: there it bakes.
TEST(MaterialSearch, NamesWindowsCannotHoldFailOnWindowsAndBakeOnLinux) {
    struct Case {
        std::string name;
        bool opensUnderWine;
    };
    const Case cases[] = {{"back\\slash.png", false}, {"quo\"te.png", false},   {"st*ar.png", false},
                          {"qu?.png", false},          {"new\nline.png", false}, {"esc\x1b.png", false},
                          {"co:lon.png", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GameFolder game;
        game.SetDeskColors(kStock, kFelt);
        const Picture icon = PatternPicture(3, 3, 4);
        game.AddMaterial(c.name, icon);

        const ToolRun run = game.Run();

#ifdef DESKBAKE_E2E_UNDER_WINE
        if (!c.opensUnderWine) {
            EXPECT_EQ(run.out, DeskTranscript(false) + "Bake material ui/raw/" + c.name + "...");
            EXPECT_EQ(run.err, "deskbake: failed: ui/raw/" + c.name + ": the name cannot be opened on this system\n");
            EXPECT_EQ(run.exitStatus, 1);
            EXPECT_EQ(game.Names("ui"), std::vector<std::string>{"raw"});
            continue;
        }
#endif
        EXPECT_EQ(run.out, game.RunTranscript({c.name}));
        EXPECT_EQ(run.exitStatus, 0) << run.err;
        EXPECT_EQ(ReadPng(game / ("ui/" + c.name)).pixels, TintedPicture(icon, kFelt).pixels);
    }
}

TEST(MaterialSearch, FolderWithAnyOtherAttributeIsHandedOnAndFails) {
    struct Case {
        const char* name;
        mode_t mode;
    };
    for (const Case& c : {Case{"readonly.png", 0555}, Case{".hidden.png", 0755}}) {
        SCOPED_TRACE(c.name);
        GameFolder game;
        game.SetDeskColors(kStock, kFelt);
        game.MakeFolder(std::string("ui/raw/") + c.name);
        chmod((game / (std::string("ui/raw/") + c.name)).c_str(), c.mode);

        const ToolRun run = game.Run();

        EXPECT_EQ(run.out, DeskTranscript(false) + "Bake material ui/raw/" + c.name + "...");
        EXPECT_EQ(run.exitStatus, 1);
        EXPECT_EQ(run.err.rfind(std::string("deskbake: failed: ui/raw/") + c.name, 0), 0u) << run.err;
        EXPECT_EQ(game.Names("ui"), std::vector<std::string>{"raw"});
    }
}

// Windows lists a folder in the order of its names with letter case folded
// (NTFS keeps them so); the tool bakes in that order on every system, so
// the transcript, and which files a failure leaves written, are the same
// everywhere, whatever order the file system lists them in.
TEST(MaterialSearch, BakesInTheOrderWindowsListsTheNames) {
    GameFolder game;
    game.SetDeskColors(kStock, kFelt);
    // Made in an order no file system sorts them in.
    for (const char* name : {"panel.png", "icon_star.png", "Cursor.PNG", "button.png", "_under.png", "Zebra.png",
                             "a10.png", "a2.png"}) {
        game.AddMaterial(name, PatternPicture(3, 2, 4));
    }
    WriteFileBytes(game / "ui/raw/broken.png", "not a picture");

    const ToolRun run = game.Run();

    // '_' (0x5F) comes after the capitals it is compared with, as on NTFS.
    EXPECT_EQ(run.out, DeskTranscript(false) + MaterialLine("a10.png") + MaterialLine("a2.png") +
                           "Bake material ui/raw/broken.png...");
    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_EQ(game.Names("ui"), (std::vector<std::string>{"a10.png", "a2.png", "raw"}));

    std::filesystem::remove(game / "ui/raw/broken.png");
    const ToolRun whole = game.Run();
    EXPECT_EQ(whole.out, DeskTranscript(false) + MaterialLine("a10.png") + MaterialLine("a2.png") +
                             MaterialLine("button.png") + MaterialLine("Cursor.PNG") + MaterialLine("icon_star.png") +
                             MaterialLine("panel.png") + MaterialLine("Zebra.png") + MaterialLine("_under.png") +
                             kPauseTranscript);
}

// A Windows folder holds one file for names equal but for letter case; a
// Linux folder (as Wine and Proton show it) can hold several. The second
// such material fails in its turn on every system, before anything of it
// is written, so that both builds leave the same files.
TEST(MaterialSearch, NameEqualButForCaseToTheOneBeforeFailsBeforeItIsWritten) {
    GameFolder game;
    game.SetDeskColors(kStock, kFelt);
    game.AddMaterial("button.png", PatternPicture(2, 2, 4));
    game.AddMaterial("panel.png", PatternPicture(4, 4, 4));
    game.AddMaterial("Panel.png", PatternPicture(5, 5, 4));
    game.AddMaterial("PANEL.png", PatternPicture(6, 6, 4));
    WriteFileBytes(game / "ui/config.txt", "previous settings");

    const ToolRun run = game.Run();

    // Equal names come in the order of their bytes: capitals first.
    EXPECT_EQ(run.out, DeskTranscript(false) + MaterialLine("button.png") + MaterialLine("PANEL.png") +
                           "Bake material ui/raw/Panel.png...");
    EXPECT_EQ(run.err, "deskbake: failed: ui/raw/Panel.png: a Windows folder cannot hold this name beside the one "
                       "before it, which differs only in letter case\n");
    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_EQ(ReadPng(game / "ui/PANEL.png").width, 6);
    EXPECT_EQ(game.Names("ui"), (std::vector<std::string>{"PANEL.png", "button.png", "config.txt", "raw"}));
    EXPECT_EQ(ReadFileBytes(game / "ui/config.txt"), "previous settings");
}

// ui/raw a link to ui, or ui/raw's own entry a link back: each original
// would be replaced by its bake, and the next run would tint it again.
TEST(MaterialSearch, UiRawThatIsUiStopsBeforeAnythingIsWritten) {
    GameFolder game;
    game.SetDeskColors(kStock, kFelt);
    std::filesystem::remove_all(game / "ui/raw");
    std::filesystem::create_directory_symlink(".", game / "ui/raw");
    game.AddMaterial("button.png", PatternPicture(3, 3, 4));
    const std::string original = ReadFileBytes(game / "ui/button.png");
    WriteFileBytes(game / "ui/config.txt", "previous settings");

    const ToolRun run = game.Run();

    EXPECT_EQ(run.out, DeskTranscript(false));
    EXPECT_EQ(run.err, "deskbake: failed: ui/raw: the same folder as ui: each bake would replace its original\n");
    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_EQ(ReadFileBytes(game / "ui/button.png"), original);
    EXPECT_EQ(ReadFileBytes(game / "ui/config.txt"), "previous settings");
    EXPECT_EQ(game.Names("ui"), (std::vector<std::string>{"button.png", "config.txt", "raw"}));
}

#if !defined(DESKBAKE_E2E_UNDER_WINE) && !defined(DESKBAKE_SANITIZED)
// The listing of ui/raw fails as a folder without the right to read it, or
// a damaged disk part-way, does (by a stand-in for opendir and readdir): the
// run fails with the reason before anything is written, where it baked
// nothing, or the first few, and ended as a success. A missing or empty
// ui/raw stays a run with nothing to bake.
TEST(MaterialSearch, ListingThatFailsFailsTheRunBeforeAnythingIsWritten) {
    struct Case {
        const char* listing;
        const char* reason;
    };
    for (const Case& c : {Case{"refused", "cannot list the folder: Permission denied"},
                          Case{"cut:10", "cannot list the folder: Input/output error"}}) {
        SCOPED_TRACE(c.listing);
        GameFolder game;
        game.SetDeskColors(kStock, kFelt);
        for (int i = 0; i < 50; ++i) {
            game.AddMaterial("m" + std::to_string(i) + ".png", PatternPicture(2, 2, 4));
        }
        WriteFileBytes(game / "ui/config.txt", "previous settings");

        setenv("LD_PRELOAD", DESKBAKE_FAILING_LISTING, 1);
        setenv("DESKBAKE_TEST_LISTING", c.listing, 1);
        const ToolRun run = game.Run();
        unsetenv("DESKBAKE_TEST_LISTING");
        unsetenv("LD_PRELOAD");

        EXPECT_EQ(run.out, DeskTranscript(false));
        EXPECT_EQ(run.err, std::string("deskbake: failed: ui/raw: ") + c.reason + "\n");
        EXPECT_EQ(run.exitStatus, 1);
        EXPECT_EQ(game.Names("ui"), (std::vector<std::string>{"config.txt", "raw"})) << "nothing baked";
        EXPECT_EQ(ReadFileBytes(game / "ui/config.txt"), "previous settings");
    }
}
#endif

}  // namespace
