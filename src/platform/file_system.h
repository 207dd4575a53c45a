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

// Replaces the file whole with `content`, through a temporary file renamed
// over it: readers see the old file or the complete new one, and a write that
// fails (a full disk, a destination that cannot be replaced) leaves the old
// file as it was. Never creates a folder.
bool ReplaceFileContent(const std::string& path, const std::string& content);

// Copies a file's bytes over the destination, replaced whole the same way.
bool CopyFileReplacing(const std::string& source, const std::string& destination);

// A file held open for writing, shared with other programs, until the run
// ends. A failed output could not be opened; closing it does nothing.
struct OutputFile {
    intptr_t handle = -1;
    bool failed = true;
};

// Opens an existing file; never creates or truncates one.
OutputFile OpenOutputFile(const std::string& path);
void CloseOutputFile(OutputFile& output);
