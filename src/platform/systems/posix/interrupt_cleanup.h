// What must be undone when the process is interrupted (Ctrl+C, a closed
// terminal, a kill): the temporary file of a save in progress is removed and
// a terminal switched to single-key input is restored. The handler then
// re-raises the signal, so the process still ends as interrupted.
#pragma once

#include <termios.h>

void InstallInterruptCleanup();

// At most one of each at a time; the path must stay shorter than 4 KiB.
void SetPendingTemporaryFile(const char* path);
void ClearPendingTemporaryFile();
void SetTerminalToRestore(const termios& settings);
void ClearTerminalToRestore();
