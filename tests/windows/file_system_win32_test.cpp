// The Windows file-system adapter on real files: the search's attribute word
// and names that the narrow code page cannot hold.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/file_system.h"
#include "platform/systems/windows/flush_to_disk.h"
#include "platform/systems/windows/system_errors.h"
#include "platform/systems/windows/system_path.h"
#include "platform/systems/windows/wide_text.h"
#include "platform/whole_file.h"

namespace {

// A fresh folder under the temporary folder, named in UTF-8.
std::string MakeScratchFolder() {
    wchar_t base[MAX_PATH];
    GetTempPathW(MAX_PATH, base);
    const std::wstring folder = std::wstring(base) + L"deskbake-test-" + std::to_wstring(GetCurrentProcessId());
    CreateDirectoryW(folder.c_str(), nullptr);
    return WideToUtf8(folder);
}

void MakeFile(const std::string& path) {
    HANDLE file = CreateFileW(Utf8ToWide(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE) << path;
    CloseHandle(file);
}

TEST(WindowsFileSystem, SearchReportsTheAttributeWordAndUtf8Names) {
    const std::string folder = MakeScratchFolder();
    // Cyrillic and CJK: outside every Western narrow code page.
    const std::string names[] = {"plain.png", "\xD0\xBA\xD0\xBD\xD0\xBE\xD0\xBF\xD0\xBA\xD0\xB0.png",
                                 "\xE6\x8C\x89\xE9\x92\xAE.PNG", "readonly.png", "folder.png"};
    MakeFile(folder + "/" + names[0]);
    MakeFile(folder + "/" + names[1]);
    MakeFile(folder + "/" + names[2]);
    MakeFile(folder + "/" + names[3]);
    SetFileAttributesW(Utf8ToWide(folder + "/" + names[3]).c_str(), FILE_ATTRIBUTE_READONLY);
    CreateDirectoryW(Utf8ToWide(folder + "/" + names[4]).c_str(), nullptr);
    MakeFile(folder + "/notes.txt");

    std::vector<SearchEntry> found;
    SearchEntry entry;
    std::optional<FileFailure> failure;
    const OwnedDirectorySearch search = FindFirstEntry(folder + "/*.png", entry, failure);
    ASSERT_NE(search, nullptr);
    do {
        found.push_back(entry);
    } while (FindNextEntry(*search, entry, failure));
    EXPECT_FALSE(failure.has_value()) << "the end of a listing is no failure";

    ASSERT_EQ(found.size(), 5u);
    for (const SearchEntry& e : found) {
        SCOPED_TRACE(e.name);
        EXPECT_TRUE(PathExists(folder + "/" + e.name));
        if (e.name == names[3]) {
            EXPECT_EQ(e.attributes & (kAttributeDirectory | kAttributeReadOnly), kAttributeReadOnly);
        } else if (e.name == names[4]) {
            EXPECT_EQ(e.attributes, kAttributeDirectory);
        } else {
            EXPECT_EQ(e.attributes & (kAttributeDirectory | kAttributeReadOnly), 0u);
            EXPECT_NE(e.attributes, 0x80u) << "a normal-only file reports 0";
        }
    }
    for (const std::string& name : names) {
        bool seen = false;
        for (const SearchEntry& e : found) {
            seen = seen || e.name == name;
        }
        EXPECT_TRUE(seen) << name;
    }

    SetFileAttributesW(Utf8ToWide(folder + "/" + names[3]).c_str(), FILE_ATTRIBUTE_NORMAL);
    for (const std::string& name : {names[0], names[1], names[2], names[3], std::string("notes.txt")}) {
        EXPECT_TRUE(DeleteFileW(Utf8ToWide(folder + "/" + name).c_str()));
        EXPECT_FALSE(PathExists(folder + "/" + name));
    }
    RemoveDirectoryW(Utf8ToWide(folder + "/" + names[4]).c_str());
    RemoveDirectoryW(Utf8ToWide(folder).c_str());
}

// The writer's flushes, counted by depth, and refused on request.
int g_writeOuts = 0;
int g_deviceFlushes = 0;
bool g_refuseFlushes = false;

bool CountedFlush(HANDLE, FlushDepth depth) {
    ++(depth == FlushDepth::kWriteOut ? g_writeOuts : g_deviceFlushes);
    if (g_refuseFlushes) {
        SetLastError(ERROR_WRITE_FAULT);
        return false;
    }
    return true;
}

// Flushes counted from its making to its end.
struct CountedFlushes {
    explicit CountedFlushes(bool refuse) {
        g_writeOuts = 0;
        g_deviceFlushes = 0;
        g_refuseFlushes = refuse;
        StandInForFlushes(CountedFlush);
    }
    ~CountedFlushes() { StandInForFlushes(nullptr); }
};

std::vector<std::string> NamesIn(const std::string& folder) {
    std::vector<std::string> names;
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW(Utf8ToWide(folder + "/*").c_str(), &found);
    if (search != INVALID_HANDLE_VALUE) {
        do {
            const std::string name = WideToUtf8(found.cFileName);
            if (name != "." && name != "..") {
                names.push_back(name);
            }
        } while (FindNextFileW(search, &found));
        FindClose(search);
    }
    std::sort(names.begin(), names.end());
    return names;
}

// Three files staged are written out one by one and made durable with one
// flush of the device's cache; committing them flushes nothing more. A file
// staged and never committed leaves nothing.
TEST(WindowsStagedFiles, AGroupIsMadeDurableWithOneDeviceFlush) {
    const std::string folder = MakeScratchFolder();
    const CountedFlushes counted(false);
    StagedFile files[4];
    for (int i = 0; i < 4; ++i) {
        const std::string bytes(100 + i, static_cast<char>('a' + i));
        ASSERT_TRUE(StageFileBytes(folder + "/f" + std::to_string(i) + ".png", bytes.data(), bytes.size(), files[i]));
    }
    EXPECT_EQ(g_writeOuts, 4);
    EXPECT_EQ(g_deviceFlushes, 0);
    StagedFile* group[] = {&files[0], &files[1], &files[2]};
    FileFailure failure;

    ASSERT_TRUE(MakeStagedFilesDurable(group, 3, failure)) << FileFailureText(failure);
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(CommitStagedFile(folder + "/f" + std::to_string(i) + ".png", files[i], failure))
            << FileFailureText(failure);
    }
    DiscardStagedFile(files[3]);

    EXPECT_EQ(g_deviceFlushes, 1);
    EXPECT_EQ(NamesIn(folder), (std::vector<std::string>{"f0.png", "f1.png", "f2.png"}));
    for (int i = 0; i < 3; ++i) {
        HANDLE file = CreateFileW(Utf8ToWide(folder + "/f" + std::to_string(i) + ".png").c_str(), GENERIC_READ, 0,
                                  nullptr, OPEN_EXISTING, 0, nullptr);
        ASSERT_NE(file, INVALID_HANDLE_VALUE);
        LARGE_INTEGER size{};
        GetFileSizeEx(file, &size);
        CloseHandle(file);
        EXPECT_EQ(size.QuadPart, 100 + i);
        EXPECT_TRUE(DeleteFileW(Utf8ToWide(folder + "/f" + std::to_string(i) + ".png").c_str()));
    }
    RemoveDirectoryW(Utf8ToWide(folder).c_str());
}

// A device flush refused fails the group: nothing is marked durable, and the
// files dropped leave nothing behind.
TEST(WindowsStagedFiles, ARefusedFlushFailsTheGroupAndLeavesNothing) {
    const std::string folder = MakeScratchFolder();
    {
        StagedFile files[2];
        {
            const CountedFlushes counted(false);
            for (int i = 0; i < 2; ++i) {
                ASSERT_TRUE(StageFileBytes(folder + "/f" + std::to_string(i) + ".png", "abc", 3, files[i]));
            }
        }
        const CountedFlushes counted(true);
        StagedFile* group[] = {&files[0], &files[1]};
        FileFailure failure;

        EXPECT_FALSE(MakeStagedFilesDurable(group, 2, failure));
        EXPECT_EQ(failure.step, FileStep::kWriteNewFile);
        EXPECT_EQ(FileFailureText(failure), "cannot write the new file: " + DescribeWindowsError(ERROR_WRITE_FAULT));
        EXPECT_FALSE(files[0].durable);
        EXPECT_EQ(g_deviceFlushes, 1);
    }
    EXPECT_TRUE(NamesIn(folder).empty()) << "a staged file was left";
    RemoveDirectoryW(Utf8ToWide(folder).c_str());
}

std::string ContentOf(const std::string& path) {
    FileBytes file;
    LoadFailure failure = LoadFailure::kCannotRead;
    if (!ReadWholeFile(path, file, failure)) {
        return "(unreadable)";
    }
    return std::string(reinterpret_cast<const char*>(file.bytes.get()), file.size);
}

// A destination another program holds open, as a virus scanner does: read
// access with each share mode (read 1, write 2, delete 4). Windows refuses
// the move with a sharing violation (0, 1, 3) or a denied access (4, 7),
// Wine with a denied access for all: each is tried again until the bound,
// then fails saying the file is in use, the old file whole and no temporary
// file left, whether written now or staged ahead.
TEST(WindowsHeldDestination, HeldPastTheBoundFailsAsInUseAndKeepsTheOldFile) {
    const std::string folder = MakeScratchFolder();
    const std::string destination = folder + "/button.png";
    for (const DWORD share : {0ul, 1ul, 3ul, 4ul, 7ul}) {
        for (const bool staged : {false, true}) {
            SCOPED_TRACE("share mode " + std::to_string(share) + (staged ? ", staged" : ""));
            FileFailure failure;
            ASSERT_TRUE(ReplaceFileWithBytes(destination, "old", 3, failure)) << FileFailureText(failure);
            HANDLE holder = CreateFileW(Utf8ToWide(destination).c_str(), GENERIC_READ, share, nullptr, OPEN_EXISTING,
                                        FILE_ATTRIBUTE_NORMAL, nullptr);
            ASSERT_NE(holder, INVALID_HANDLE_VALUE);

            bool replaced = false;
            if (staged) {
                StagedFile file;
                ASSERT_TRUE(StageFileBytes(destination, "new", 3, file));
                replaced = CommitStagedFile(destination, file, failure);
            } else {
                replaced = ReplaceFileWithBytes(destination, "new", 3, failure);
            }
            CloseHandle(holder);

            EXPECT_FALSE(replaced);
            EXPECT_EQ(failure.cause, FileCause::kInUse);
            EXPECT_EQ(FileFailureText(failure), "cannot replace the destination: in use by another program");
            EXPECT_EQ(ContentOf(destination), "old");
            EXPECT_EQ(NamesIn(folder), std::vector<std::string>{"button.png"});
        }
    }
    EXPECT_TRUE(DeleteFileW(Utf8ToWide(destination).c_str()));
    RemoveDirectoryW(Utf8ToWide(folder).c_str());
}

// A holder that lets go within the bound: the replacement goes through.
TEST(WindowsHeldDestination, AHolderThatLetsGoWithinTheBoundIsWaitedFor) {
    const std::string folder = MakeScratchFolder();
    const std::string destination = folder + "/button.png";
    FileFailure failure;
    ASSERT_TRUE(ReplaceFileWithBytes(destination, "old", 3, failure)) << FileFailureText(failure);
    HANDLE holder = CreateFileW(Utf8ToWide(destination).c_str(), GENERIC_READ, 7, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(holder, INVALID_HANDLE_VALUE);
    std::thread lettingGo([holder] {
        Sleep(300);
        CloseHandle(holder);
    });

    const bool replaced = ReplaceFileWithBytes(destination, "new", 3, failure);
    lettingGo.join();

    EXPECT_TRUE(replaced) << FileFailureText(failure);
    EXPECT_EQ(ContentOf(destination), "new");
    EXPECT_TRUE(DeleteFileW(Utf8ToWide(destination).c_str()));
    RemoveDirectoryW(Utf8ToWide(folder).c_str());
}

// A denied access with nobody holding the file (here a folder in the
// destination's place) is no file in use: the system's words, as ever.
TEST(WindowsHeldDestination, ADenialWithNoHolderKeepsTheSystemsWords) {
    const std::string folder = MakeScratchFolder();
    const std::string destination = folder + "/button.png";
    ASSERT_TRUE(CreateDirectoryW(Utf8ToWide(destination).c_str(), nullptr));
    FileFailure failure;

    EXPECT_FALSE(ReplaceFileWithBytes(destination, "new", 3, failure));

    EXPECT_EQ(failure.cause, FileCause::kAccessDenied);
    EXPECT_EQ(FileFailureText(failure),
              "cannot replace the destination: " + DescribeWindowsError(ERROR_ACCESS_DENIED));
    EXPECT_TRUE(RemoveDirectoryW(Utf8ToWide(destination).c_str())) << "still a folder, nothing else left";
    EXPECT_TRUE(RemoveDirectoryW(Utf8ToWide(folder).c_str()));
}

// Files at a path beyond MAX_PATH (Wine takes such paths in their plain form
// too, Windows only in the \\?\ form): written, replaced, staged and
// committed, copied, found and read back. (The clean-up of leftovers is
// not tried here: Wine 8's GetFinalPathNameByHandleW gives no path beyond
// MAX_PATH, so under Wine it leaves such a folder alone, unable to tell an
// entry's own file from a link's target.)
TEST(WindowsFileSystem, FilesBeyondMaxPathAreWrittenAndRead) {
    const std::string scratch = MakeScratchFolder();
    std::string folder = scratch;
    for (char part = 'a'; part <= 'c'; ++part) {
        folder += "/" + std::string(100, part);
        ASSERT_TRUE(CreateDirectoryW(SystemPath(folder).c_str(), nullptr));
    }
    const std::string destination = folder + "/button.png";
    ASSERT_GT(destination.size(), 300u);
    FileFailure failure;

    ASSERT_TRUE(ReplaceFileWithBytes(destination, "old", 3, failure)) << FileFailureText(failure);
    ASSERT_TRUE(ReplaceFileWithBytes(destination, "newer", 5, failure)) << FileFailureText(failure);
    EXPECT_TRUE(PathExists(destination));
    EXPECT_EQ(ContentOf(destination), "newer");
    StagedFile staged;
    ASSERT_TRUE(StageFileBytes(folder + "/panel.png", "staged", 6, staged));
    ASSERT_TRUE(CommitStagedFile(folder + "/panel.png", staged, failure)) << FileFailureText(failure);
    EXPECT_EQ(ContentOf(folder + "/panel.png"), "staged");
    ASSERT_TRUE(ReplaceFileWithCopy(destination, folder + "/copy.png", failure)) << FileFailureText(failure);
    EXPECT_EQ(ContentOf(folder + "/copy.png"), "newer");

    for (const char* name : {"button.png", "panel.png", "copy.png"}) {
        EXPECT_TRUE(DeleteFileW(SystemPath(folder + "/" + name).c_str())) << name;
    }
    for (; folder != scratch; folder.resize(folder.rfind('/'))) {
        EXPECT_TRUE(RemoveDirectoryW(SystemPath(folder).c_str())) << "nothing else left in " << folder;
    }
    RemoveDirectoryW(Utf8ToWide(scratch).c_str());
}

// No folder, a file where the folder would be, or nothing matching: nothing
// to list, and no failure.
TEST(WindowsFileSystem, NothingMatchingGivesNoSearchAndNoFailure) {
    const std::string folder = "search-nothing";
    CreateDirectoryW(Utf8ToWide(folder).c_str(), nullptr);
    MakeFile(folder + "/notes.txt");
    for (const std::string& pattern :
         std::vector<std::string>{"no-such-folder-here/*.png", folder + "/*.png", folder + "/notes.txt/*.png"}) {
        SCOPED_TRACE(pattern);
        SearchEntry entry;
        std::optional<FileFailure> failure;
        EXPECT_EQ(FindFirstEntry(pattern, entry, failure), nullptr);
        EXPECT_FALSE(failure.has_value()) << (failure ? FileFailureText(*failure) : std::string());
    }
    EXPECT_FALSE(PathExists("no-such-folder-here"));
    EXPECT_TRUE(SameFolder(folder, folder + "/."));
    EXPECT_TRUE(SameFolder(folder, "./" + folder));
    EXPECT_FALSE(SameFolder(folder, "."));
    EXPECT_FALSE(SameFolder(folder + "/notes.txt", folder + "/notes.txt")) << "a file is no folder";
    DeleteFileW(Utf8ToWide(folder + "/notes.txt").c_str());
    RemoveDirectoryW(Utf8ToWide(folder).c_str());
}

}  // namespace
