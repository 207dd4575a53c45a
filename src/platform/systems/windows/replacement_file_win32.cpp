// Replacing a file whole on Windows: the new bytes go to a temporary file in
// the destination's folder and are flushed to the disk, then MoveFileExW puts
// the file in the destination's place in one step. Readers see the old file
// or the complete new one; a failure, or Ctrl+C and a closed console window
// during the write, leaves no temporary file behind. The temporary file
// stays open from its creation until after the move, so a later run's
// cleanup, which removes only files it can open without sharing, never takes
// one being written.
//
// A staged file is written the same way ahead of its move and only written
// out, not flushed; a group of them is made durable with one flush of the
// device's cache (MakeStagedFilesDurable), then each is moved into place.
#include <windows.h>

#include <string>
#include <utility>

#include "platform/file_system.h"
#include "platform/vocabulary/file_names.h"

#include "platform/systems/windows/flush_to_disk.h"
#include "platform/systems/windows/held_file_retry.h"
#include "platform/systems/windows/system_errors.h"
#include "platform/systems/windows/system_path.h"
#include "platform/systems/windows/wide_text.h"

namespace {

FlushStandIn g_flushStandIn = nullptr;

// NtFlushBuffersFileEx (Windows 8 and later) with FLUSH_FLAGS_NO_SYNC writes
// a file's data and metadata out of the cache without asking the device to
// flush its own: one FlushFileBuffers after a group's write-outs makes them
// all durable.
constexpr ULONG kFlushFlagsNoSync = 0x2;
struct FlushStatus {
    union {
        LONG status;
        void* pointer;
    };
    ULONG_PTR information;
};
using FlushBuffersFileEx = LONG(NTAPI*)(HANDLE, ULONG, void*, ULONG, FlushStatus*);

bool SystemFlush(HANDLE file, FlushDepth depth) {
    if (depth == FlushDepth::kToTheDevice) {
        return FlushFileBuffers(file) != FALSE;
    }
    static const auto flushBuffersFileEx = reinterpret_cast<FlushBuffersFileEx>(
        reinterpret_cast<void (*)()>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "NtFlushBuffersFileEx")));
    if (flushBuffersFileEx == nullptr) {
        SetLastError(ERROR_CALL_NOT_IMPLEMENTED);
        return false;
    }
    FlushStatus status{};
    if (flushBuffersFileEx(file, kFlushFlagsNoSync, nullptr, 0, &status) < 0) {
        SetLastError(ERROR_CALL_NOT_IMPLEMENTED);
        return false;
    }
    return true;
}

}  // namespace

bool FlushToDisk(HANDLE file, FlushDepth depth) {
    return g_flushStandIn != nullptr ? g_flushStandIn(file, depth) : SystemFlush(file, depth);
}

void StandInForFlushes(FlushStandIn standIn) {
    g_flushStandIn = standIn;
}

namespace {

// The temporary file being written, for the console's interrupt handler.
// One is enough: files are written from the run's thread alone
// (file_system.h), one after another. Room for the longest path the long
// form (\\?\C:\...) takes.
wchar_t g_pendingPath[32768];
volatile LONG g_hasPendingPath = 0;

// Runs on its own thread when Ctrl+C is pressed or the console closes. The
// file was opened with delete sharing, so it goes when the process ends.
BOOL WINAPI RemovePendingFile(DWORD) {
    if (g_hasPendingPath != 0) {
        DeleteFileW(g_pendingPath);
    }
    return FALSE;  // the default handler ends the process as before
}

bool SetPendingPath(const std::wstring& path) {
    static bool handlerInstalled = false;
    if (!handlerInstalled) {
        handlerInstalled = SetConsoleCtrlHandler(RemovePendingFile, TRUE) != FALSE;
    }
    if (path.size() >= sizeof g_pendingPath / sizeof g_pendingPath[0]) {
        return false;
    }
    InterlockedExchange(&g_hasPendingPath, 0);
    path.copy(g_pendingPath, path.size());
    g_pendingPath[path.size()] = L'\0';
    InterlockedExchange(&g_hasPendingPath, 1);
    return true;
}

void ClearPendingPath() {
    InterlockedExchange(&g_hasPendingPath, 0);
}

bool WriteAllBytes(HANDLE file, const void* data, size_t size) {
    const auto* rest = static_cast<const char*>(data);
    while (size > 0) {
        const DWORD chunk = size > 0x40000000 ? 0x40000000 : static_cast<DWORD>(size);
        DWORD written = 0;
        if (!WriteFile(file, rest, chunk, &written, nullptr) || written == 0) {
            return false;
        }
        rest += written;
        size -= written;
    }
    return true;
}

// A destination the user marked read-only is theirs to protect: it is not
// replaced, and no temporary file is made for it.
bool IsMarkedReadOnly(const std::wstring& path) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES &&
           (attributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DIRECTORY)) == FILE_ATTRIBUTE_READONLY;
}

// Whether a fresh temporary name was taken: by a file an earlier process
// with the same id left, or by a leftover another run is removing (which
// refuses access until it goes). The next name is tried.
bool NameWasTaken(DWORD error) {
    const FileCause cause = FileCauseOfWindowsError(error);
    return cause == FileCause::kNameTaken || cause == FileCause::kAccessDenied;
}

// Creates the temporary file under a fresh name; a name that is taken gives
// way to the next.
HANDLE CreateTemporaryFile(const std::string& folder, std::wstring& temporary, FileFailure& failure) {
    DWORD error = ERROR_FILE_EXISTS;
    for (int tries = 0; tries < kTemporaryNameTries; ++tries) {
        temporary = SystemPath(TemporaryNameIn(folder, GetCurrentProcessId()));
        if (!SetPendingPath(temporary)) {
            failure = FileFailure{FileStep::kCreateIn, folder, FileCause::kPathTooLong, std::string()};
            return INVALID_HANDLE_VALUE;
        }
        // Delete sharing lets the interrupt handler remove it mid-write and
        // MoveFileExW move it while it is open.
        HANDLE file = CreateFileW(temporary.c_str(), GENERIC_WRITE, FILE_SHARE_DELETE, nullptr, CREATE_NEW,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file != INVALID_HANDLE_VALUE) {
            return file;
        }
        error = GetLastError();
        ClearPendingPath();
        if (!NameWasTaken(error)) {
            break;
        }
    }
    failure = FailureOfWindowsError(FileStep::kCreateIn, error, folder);
    return INVALID_HANDLE_VALUE;
}

// Moves the temporary file over the destination, trying again while
// another program holds the destination open. MOVEFILE_WRITE_THROUGH would
// only flush a move made as a copy, which a temporary file in the
// destination's own folder never needs.
bool MoveIntoPlace(const std::wstring& temporary, const std::wstring& destination, FileFailure& failure) {
    return TryWhileHeld(destination, FileStep::kReplaceDestination, failure, [&] {
        return MoveFileExW(temporary.c_str(), destination.c_str(), MOVEFILE_REPLACE_EXISTING) != FALSE;
    });
}

// Makes the temporary file, lets `fill` write it, then moves it over the
// destination, closing it only after the move.
template <typename Fill>
bool ReplaceThroughTemporary(const std::string& destination, FileFailure& failure, Fill fill) {
    const std::wstring wideDestination = SystemPath(destination);
    if (IsMarkedReadOnly(wideDestination)) {
        failure = FailureOfReadOnlyDestination();
        return false;
    }
    std::wstring temporary;
    HANDLE file = CreateTemporaryFile(FolderOf(destination), temporary, failure);
    if (file == INVALID_HANDLE_VALUE) {
        return false;
    }
    bool replaced = fill(file);
    // The bytes reach the disk before the move, as on Linux; a disk that
    // cannot take them fails the write.
    if (replaced && !FlushToDisk(file, FlushDepth::kToTheDevice)) {
        failure = FailureOfWindowsError(FileStep::kWriteNewFile, GetLastError());
        replaced = false;
    }
    if (replaced && !MoveIntoPlace(temporary, wideDestination, failure)) {
        replaced = false;
    }
    if (!replaced) {
        DeleteFileW(temporary.c_str());  // gone once the handle closes
    }
    CloseHandle(file);
    ClearPendingPath();
    return replaced;
}

// Opens a copy's source for reading, only when it is a regular file.
HANDLE OpenRegularFile(const std::string& path, FileFailure& failure) {
    HANDLE file = CreateFileW(SystemPath(path).c_str(), GENERIC_READ,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        failure = FailureOfWindowsError(FileStep::kRead, GetLastError(), path);
        return INVALID_HANDLE_VALUE;
    }
    BY_HANDLE_FILE_INFORMATION info {};
    if (GetFileType(file) != FILE_TYPE_DISK || !GetFileInformationByHandle(file, &info) ||
        (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        failure = FileFailure{FileStep::kRead, path, FileCause::kNotRegularFile, std::string()};
        CloseHandle(file);
        return INVALID_HANDLE_VALUE;
    }
    return file;
}

}  // namespace

bool ReplaceFileWithBytes(const std::string& destination, const void* data, size_t size, FileFailure& failure) {
    return ReplaceThroughTemporary(destination, failure, [&](HANDLE file) {
        if (!WriteAllBytes(file, data, size)) {
            failure = FailureOfWindowsError(FileStep::kWriteNewFile, GetLastError());
            return false;
        }
        return true;
    });
}

// The bytes are copied through the tool's own handles rather than CopyFileW,
// which would carry the source's attributes (a stock file's read-only mark
// would keep the next run from replacing the output) and close the copy
// before the move.
bool ReplaceFileWithCopy(const std::string& source, const std::string& destination, FileFailure& failure) {
    HANDLE input = OpenRegularFile(source, failure);
    if (input == INVALID_HANDLE_VALUE) {
        return false;
    }
    const bool replaced = ReplaceThroughTemporary(destination, failure, [&](HANDLE output) {
        char buffer[64 * 1024];
        for (;;) {
            DWORD got = 0;
            if (!ReadFile(input, buffer, sizeof buffer, &got, nullptr)) {
                failure = FailureOfWindowsError(FileStep::kRead, GetLastError(), source);
                return false;
            }
            if (got == 0) {
                return true;
            }
            if (!WriteAllBytes(output, buffer, got)) {
                failure = FailureOfWindowsError(FileStep::kWriteNewFile, GetLastError());
                return false;
            }
        }
    });
    CloseHandle(input);
    return replaced;
}

namespace {

// Marks the open file to go when its last handle closes (`remove`), or to
// stay.
bool MarkForRemoval(HANDLE file, bool remove) {
    FILE_DISPOSITION_INFO disposition{static_cast<BOOLEAN>(remove ? TRUE : FALSE)};
    return SetFileInformationByHandle(file, FileDispositionInfo, &disposition, sizeof disposition) != FALSE;
}

}  // namespace

// A staged file has its temporary name from the start and is marked to go
// when it is closed, so that one never committed vanishes however the
// process ends; only its commit, on the run's thread, takes the mark away
// and tells the interrupt handler its name.
bool StageFileBytes(const std::string& destination, const void* data, size_t size, StagedFile& staged) {
    DiscardStagedFile(staged);
    const std::string folder = FolderOf(destination);
    std::string temporary;
    HANDLE file = INVALID_HANDLE_VALUE;
    for (int tries = 0; tries < kTemporaryNameTries && file == INVALID_HANDLE_VALUE; ++tries) {
        temporary = TemporaryNameIn(folder, GetCurrentProcessId());
        file = CreateFileW(SystemPath(temporary).c_str(), GENERIC_WRITE | DELETE, FILE_SHARE_DELETE, nullptr,
                           CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE && !NameWasTaken(GetLastError())) {
            return false;
        }
    }
    if (file == INVALID_HANDLE_VALUE) {
        return false;
    }
    if (!MarkForRemoval(file, true)) {
        CloseHandle(file);
        DeleteFileW(SystemPath(temporary).c_str());
        return false;
    }
    bool durable = false;
    bool written = WriteAllBytes(file, data, size);
    if (written && !FlushToDisk(file, FlushDepth::kWriteOut)) {
        // No write-out alone here: the whole flush, now, for this file.
        written = FlushToDisk(file, FlushDepth::kToTheDevice);
        durable = written;
    }
    if (!written) {
        CloseHandle(file);  // and it goes
        return false;
    }
    staged.handle = reinterpret_cast<intptr_t>(file);
    staged.durable = durable;
    staged.name = temporary;
    return true;
}

// The write-outs put every file's bytes on the device; one flush of the
// last file asks the device to flush its cache, which holds them all.
bool MakeStagedFilesDurable(StagedFile* const* files, size_t count, FileFailure& failure) {
    HANDLE last = INVALID_HANDLE_VALUE;
    for (size_t i = 0; i < count; ++i) {
        if (!files[i]->durable) {
            last = reinterpret_cast<HANDLE>(files[i]->handle);
        }
    }
    if (last != INVALID_HANDLE_VALUE && !FlushToDisk(last, FlushDepth::kToTheDevice)) {
        failure = FailureOfWindowsError(FileStep::kWriteNewFile, GetLastError());
        return false;
    }
    for (size_t i = 0; i < count; ++i) {
        files[i]->durable = true;
    }
    return true;
}

bool CommitStagedFile(const std::string& destination, StagedFile& staged, FileFailure& failure) {
    HANDLE file = reinterpret_cast<HANDLE>(std::exchange(staged.handle, -1));
    const bool durable = std::exchange(staged.durable, false);
    const std::wstring temporary = SystemPath(std::exchange(staged.name, std::string()));
    const std::wstring wideDestination = SystemPath(destination);
    bool committed = true;
    if (IsMarkedReadOnly(wideDestination)) {
        failure = FailureOfReadOnlyDestination();
        committed = false;
    } else if (!durable && !FlushToDisk(file, FlushDepth::kToTheDevice)) {
        failure = FailureOfWindowsError(FileStep::kWriteNewFile, GetLastError());
        committed = false;
    } else if (!SetPendingPath(temporary) || !MarkForRemoval(file, false)) {
        failure = FailureOfWindowsError(FileStep::kReplaceDestination, GetLastError());
        committed = false;
    } else if (!MoveIntoPlace(temporary, wideDestination, failure)) {
        MarkForRemoval(file, true);
        committed = false;
    }
    CloseHandle(file);
    ClearPendingPath();
    return committed;
}

void DiscardStagedFile(StagedFile& staged) {
    if (staged.handle != -1) {
        CloseHandle(reinterpret_cast<HANDLE>(staged.handle));  // marked: it goes
    }
    staged.handle = -1;
    staged.durable = false;
    staged.name.clear();
}

namespace {

// The path the system gives an open file or folder, in the one spelling it
// gives both; empty when it will not say.
std::wstring FinalPathOf(HANDLE handle) {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = GetFinalPathNameByHandleW(handle, path.data(), static_cast<DWORD>(path.size()),
                                                       FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
        if (length == 0) {
            return std::wstring();
        }
        if (length < path.size()) {
            path.resize(length);
            return path;
        }
        path.resize(length + 1);
    }
}

// True when the open file is a regular file and the very entry at
// `entryPath`, not what a link there leads to: Wine shows a Unix symbolic
// link as no reparse point, and opening one opens its target, which may be
// a player's file anywhere.
bool IsTheEntrysOwnFile(HANDLE file, const std::wstring& entryPath) {
    BY_HANDLE_FILE_INFORMATION info{};
    if (GetFileType(file) != FILE_TYPE_DISK || !GetFileInformationByHandle(file, &info) ||
        (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0) {
        return false;
    }
    const std::wstring opened = FinalPathOf(file);
    return !opened.empty() && CompareStringOrdinal(opened.c_str(), static_cast<int>(opened.size()),
                                                   entryPath.c_str(), static_cast<int>(entryPath.size()),
                                                   TRUE) == CSTR_EQUAL;
}

}  // namespace

void RemoveLeftoverTemporaryFiles(const std::string& folder) {
    const std::wstring wideFolder = SystemPath(folder);
    // The folder as the system spells it, so that each entry's own path can
    // be told from the path of the file opened under its name.
    HANDLE folderHandle = CreateFileW(wideFolder.c_str(), FILE_READ_ATTRIBUTES,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                      FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (folderHandle == INVALID_HANDLE_VALUE) {
        return;
    }
    const std::wstring folderPath = FinalPathOf(folderHandle);
    CloseHandle(folderHandle);
    if (folderPath.empty()) {
        return;
    }
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW(SystemPath(folder + "/.deskbake-*.tmp").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) {
        return;
    }
    do {
        if ((found.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0 ||
            !IsTemporaryName(WideToUtf8(found.cFileName))) {
            continue;
        }
        // Without sharing, the open fails while a live run holds the file.
        // It is opened to be looked at first, and marked for deletion only
        // once it is known to be the entry's own regular file: the mark
        // applies to what the handle holds, whatever the name meanwhile.
        const std::wstring path = SystemPath(folder + "/" + WideToUtf8(found.cFileName));
        HANDLE file = CreateFileW(path.c_str(), DELETE | FILE_READ_ATTRIBUTES, 0, nullptr, OPEN_EXISTING,
                                  FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
        if (file == INVALID_HANDLE_VALUE) {
            continue;
        }
        if (IsTheEntrysOwnFile(file, folderPath + L"\\" + found.cFileName)) {
            FILE_DISPOSITION_INFO disposition{TRUE};
            SetFileInformationByHandle(file, FileDispositionInfo, &disposition, sizeof disposition);
        }
        CloseHandle(file);
    } while (FindNextFileW(search, &found));
    FindClose(search);
}
