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
