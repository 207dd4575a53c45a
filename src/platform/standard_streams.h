// What each platform gives the console front (systems/common/console_transcript.cpp):
// the bytes of standard output and error, and whether the two meet.
#pragma once

#include <string_view>

// Write the text as it stands; best effort, as nobody is left to tell.
void WriteStandardOutput(std::string_view text);
void WriteStandardError(std::string_view text);

// Whether what goes to standard error shows up beside the transcript: output
// on a terminal or console window, or both streams into the same file or
// pipe (2>&1), as opposed to output on a file or pipe of its own.
bool StandardStreamsMeet();
