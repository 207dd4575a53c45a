// Runs a program in a folder the way a player's double-click would, but with
// standard input closed (or fed from a string), and collects what it printed.
#pragma once

#include <functional>
#include <string>
#include <vector>

struct ToolRun {
    int exitStatus = -1;  // -1 when a signal ended it
    int signal = 0;
    std::string out;
    std::string err;
};

enum class StandardInput { kClosed, kEmpty };

// Runs the program as RunTool does, but with exactly `inherited` descriptors
// open beside the standard ones (on /dev/null, as a launcher may leave its
// own), and an open-file limit of `limit` set in the child alone.
ToolRun RunToolWithOpenFiles(const std::string& program, const std::string& folder, int inherited,
                             unsigned long limit);

// Runs the program with standard output and error closed and an empty
// standard input, as some launchers start programs; returns its exit status
// (-1 after a signal).
int RunToolWithoutOutput(const std::string& program, const std::string& folder);

ToolRun RunTool(const std::string& program, const std::string& folder, const std::vector<std::string>& arguments = {},
                StandardInput input = StandardInput::kClosed);

// Runs the program with standard output on a terminal (a new pseudo-terminal,
// which turns "\n" into "\r\n") and standard error on a file.
ToolRun RunToolOnTerminal(const std::string& program, const std::string& folder);

// Runs the program with standard input closed and standard output and
// error on one file (as "> file 2>&1" gives) or one pipe ("2>&1 |"): the
// run's `out` holds what both received, in order; `err` stays empty.
enum class SharedOutput { kFile, kPipe };
ToolRun RunToolWithErrorsInOutput(const std::string& program, const std::string& folder, SharedOutput where);

// Runs the program with standard input and output on pipes; once its output
// holds `text` (a prompt at which it waits, say), calls `atText` with the
// program's process id, then sends it one key press. The output pipe holds
// one page: a program with more than two pages still to print after `text`
// is still running while `atText` looks at it.
ToolRun RunToolAtText(const std::string& program, const std::string& folder, const std::string& text,
                      const std::function<void(int processId)>& atText);

// Runs the program with standard input closed and sends it `signalNumber`
// after `delayMilliseconds` (if it is still running then).
ToolRun RunToolAndSignal(const std::string& program, const std::string& folder, int delayMilliseconds,
                         int signalNumber);
