#include "platform/systems/windows/held_file_retry.h"

bool HeldByAnotherProgram(DWORD error, const std::wstring& path) {
    if (error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION) {
        return true;
    }
    if (error != ERROR_ACCESS_DENIED) {
        return false;
    }
    // Deletion is an access every holder's sharing is checked against; the
    // handle is closed at once, and the entry itself is opened, never what
    // a link there leads to.
    HANDLE look = CreateFileW(path.c_str(), DELETE, 0, nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (look != INVALID_HANDLE_VALUE) {
        CloseHandle(look);
        return false;
    }
    return GetLastError() == ERROR_SHARING_VIOLATION;
}
