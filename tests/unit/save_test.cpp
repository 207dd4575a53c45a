// Saving: the PNG keeps the surface's pixels and alpha exactly, the encoder
// is chosen by extension without regard to case, and a save that cannot
// finish (its data refused at the flush too) leaves the previous file whole
// and no temporary file behind.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "fixture_images.h"
#include "platform/vocabulary/file_names.h"
#include "refused_flushes.h"
#include "scratch_folder.h"
#include "surface_comparison.h"
#include "surface_helpers.h"
#include "tool_surfaces.h"

namespace {

void FillPattern(OwnedSurface& owned) {
    for (int y = 0; y < owned.surface.height; ++y) {
        for (int x = 0; x < owned.surface.width; ++x) {
            uint8_t* pixel = owned.Pixel(x, y);
            for (int i = 0; i < owned.surface.bitsPerPixel / 8; ++i) {
                pixel[i] = static_cast<uint8_t>(x * 7 + y * 13 + i * 61);
            }
        }
    }
}

std::vector<std::string> FolderNames(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

class SaveRoundTrip : public ::testing::TestWithParam<int> {};

TEST_P(SaveRoundTrip, KeepsEveryByte) {
    const int bitsPerPixel = GetParam();
    OwnedSurface owned(19, 7, bitsPerPixel == 32);
    FillPattern(owned);
    ScratchFolder folder;
    const std::string path = folder / "Round.PNG";  // capitals: same encoder
    std::string reason;
    ASSERT_TRUE(SaveImageSurface(owned.surface, path, &reason)) << reason;

    EXPECT_EQ(PngMismatch(path, owned.surface), "");
    EXPECT_EQ(FolderNames(folder.path()), std::vector<std::string>{"Round.PNG"}) << "no temporary file left";
}

INSTANTIATE_TEST_SUITE_P(Depths, SaveRoundTrip, ::testing::Values(24, 32));

TEST(Save, RefusesWhatNoEncoderClaimsAndWritesNothing) {
    OwnedSurface owned(4, 4, false);
    FillPattern(owned);
    ScratchFolder folder;
    for (const char* name : {"a.bmp", "noextension", "dots.png.txt"}) {
        std::string reason;
        EXPECT_FALSE(SaveImageSurface(owned.surface, folder / name, &reason)) << name;
        EXPECT_FALSE(reason.empty());
    }
    ImageSurface empty;
    EXPECT_FALSE(SaveImageSurface(empty, folder / "empty.png"));
    EXPECT_TRUE(FolderNames(folder.path()).empty());
}

// A link in the destination's place is replaced by the file, whether it
// leads to a file (kept as it was) or to nothing (not made): a name that
// looks free to a lookup through links is not free to take.
TEST(Save, ReplacesASymbolicLinkInsteadOfWritingThroughIt) {
    for (const bool leadsToAFile : {true, false}) {
        SCOPED_TRACE(leadsToAFile ? "a link to a file" : "a link to nothing");
        ScratchFolder folder;
        if (leadsToAFile) {
            WriteFileBytes(folder / "target.png", "precious");
        }
        ASSERT_EQ(symlink("target.png", (folder / "link.png").c_str()), 0);
        OwnedSurface owned(2, 2, false);
        FillPattern(owned);
        ASSERT_TRUE(SaveImageSurface(owned.surface, folder / "link.png"));
        EXPECT_FALSE(std::filesystem::is_symlink(folder / "link.png"));
        EXPECT_EQ(ReadPng(folder / "link.png").width, 2);
        if (leadsToAFile) {
            EXPECT_EQ(ReadFileBytes(folder / "target.png"), "precious");
        } else {
            EXPECT_FALSE(std::filesystem::exists(folder / "target.png"));
        }
        EXPECT_EQ(FolderNames(folder.path()).size(), leadsToAFile ? 2u : 1u) << "no temporary file left";
    }
}

TEST(Save, ThatCannotReplaceKeepsWhatWasThere) {
    ScratchFolder folder;
    // A folder in the destination's place cannot be renamed over.
    folder.MakeFolder("busy.png/inside");
    OwnedSurface owned(2, 2, false);
    FillPattern(owned);
    std::string reason;
    EXPECT_FALSE(SaveImageSurface(owned.surface, folder / "busy.png", &reason));
    EXPECT_FALSE(reason.empty());
    EXPECT_TRUE(std::filesystem::is_directory(folder / "busy.png/inside"));
    EXPECT_EQ(FolderNames(folder.path()), std::vector<std::string>{"busy.png"}) << "no temporary file left";
    // A destination folder that does not exist.
    EXPECT_FALSE(SaveImageSurface(owned.surface, folder / "nowhere/a.png", &reason));
}

TEST(Save, WhoseDataCannotReachTheDiskFailsAndKeepsWhatWasThere) {
    ScratchFolder folder;
    WriteFileBytes(folder / "icon.png", "previous");
    OwnedSurface owned(2, 2, false);
    FillPattern(owned);
    std::string reason;
    RefuseFlushes(RefusedFlushes::kAll);
    const bool saved = SaveImageSurface(owned.surface, folder / "icon.png", &reason);
    RefuseFlushes(RefusedFlushes::kNone);

    EXPECT_FALSE(saved);
    EXPECT_EQ(reason, "cannot finish writing: Input/output error");
    EXPECT_EQ(ReadFileBytes(folder / "icon.png"), "previous");
    EXPECT_EQ(FolderNames(folder.path()), std::vector<std::string>{"icon.png"}) << "no temporary file left";
}

// Names made of the process id and a count can be foretold and taken
// ahead, by files or folders: with every such name of this process taken,
// the save still writes its file and leaves them all alone.
TEST(Save, GoesOnWhereEveryForeseeableTemporaryNameIsTaken) {
    ScratchFolder folder;
    std::vector<std::string> names;
    for (int count = 1; count <= 1000; ++count) {
        names.push_back(".deskbake-" + std::to_string(getpid()) + "-" + std::to_string(count) + ".tmp");
        std::filesystem::create_directory(folder / names.back());
    }
    OwnedSurface owned(2, 2, false);
    FillPattern(owned);
    std::string reason;

    ASSERT_TRUE(SaveImageSurface(owned.surface, folder / "icon.png", &reason)) << reason;

    EXPECT_EQ(ReadPng(folder / "icon.png").width, 2);
    for (const std::string& name : names) {
        EXPECT_TRUE(std::filesystem::is_directory(folder / name)) << name;
    }
    EXPECT_EQ(FolderNames(folder.path()).size(), names.size() + 1) << "no temporary file of its own left";
}

}  // namespace
