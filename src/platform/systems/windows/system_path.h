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

