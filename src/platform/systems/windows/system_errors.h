// The one place a Windows error code becomes the tool's own cause, and the
// system's words for it, shared by the writer (replacement_file_win32.cpp)
// and the image reader (whole_file_win32.cpp).
#pragma once

#include <string>

#include "platform/vocabulary/file_failure.h"

// The system's message for a Windows error code, as UTF-8 on one line
// ("error N" where it has none).
std::string DescribeWindowsError(unsigned long code);

// The cause a Windows error code stands for; kOther for any the tool has no
// cause of its own for. The writer passes over a temporary name where this
// says kNameTaken (ERROR_FILE_EXISTS, ERROR_ALREADY_EXISTS) or
// kAccessDenied (ERROR_ACCESS_DENIED alone: a leftover another run is
// removing refuses access until it goes).
FileCause FileCauseOfWindowsError(unsigned long code);

// The failure of `step`, met with the error `code`: its cause and the
// system's words for it. `path` as FileFailure has it.
FileFailure FailureOfWindowsError(FileStep step, unsigned long code, std::string path = std::string());
