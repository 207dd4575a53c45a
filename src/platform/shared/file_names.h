// Path and name helpers shared by every platform. Paths use forward slashes
// and carry names as UTF-8; letter case is folded for ASCII letters only, as
// the file systems the game lives on fold them.
#pragma once

#include <string>
#include <string_view>

// The extension of the path's file name, from its last dot, dot included;
// empty when the name has none.
std::string FileExtension(std::string_view path);

char FoldAsciiCase(char c);
bool SameIgnoringAsciiCase(std::string_view a, std::string_view b);

// The folder part of a path ("." for a bare name).
std::string FolderOf(std::string_view path);

// A hidden name in `folder` for a file that becomes an output once complete;
// unique within the process (`processId`) and the run.
std::string TemporaryNameIn(const std::string& folder, unsigned long processId);
