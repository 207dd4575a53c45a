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

// A hidden name in `folder` for a file that becomes an output once complete,
// ".deskbake-<process id>-<counter>.tmp". A new name on every call within the
// process, but not across processes: an earlier process with the same id may
// have left the name behind, so whoever creates the file takes the next name
// when this one is taken.
std::string TemporaryNameIn(const std::string& folder, unsigned long processId);

// How many names a writer tries before it gives up; only files that earlier
// runs left behind can take them.
constexpr int kTemporaryNameTries = 100;

// True for a name TemporaryNameIn gives (the folder part left out).
bool IsTemporaryName(std::string_view name);
