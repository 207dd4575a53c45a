// Another program holding a file open, as a virus scanner or an image viewer
// does, for the end-to-end tests of the Windows build:
//
//   file_holder FILE SHARE READY until RELEASE
//   file_holder FILE SHARE READY after-temporary FOLDER MS
//
// opens FILE for reading with the share mode SHARE (0 to 7: read 1, write
// 2, delete 4), creates the file READY once it holds FILE, and lets go of
// it when the file RELEASE exists, or MS milliseconds after a writer's
// temporary file (.deskbake-*.tmp) appeared in FOLDER. Exits 0 once it let
// go, 2 on bad arguments, 3 when FILE could not be opened.
#include <windows.h>

#include <cstdlib>
#include <string>

namespace {

bool Exists(const std::wstring& path) {
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool TemporaryFileIn(const std::wstring& folder) {
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW((folder + L"\\.deskbake-*.tmp").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) {
        return false;
    }
    FindClose(search);
    return true;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    const bool until = argc == 6 && std::wstring(argv[4]) == L"until";
    const bool afterTemporary = argc == 7 && std::wstring(argv[4]) == L"after-temporary";
    if (!until && !afterTemporary) {
        return 2;
    }
    const DWORD share = static_cast<DWORD>(std::wcstoul(argv[2], nullptr, 10));
    HANDLE held = CreateFileW(argv[1], GENERIC_READ, share, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (held == INVALID_HANDLE_VALUE) {
        return 3;
    }
    CloseHandle(CreateFileW(argv[3], GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (until) {
        while (!Exists(argv[5])) {
            Sleep(5);
        }
    } else {
        while (!TemporaryFileIn(argv[5])) {
            Sleep(5);
        }
        Sleep(static_cast<DWORD>(std::wcstoul(argv[6], nullptr, 10)));
    }
    CloseHandle(held);
    return 0;
}
