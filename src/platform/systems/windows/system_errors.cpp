/*
 * Turns a Windows error code into a FileFailure: a switch picks the cause, FormatMessageW supplies
 * the words, and FailureOfWindowsError joins both with the step and path. Nothing here calls
 * GetLastError, so the caller must fetch the code before another system call overwrites it.
 */
#include "platform/systems/windows/system_errors.h"

#include <windows.h>

#include <utility>

#include "platform/systems/windows/wide_text.h"

std::string DescribeWindowsError(unsigned long code) {
    wchar_t* message = nullptr;
    // The system allocates the text and stores its address in `message`, hence the cast. No
    // arguments are passed, so inserts such as %1 must be left as they are.
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0,
        reinterpret_cast<wchar_t*>(&message), 0, nullptr);
    std::string text = length > 0 ? WideToUtf8(std::wstring_view(message, length)) : std::string();
    // Freed only after the text is copied; when the lookup failed, `message` is still null, which
    // LocalFree accepts.
    LocalFree(message);
    // "Access is denied.\r\n" becomes "Access is denied", ready to stand inside a longer sentence.
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ' || text.back() == '.')) {
        text.pop_back();
    }
    return text.empty() ? "error " + std::to_string(code) : text;
}

FileCause FileCauseOfWindowsError(unsigned long code) {
    switch (code) {
        case ERROR_WRITE_PROTECT:
            return FileCause::kReadOnly;
        case ERROR_CANT_RESOLVE_FILENAME:
            return FileCause::kLinkLoop;
        case ERROR_TOO_MANY_OPEN_FILES:
            return FileCause::kTooManyOpenFiles;
        case ERROR_DISK_FULL:
        case ERROR_HANDLE_DISK_FULL:
            return FileCause::kNoSpace;
        case ERROR_FILE_TOO_LARGE:
            return FileCause::kFileTooLarge;
        case ERROR_FILENAME_EXCED_RANGE:
            return FileCause::kPathTooLong;
        case ERROR_ACCESS_DENIED:
            return FileCause::kAccessDenied;
        case ERROR_SHARING_VIOLATION:
        case ERROR_LOCK_VIOLATION:
            return FileCause::kInUse;
        case ERROR_FILE_EXISTS:
        case ERROR_ALREADY_EXISTS:
            return FileCause::kNameTaken;
        default:
            // As on Linux, memory the system could not find for an open
            // (ERROR_NOT_ENOUGH_MEMORY) is no shortage of the tool's.
            return FileCause::kOther;
    }
}

FileFailure FailureOfWindowsError(FileStep step, unsigned long code, std::string path) {
    return FileFailure{step, std::move(path), FileCauseOfWindowsError(code), DescribeWindowsError(code)};
}
