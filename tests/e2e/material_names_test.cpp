// Which entries of ui/raw/ are baked, and how their names are printed.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "game_folder.h"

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

}  // namespace
