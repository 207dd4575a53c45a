// The one way a path of the tool's (UTF-8, forward slashes, most often
// relative to the game's folder) becomes the wide path a Windows file call
// takes. A game under a deep library folder with a long mod name can pass
// MAX_PATH (260 characters with the closing null), beyond which the plain
// form of a path fails on every Windows. The \\?\ form takes up to about
// 32,767 characters, on every Windows since XP, with or without the
// manifest's longPathAware and the system's LongPathsEnabled, but the
// system hands it to the file system as it is: it must be the full path,
// with backslashes and no "." or ".." (GetFullPathNameW makes it so), and a
// relative path cannot take it.
#pragma once

#include <string>
#include <string_view>

// The path widened with backslashes for slashes; where its full path would
// reach MAX_PATH, the \\?\ form of that full path (\\?\UNC\server\share\...
// for a network path). A path already in a \\?\ or \\.\ form is kept.
std::wstring SystemPath(std::string_view path);

// Whether the name that ends one of the tool's paths (after its last
// forward slash) is one Windows cannot hold: with a backslash, a colon, a
// wildcard (* ?), " < > | or a control character (a newline, ESC). No such
// file is ever on a Windows disk, but a Linux folder seen through Wine or
// Proton can hold one, and the search then gives the name as it is (Wine 8
// also gives an 8.3 alias for most, never for control characters). The
// system cannot open it: the backslash parts it into a folder and a name
// (not found), the others are refused (ERROR_INVALID_NAME); only the colon,
// which names a stream on Windows, Wine opens as part of the name.
bool IsNameWindowsCannotHold(std::string_view path);

// Whether the entry at `path`, which a call could not reach, is there all
// the same: its folder lists it under a name Windows cannot hold. Asked only
// once a call failed, so that a path that works is never looked up, and the
// spelling of the folder (backslashes in a test's full path) is never taken
// for a name.
bool IsListedUnderANameWindowsCannotHold(const std::string& path);
