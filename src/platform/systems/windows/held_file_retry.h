// Another program may hold a file the writer replaces open for a moment: a
// virus scanner or an indexer looking at a fresh file, an image viewer, the
// game itself. Windows refuses to put a file in the place of an open one:
// with ERROR_SHARING_VIOLATION where the holder shares no deletion, and with
// ERROR_ACCESS_DENIED where it does (FILE_SHARE_DELETE lets a file be
// renamed or deleted while open, never replaced), the same error a refused
// permission gives. So the writer tries again for a bounded time, with a
// growing pause, as Git for Windows does with its renames, and only then
// fails, saying the file is in use rather than blaming permissions.
//
// Wine refuses the same moves (each share mode, 0 to 7) with
// ERROR_ACCESS_DENIED alone, also where the holder shares nothing, on
// Windows a sharing violation: the look below tells both apart on either
// system. Wine also refuses the move where the holder asked for nothing but
// the file's attributes, which that look cannot see: such a hold fails at
// once with the system's words.
#pragma once

#include <windows.h>

#include <cstddef>
#include <string>

#include "platform/systems/windows/system_errors.h"
#include "platform/vocabulary/file_failure.h"

// The pauses before each try again, growing: 1.91 s in all, after which a
// file still held fails the step.
inline constexpr DWORD kHeldFilePausesMs[] = {10, 20, 40, 80, 160, 320, 640, 640};

// Whether the failure `error`, met on the file at `path`, is another
// program holding it open: a sharing or lock violation, or a denied access
// where opening the file without sharing meets a sharing violation (no
// program holds the file of a refused permission, so such an open succeeds
// or is refused itself).
bool HeldByAnotherProgram(DWORD error, const std::wstring& path);

// Runs `attempt`, a system call on the file at `path` that returns false and
// leaves its error as the last error, until it succeeds. A try that fails
// with the file held is made again after the next pause; so is a denied
// access with the file found free, once (its holder may have let go between
// the try and the look; a second such denial is a refusal). Any other
// failure, or the file still held after the last pause, fails the step: the
// cause kInUse for a held file, else the system's error.
template <typename Attempt>
bool TryWhileHeld(const std::wstring& path, FileStep step, FileFailure& failure, Attempt attempt) {
    bool deniedWhileFree = false;
    for (size_t pause = 0;; ++pause) {
        if (attempt()) {
            return true;
        }
        const DWORD error = GetLastError();
        const bool held = HeldByAnotherProgram(error, path);
        const bool mayClear = held || (error == ERROR_ACCESS_DENIED && !deniedWhileFree);
        deniedWhileFree = !held && error == ERROR_ACCESS_DENIED;
        if (!mayClear || pause == std::size(kHeldFilePausesMs)) {
            failure = held ? FileFailure{step, std::string(), FileCause::kInUse, std::string()}
                           : FailureOfWindowsError(step, error);
            return false;
        }
        Sleep(kHeldFilePausesMs[pause]);
    }
}
