// File-system services the run needs, on relative paths with forward slashes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "platform/vocabulary/file_failure.h"

// True when any file-system object (a folder too) exists at the path.
bool PathExists(const std::string& path);

// Attribute bits a search entry reports, as the game's platform numbers them.
constexpr uint32_t kAttributeReadOnly = 0x01;
constexpr uint32_t kAttributeHidden = 0x02;
constexpr uint32_t kAttributeDirectory = 0x10;

struct SearchEntry {
    std::string name;  // the entry's own name, no folder part
    uint32_t attributes = 0;
};

// A search under way, one record per platform, which ends the search when
// it goes; the pointer that owns it frees it.
struct DirectorySearch;
struct DirectorySearchEnd {
    void operator()(DirectorySearch* search) const;
};
using OwnedDirectorySearch = std::unique_ptr<DirectorySearch, DirectorySearchEnd>;

// Starts a wildcard search such as "ui/raw/*.png" (the wildcard in the last
// component only, letter case ignored). Returns null and leaves `first`
// untouched when there is nothing to list (no such folder, or nothing
// matches), and also when the folder cannot be listed, which sets `failure`
// (FileStep::kList: no permission, a damaged disk).
OwnedDirectorySearch FindFirstEntry(const std::string& pattern, SearchEntry& first,
                                    std::optional<FileFailure>& failure);
// Gives the next match; false when there is none, and also when stepping
// failed, which sets `failure`: a listing cut short is not its end.
bool FindNextEntry(DirectorySearch& search, SearchEntry& next, std::optional<FileFailure>& failure);

// Whether the two paths name the same folder (one a link to the other, say);
// false when either cannot be looked at.
bool SameFolder(const std::string& first, const std::string& second);

// The one way the tool writes a file. The destination is replaced whole,
// through a temporary file in its folder renamed over it: readers see the old
// file or the complete new one, and a write that fails (a full disk, a
// destination that cannot be replaced) or an interrupted run leaves the old
// file as it was and no temporary file. A destination the user marked
// read-only is not replaced (FileStep::kKeepReadOnly). Never creates a
// folder. On failure `failure` says what could not be done and why, for the
// run to word (FileFailureText).
//
// Files are replaced from the run's own thread alone: the interrupt clean-up
// keeps one pending temporary file, which holds only while one thread gives
// files names. Other threads only stage files (below), which have none.

// Replaces the file with these bytes.
bool ReplaceFileWithBytes(const std::string& path, const void* data, size_t size, FileFailure& failure);

// Replaces the file with a copy of `source`'s bytes. The source is opened
// without waiting (a FIFO does not hold the run) and must be a regular file.
// A source that cannot be read (absent, not a regular file, or a read
// failed) fails at FileStep::kRead, the only failure of that step, and
// nothing is written; every other failure leaves the destination as it was.
bool ReplaceFileWithCopy(const std::string& source, const std::string& destination, FileFailure& failure);

// A file's new content written ahead: its bytes in an unnamed file in the
// destination's folder, so that replacing the destination later only names
// it. Any thread may stage a file; the run's thread makes staged files
// durable and commits them, when its writer decides (color/group_writer.h:
// a group at a time, with one device flush). Each holds an open file until
// it is committed or discarded; one never committed vanishes with its
// bytes, however the process ends. It can be moved but not copied, and is
// discarded where it dies. `durable` records that its bytes are known to be
// on the disk (MakeStagedFilesDurable sets it, or staging where it had to
// flush the file whole): it decides no policy, but lets the commit keep the
// durability rule whatever its caller did, by flushing a file without it
// first, alone.
struct StagedFile;
void DiscardStagedFile(StagedFile& staged);

struct StagedFile {
    intptr_t handle = -1;  // -1: nothing staged
    bool durable = false;
    std::string name;  // its temporary name, where the system names it at once (Windows)
    std::string folder;  // the folder it goes into, where each folder's file system takes a flush (Linux)

    StagedFile() = default;
    StagedFile(const StagedFile&) = delete;
    StagedFile& operator=(const StagedFile&) = delete;
    StagedFile(StagedFile&& other) noexcept
        : handle(std::exchange(other.handle, -1)),
          durable(std::exchange(other.durable, false)),
          name(std::exchange(other.name, std::string())),
          folder(std::exchange(other.folder, std::string())) {}
    StagedFile& operator=(StagedFile&& other) noexcept {
        StagedFile taken(std::move(other));
        std::swap(handle, taken.handle);
        std::swap(durable, taken.durable);
        std::swap(name, taken.name);
        std::swap(folder, taken.folder);
        return *this;
    }
    ~StagedFile() { DiscardStagedFile(*this); }
};

// Writes the bytes into a new staged file for the destination, without a
// flush of the device's cache. On Linux the file has no name and is only
// written (the group's flush writes it out with the others); on Windows it
// has a temporary name, is marked to go when it is closed, and is written
// out (NtFlushBuffersFileEx without a sync; a system without it flushes each
// file whole, and the file is durable at once). Staging is a head start, never a
// failure: where it cannot be done (no unnamed files on the system or the
// file system, no /proc) or anything goes wrong (a full disk), it returns
// false and leaves nothing behind, and the bytes are written with
// ReplaceFileWithBytes, which meets any failure and says what it was.
bool StageFileBytes(const std::string& destination, const void* data, size_t size, StagedFile& staged);

// Puts the bytes of every file given on the disk with one device flush
// (per file system on Linux, one in all on Windows) and marks them durable.
// On failure `failure` says why, and none is marked.
bool MakeStagedFilesDurable(StagedFile* const* files, size_t count, FileFailure& failure);

// Replaces the destination with the staged file as ReplaceFileWithBytes
// would with its bytes: the same checks, made now (a destination marked
// read-only is kept), and the same failures. Uses the staged file up either
// way.
bool CommitStagedFile(const std::string& destination, StagedFile& staged, FileFailure& failure);

// Makes a write beyond the process's file-size limit (ulimit -f) fail with
// its own reason, which the writer reports and cleans up after, instead of
// ending the process without a word (SIGXFSZ). Nothing to do on Windows.
void LetOversizedWritesFail();

// Raises the process's open-file limit toward `wanted` files, as far as its
// hard limit allows; a limit already as high is kept. Then makes room for as
// many in the process's table of descriptors, which grows later only by
// waiting on every thread that opens a file: call it before any thread
// starts. Nothing to do on Windows.
void AskForOpenFiles(size_t wanted);

// How many more files the process may open now: its open-file limit less
// the descriptors already open, some of which whatever started it may have
// left. Read at the start of a run, so that workers and staged files leave
// the rest of the run what it opens.
size_t FilesFreeToOpen();

// Removes the temporary files that earlier runs, killed between writing one
// and renaming it, left in the folder. A writer holds its temporary file
// locked (open without sharing on Windows) until the rename, so a file that a
// live run is writing is never removed. Quietly does what it can.
void RemoveLeftoverTemporaryFiles(const std::string& folder);

// A file held open for writing until the run ends: the settings file, held
// from the moment it is written through the pause. Nothing is written
// through it (its content is replaced whole first), and it is shared with
// other programs for reading and writing, so the hold gets in nobody's way.
// A handle of -1 could not be opened. It can be moved but not copied, and is closed
// where it dies.
struct OutputFile;
void CloseOutputFile(OutputFile& output);

struct OutputFile {
    intptr_t handle = -1;

    OutputFile() = default;
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;
    OutputFile(OutputFile&& other) noexcept : handle(std::exchange(other.handle, -1)) {}
    OutputFile& operator=(OutputFile&& other) noexcept {
        OutputFile taken(std::move(other));
        std::swap(handle, taken.handle);
        return *this;
    }
    ~OutputFile() { CloseOutputFile(*this); }
};

// Opens an existing regular file without waiting on it; never creates or
// truncates one. Anything else (a FIFO, a folder) gives a handle of -1.
OutputFile OpenOutputFile(const std::string& path);
