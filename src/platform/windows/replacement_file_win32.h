// Replacing a file whole on Windows: the new bytes go to a temporary file in
// the destination's folder, which MoveFileExW then puts in the
// destination's place in one step. Readers see the old file or the complete
// new one; a failure, or Ctrl+C and a closed console window during the write,
// leaves no temporary file behind.
#pragma once

#include <cstddef>
#include <string>

bool ReplaceFileWithBytes(const std::string& destination, const void* data, size_t size, std::string& reason);
// The same with a copy of the source file (CopyFileW) as the new content.
bool ReplaceFileWithCopy(const std::string& source, const std::string& destination, std::string& reason);

// The system's message for a Windows error code, as UTF-8 on one line.
std::string DescribeWindowsError(unsigned long code);
