// Standard output and error, and the wait for a key press, on Windows.
#include <windows.h>

#include <cstring>
#include <string>

#include "platform/console.h"
#include "platform/standard_streams.h"
#include "platform/systems/windows/wide_text.h"

namespace {

// A console shows UTF-16, so names outside the narrow code page appear as
// they are; a file or pipe receives the UTF-8 bytes, as on other systems.
void WriteAll(DWORD which, std::string_view text) {
    HANDLE handle = GetStdHandle(which);
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE || text.empty()) {
        return;
    }
    DWORD mode = 0;
    if (GetConsoleMode(handle, &mode)) {
        const std::wstring wide = Utf8ToWide(text);
        const wchar_t* rest = wide.data();
        DWORD left = static_cast<DWORD>(wide.size());
        DWORD written = 0;
        while (left > 0 && WriteConsoleW(handle, rest, left, &written, nullptr) && written > 0) {
            rest += written;
            left -= written;
        }
        return;
    }
    while (!text.empty()) {
        DWORD written = 0;
        if (!WriteFile(handle, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) || written == 0) {
            return;  // nobody to tell: the transcript is best effort
        }
        text.remove_prefix(written);
    }
}

bool IsConsole(DWORD which) {
    DWORD mode = 0;
    return GetConsoleMode(GetStdHandle(which), &mode) != 0;
}

// Starts the interpreter with "/c pause" on the tool's own console and
// standard handles, and waits for it without a time limit.
bool RunPause(const char* interpreter, std::string commandLine) {
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!CreateProcessA(interpreter, commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup,
                        &process)) {
        return false;
    }
    WaitForSingleObject(process.hProcess, INFINITE);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return true;
}

// Handlers run last-installed first, so the replacement of a file removes
// its temporary file before this one ends the process. Windows' default
// handler ends it with STATUS_CONTROL_C_EXIT too, but Wine's ends it with 0,
// which would report an interrupted run as complete.
BOOL WINAPI ExitOnInterrupt(DWORD event) {
    if (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT) {
        ExitProcess(static_cast<UINT>(STATUS_CONTROL_C_EXIT));
    }
    return FALSE;  // a closed window or a logoff: the system's default
}

}  // namespace

void EndRunOnInterrupt() {
    SetConsoleCtrlHandler(ExitOnInterrupt, TRUE);
}

// Windows numbers no handles by position: a file the run opens can never
// become standard output, so there is nothing to protect.
void ProtectStandardStreams() {}

void WriteStandardOutput(std::string_view text) {
    WriteAll(STD_OUTPUT_HANDLE, text);
}

void WriteStandardError(std::string_view text) {
    WriteAll(STD_ERROR_HANDLE, text);
}

namespace {

// Whether two handles lead to the same file or pipe: the same volume and
// file id, where the system gives them (files; under Wine pipes too, by the
// Unix descriptor's inode), else the same object, as "2>&1" duplicates the
// handle (CompareObjectHandles, which Windows has from Windows 10 on and is
// looked up where it runs). Asked of the id alone, which needs no access to
// the file: a handle opened for writing only may not read its attributes.
bool SameFileOrPipe(HANDLE one, HANDLE other) {
    FILE_ID_INFO first{};
    FILE_ID_INFO second{};
    const FILE_ID_128 none{};
    if (GetFileInformationByHandleEx(one, FileIdInfo, &first, sizeof first) &&
        GetFileInformationByHandleEx(other, FileIdInfo, &second, sizeof second) &&
        std::memcmp(&first.FileId, &none, sizeof none) != 0) {
        return first.VolumeSerialNumber == second.VolumeSerialNumber &&
               std::memcmp(&first.FileId, &second.FileId, sizeof first.FileId) == 0;
    }
    using Compare = BOOL(WINAPI*)(HANDLE, HANDLE);
    const HMODULE kernelBase = GetModuleHandleW(L"kernelbase.dll");
    const auto compare =
        kernelBase == nullptr
            ? nullptr
            : reinterpret_cast<Compare>(reinterpret_cast<void*>(GetProcAddress(kernelBase, "CompareObjectHandles")));
    return one == other || (compare != nullptr && compare(one, other));
}

}  // namespace

bool StandardStreamsMeet() {
    if (IsConsole(STD_OUTPUT_HANDLE)) {
        return true;
    }
    HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
    HANDLE errors = GetStdHandle(STD_ERROR_HANDLE);
    return GetFileType(output) == GetFileType(errors) && SameFileOrPipe(output, errors);
}

// The prompt and the key press are the command interpreter's own: the tool
// hands it "pause". With no interpreter the run simply goes on.
void WaitForKeyPress() {
    char comspec[MAX_PATH * 2];
    const DWORD length = GetEnvironmentVariableA("COMSPEC", comspec, sizeof comspec);
    if (length > 0 && length < sizeof comspec) {
        std::string commandLine = "\"";
        commandLine.append(comspec, length).append("\" /c pause");
        if (RunPause(comspec, commandLine)) {
            return;
        }
    }
    RunPause(nullptr, "cmd.exe /c pause");
}

// A console that lists this process alone was made for it, and closes as
// soon as the run ends.
bool HasConsoleOfItsOwn() {
    DWORD processes[2];
    return GetConsoleProcessList(processes, 2) == 1;
}
