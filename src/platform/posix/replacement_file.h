// Replacing a file whole: the new content is written to a file with no name
// (O_TMPFILE) or a hidden temporary name in the destination's folder, then
// renamed over the destination in one step. Readers see the old file or the
// complete new one, never a part; a destination that is a symbolic link is
// replaced, not written through; an interrupted run leaves no temporary file.
#pragma once

#include <string>

struct ReplacementFile {
    int fd = -1;
    std::string destination;
    std::string temporaryPath;  // empty while the file has no name
};

bool BeginReplacement(const std::string& destination, ReplacementFile& file, std::string& reason);
// Gives the written file the destination's name; closes it either way.
bool CommitReplacement(ReplacementFile& file, std::string& reason);
// Throws the written content away.
void AbortReplacement(ReplacementFile& file);

// The whole sequence for content already in memory: begin, write, commit,
// or abort when the write fails.
bool ReplaceWithBytes(const std::string& destination, const void* data, size_t size, std::string& reason);

// write() until everything is out; false with errno set on failure.
bool WriteAllBytes(int fd, const void* data, size_t size);
