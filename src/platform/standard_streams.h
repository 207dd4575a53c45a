// What each platform gives the console front (shared/console_transcript.cpp):
// the bytes of standard output and error, and whether output is a terminal.
#pragma once

#include <string_view>

// Write the text as it stands; best effort, as nobody is left to tell.
void WriteStandardOutput(std::string_view text);
void WriteStandardError(std::string_view text);

// A terminal or console window, as opposed to a pipe or a file.
bool StandardOutputIsTerminal();
