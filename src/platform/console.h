// Console services: the progress transcript on standard output, the failure
// line on standard error, and the wait for a key press at the end of a run.
#pragma once

#include <string_view>

// Makes sure standard input, output and error are open (on the null device
// where the starter closed them), so that no file the run opens later takes
// their place and receives the transcript.
void ProtectStandardStreams();

// Makes Ctrl+C end the run as interrupted, with a failing exit status, at
// any moment, the pause included.
void EndRunOnInterrupt();

// Writes the text as it stands (no formatting) and flushes it at once.
void WriteConsoleText(std::string_view text);

// Writes one line on standard error. When standard output is a terminal and
// the transcript's last line is still open, that line is ended first.
void WriteErrorLine(std::string_view text);

// Prints the "Press any key to continue . . . " prompt and waits for one key.
// On a terminal: one key press, no Enter, no echo, terminal restored after
// (also on Ctrl+C). Otherwise: one byte of standard input, so a closed or
// empty input ends the wait at once.
void WaitForKeyPress();

// True when the run has a console window of its own, which closes with it:
// on Windows, a program started by a double-click. Started from a command
// prompt, a script or another system, false.
bool HasConsoleOfItsOwn();
