#include "platform/systems/windows/system_path.h"

#include <windows.h>

#include <algorithm>

#include "platform/systems/windows/wide_text.h"

namespace {

bool StartsWith(const std::wstring& text, std::wstring_view start) {
    return text.compare(0, start.size(), start) == 0;
}

// The full path GetFullPathNameW makes of `path` (against the current
// folder, "." and ".." taken out); empty when it cannot.
std::wstring FullPathOf(const std::wstring& path) {
    std::wstring full(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = GetFullPathNameW(path.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
        if (length == 0) {
            return std::wstring();
        }
        if (length < full.size()) {
            full.resize(length);
            return full;
        }
        full.resize(length);  // the size it needs, with the closing null
    }
}

}  // namespace

std::wstring SystemPath(std::string_view path) {
    std::wstring wide = Utf8ToWide(path);
    std::replace(wide.begin(), wide.end(), L'/', L'\\');
    if (StartsWith(wide, L"\\\\?\\") || StartsWith(wide, L"\\\\.\\")) {
        return wide;
    }
    const std::wstring full = FullPathOf(wide);
    if (full.size() < MAX_PATH) {
        // Short enough for the plain form; a path the system cannot make
        // full goes to the call as it is, which then says what is wrong.
        return wide;
    }
    if (StartsWith(full, L"\\\\")) {
        return L"\\\\?\\UNC\\" + full.substr(2);
    }
    return L"\\\\?\\" + full;
}

bool IsNameWindowsCannotHold(std::string_view path) {
    const size_t slash = path.rfind('/');
    const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    return std::any_of(name.begin(), name.end(), [](char c) {
        return static_cast<unsigned char>(c) < 0x20 || std::string_view("\\:*?\"<>|").find(c) != std::string_view::npos;
    });
}

bool IsListedUnderANameWindowsCannotHold(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos || !IsNameWindowsCannotHold(path)) {
        return false;
    }
    const std::string name = path.substr(slash + 1);
    WIN32_FIND_DATAW found{};
    HANDLE search = FindFirstFileW(SystemPath(path.substr(0, slash) + "/*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) {
        return false;
    }
    bool listed = false;
    do {
        listed = WideToUtf8(found.cFileName) == name;
    } while (!listed && FindNextFileW(search, &found));
    FindClose(search);
    return listed;
}
