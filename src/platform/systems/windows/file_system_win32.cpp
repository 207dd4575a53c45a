// File-system services on Windows. Paths arrive as UTF-8 with forward
// slashes; SystemPath makes each the path a call takes, long ones too.
#include <windows.h>

#include "platform/file_system.h"
#include "platform/systems/windows/system_errors.h"
#include "platform/systems/windows/system_path.h"
#include "platform/systems/windows/wide_text.h"

struct DirectorySearch {
    HANDLE handle = INVALID_HANDLE_VALUE;

    ~DirectorySearch() { FindClose(handle); }
};

void DirectorySearchEnd::operator()(DirectorySearch* search) const {
    delete search;
}

namespace {

void FillEntry(const WIN32_FIND_DATAW& found, SearchEntry& entry) {
    entry.name = WideToUtf8(found.cFileName);
    // A file with no attribute but "normal" reports none at all.
    entry.attributes = found.dwFileAttributes == FILE_ATTRIBUTE_NORMAL ? 0 : found.dwFileAttributes;
}

}  // namespace

// GetFileAttributesW rather than PathFileExistsW, which takes no path
// beyond MAX_PATH. A file whose name Windows cannot hold is there where its
// folder lists it, though no call reaches it.
bool PathExists(const std::string& path) {
    return GetFileAttributesW(SystemPath(path).c_str()) != INVALID_FILE_ATTRIBUTES ||
           IsListedUnderANameWindowsCannotHold(path);
}

// The system's own wildcard rules: letter case ignored, hidden and system
// entries found like any other.
OwnedDirectorySearch FindFirstEntry(const std::string& pattern, SearchEntry& first,
                                    std::optional<FileFailure>& failure) {
    WIN32_FIND_DATAW found{};
    HANDLE handle = FindFirstFileExW(SystemPath(pattern).c_str(), FindExInfoStandard, &found,
                                     FindExSearchNameMatch, nullptr, 0);
    if (handle == INVALID_HANDLE_VALUE) {
        // No match, no folder, or a file where the folder would be (Windows
        // says ERROR_DIRECTORY, Wine ERROR_INVALID_NAME): nothing to list.
        // Anything else (no access, a damaged disk) is a failure.
        const DWORD error = GetLastError();
        if (error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND && error != ERROR_NO_MORE_FILES &&
            error != ERROR_DIRECTORY && error != ERROR_INVALID_NAME) {
            failure = FailureOfWindowsError(FileStep::kList, error);
        }
        return nullptr;
    }
    OwnedDirectorySearch search(new DirectorySearch{handle});
    FillEntry(found, first);
    return search;
}

bool FindNextEntry(DirectorySearch& search, SearchEntry& next, std::optional<FileFailure>& failure) {
    WIN32_FIND_DATAW found{};
    if (!FindNextFileW(search.handle, &found)) {
        const DWORD error = GetLastError();
        if (error != ERROR_NO_MORE_FILES) {
            failure = FailureOfWindowsError(FileStep::kList, error);
        }
        return false;
    }
    FillEntry(found, next);
    return true;
}

namespace {

// The volume and the file index a folder has, which no other folder shares.
bool FolderIdentity(const std::string& path, BY_HANDLE_FILE_INFORMATION& identity) {
    // FILE_FLAG_BACKUP_SEMANTICS opens a folder; no access is asked.
    HANDLE folder = CreateFileW(SystemPath(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (folder == INVALID_HANDLE_VALUE) {
        return false;
    }
    const bool known = GetFileInformationByHandle(folder, &identity) != 0 &&
                       (identity.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    CloseHandle(folder);
    return known;
}

}  // namespace

bool SameFolder(const std::string& first, const std::string& second) {
    BY_HANDLE_FILE_INFORMATION one{};
    BY_HANDLE_FILE_INFORMATION other{};
    return FolderIdentity(first, one) && FolderIdentity(second, other) &&
           one.dwVolumeSerialNumber == other.dwVolumeSerialNumber && one.nFileIndexHigh == other.nFileIndexHigh &&
           one.nFileIndexLow == other.nFileIndexLow;
}

// Windows has no file-size limit that ends a process.
void LetOversizedWritesFail() {}

void AskForOpenFiles(size_t) {}

// Windows counts a process's handles in the millions: no limit a run could
// come near.
size_t FilesFreeToOpen() {
    return size_t{1} << 24;
}

OutputFile OpenOutputFile(const std::string& path) {
    OutputFile output;
    // Shared for reading, writing and replacing: another program may look at
    // the file, or replace it, while the run waits for its key press.
    HANDLE handle = CreateFileW(SystemPath(path).c_str(), GENERIC_WRITE,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle != INVALID_HANDLE_VALUE) {
        output.handle = reinterpret_cast<intptr_t>(handle);
    }
    return output;
}

void CloseOutputFile(OutputFile& output) {
    if (output.handle != -1) {
        CloseHandle(reinterpret_cast<HANDLE>(output.handle));
    }
    output.handle = -1;
}
