// The one place an errno value becomes the tool's own cause, shared by the
// writer (replacement_file.cpp) and the image reader (whole_file_posix.cpp).
#pragma once

#include <string>

#include "platform/vocabulary/file_failure.h"

// The cause an errno value stands for; kOther for any the tool has no cause
// of its own for. The writer passes over a temporary name only where this
// says kNameTaken (EEXIST alone).
FileCause FileCauseOfErrno(int error);

// The failure of `step`, met now with the error in errno: its cause and the
// system's words for it (strerror). `path` as FileFailure has it.
FileFailure FailureOfErrno(FileStep step, std::string path = std::string());
