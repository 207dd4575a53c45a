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
// ".deskbake-<process id>-<16 hex digits>.tmp", the digits drawn from a key
// the process takes from the system's random source: a new name on every
// call, and none that another user or program could foretell and take
// first. Whoever creates the file still takes the next name when one is
// taken, whatever has it.
std::string TemporaryNameIn(const std::string& folder, unsigned long processId);

// How many names a writer tries before it gives up: only a rare chance, or
// a system that cannot create files there at all, spends them.
constexpr int kTemporaryNameTries = 100;

// True for a name TemporaryNameIn gives (the folder part left out).
bool IsTemporaryName(std::string_view name);
