// File-system services the run needs, on relative paths with forward slashes.
#pragma once

#include <cstdint>
#include <string>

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

struct DirectorySearch;  // opaque, one per platform

// Starts a wildcard search such as "ui/raw/*.png" (the wildcard in the last
// component only, letter case ignored). Returns null and leaves `first`
// untouched when the folder cannot be read or nothing matches.
DirectorySearch* FindFirstEntry(const std::string& pattern, SearchEntry& first);
// Gives the next match; false when there is none or stepping failed.
bool FindNextEntry(DirectorySearch* search, SearchEntry& next);
void CloseDirectorySearch(DirectorySearch* search);

// Removes a file; the result is the caller's to ignore.
bool DeletePath(const std::string& path);

// Copies a file's bytes over the destination (replacing it).
bool CopyFileReplacing(const std::string& source, const std::string& destination);

// An output file opened for writing (shared with other programs). A failed
// output accepts every write and does nothing with it. Each line handed to it
// leaves the file holding every line so far; on POSIX the file is replaced
// whole each time, so a failed write leaves it as the last line left it.
struct OutputFile {
    intptr_t handle = -1;
    bool failed = true;
};

OutputFile OpenOutputFile(const std::string& path);
// Hands one whole line to the file at once; the file holds it on return.
void WriteOutputLine(OutputFile& output, const std::string& line);
void CloseOutputFile(OutputFile& output);
