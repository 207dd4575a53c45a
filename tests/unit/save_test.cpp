// Saving: the PNG keeps the surface's pixels and alpha exactly, and a save
// that cannot finish (its data refused at the flush too, every temporary
// name taken) leaves the previous file whole and no temporary file behind.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "fixture_images.h"
#include "platform/vocabulary/file_names.h"
#include "refused_flushes.h"
#include "taken_names.h"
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
    const std::string path = folder / "Round.png";
    std::string reason;
    ASSERT_TRUE(SaveImageSurface(owned.surface, path, &reason)) << reason;

    EXPECT_EQ(PngMismatch(path, owned.surface), "");
    EXPECT_EQ(FolderNames(folder.path()), std::vector<std::string>{"Round.png"}) << "no temporary file left";
}

INSTANTIATE_TEST_SUITE_P(Depths, SaveRoundTrip, ::testing::Values(24, 32));

TEST(Save, RefusesASurfaceWithoutPixelsAndWritesNothing) {
    ScratchFolder folder;
    ImageSurface empty;
    std::string reason;

    EXPECT_FALSE(SaveImageSurface(empty, folder / "empty.png", &reason));

    EXPECT_EQ(reason, "the image holds no pixels");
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

struct TakenNamesCase {
    const char* name;
    size_t taken;  // of the temporary names the writer gives the file, one after the other
    bool saved;
};

void PrintTo(const TakenNamesCase& c, std::ostream* os) { *os << c.name; }

class TemporaryNamesTaken : public ::testing::TestWithParam<TakenNamesCase> {};

// A file renamed over its destination first gets a temporary name; a name
// that something has taken (here a folder, made a moment before the writer
// links its file to it) is passed over for the next one, and left alone.
// Only when every name it tries is taken does the save fail, the previous
// file kept.
TEST_P(TemporaryNamesTaken, ArePassedOverAndLeftAlone) {
    ScratchFolder folder;
    WriteFileBytes(folder / "icon.png", "previous");
    OwnedSurface owned(2, 2, false);
    FillPattern(owned);
    std::string reason;

    TakeNextTemporaryNames(GetParam().taken);
    const bool saved = SaveImageSurface(owned.surface, folder / "icon.png", &reason);
    const std::vector<std::string> taken = TakenTemporaryNames();
    TakeNextTemporaryNames(0);

    EXPECT_EQ(saved, GetParam().saved) << reason;
    EXPECT_EQ(taken.size(), GetParam().taken) << "the writer names the file through a temporary name";
    if (saved) {
        EXPECT_EQ(ReadPng(folder / "icon.png").width, 2);
    } else {
        EXPECT_EQ(reason, "cannot name the new file: File exists");
        EXPECT_EQ(ReadFileBytes(folder / "icon.png"), "previous");
    }
    for (const std::string& path : taken) {
        EXPECT_TRUE(std::filesystem::is_directory(path)) << path;
    }
    EXPECT_EQ(FolderNames(folder.path()).size(), taken.size() + 1) << "no temporary file of its own left";
}

INSTANTIATE_TEST_SUITE_P(Writer, TemporaryNamesTaken,
                         ::testing::Values(TakenNamesCase{"AFew", 3, true},
                                           TakenNamesCase{"EveryOneItTries", size_t(kTemporaryNameTries), false}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
