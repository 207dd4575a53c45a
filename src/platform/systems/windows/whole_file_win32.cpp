/*
 * Loads a whole image file into memory, or says why it could not. The path is checked by its
 * attributes, then opened, and the open handle is checked again for type and size before memory is
 * taken and filled. Each check that fails sets the one cause the caller gets.
 */
#include <windows.h>

#include "platform/systems/windows/system_errors.h"
#include "platform/systems/windows/system_path.h"
#include "platform/vocabulary/surface_layout.h"
#include "platform/whole_file.h"

namespace {

bool ReadAll(HANDLE file, uint8_t* to, size_t size) {
    while (size > 0) {
        DWORD got = 0;
        // ReadFile counts in 32 bits, so a larger size goes in pieces of at most 1 GiB: 2.5 GiB
        // takes at least three calls.
        const DWORD ask = size > 0x40000000 ? 0x40000000 : static_cast<DWORD>(size);
        // Success with no bytes is the end of the file: it shrank after its size was taken, and
        // without this test the loop would never end.
        if (!ReadFile(file, to, ask, &got, nullptr) || got == 0) {
            return false;
        }
        to += got;
        size -= got;
    }
    return true;
}

}  // namespace

bool ReadWholeFile(const std::string& path, FileBytes& file, LoadFailure& failure) {
    const std::wstring widePath = SystemPath(path);
    const DWORD attributes = GetFileAttributesW(widePath.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        failure = IsListedUnderANameWindowsCannotHold(path) ? LoadFailure::kNameNotOpenable : LoadFailure::kCannotRead;
        return false;
    }
    if ((attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) != 0) {
        failure = LoadFailure::kNotRegularFile;
        return false;
    }
    // Sharing all three kinds of access lets the open succeed while another program has the file
    // open for writing or deleting.
    HANDLE handle = CreateFileW(widePath.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        failure = LoadFailureOf(FileCauseOfWindowsError(GetLastError()));
        return false;
    }
    bool read = false;
    LARGE_INTEGER size{};
    if (GetFileType(handle) != FILE_TYPE_DISK) {
        failure = LoadFailure::kNotRegularFile;
    } else if (!GetFileSizeEx(handle, &size)) {
        failure = LoadFailure::kCannotRead;
    } else if (static_cast<unsigned long long>(size.QuadPart) > kMaxImageFileBytes) {
        // Tested before the cast to size_t below, which could cut a larger size short in a 32-bit
        // build.
        failure = LoadFailure::kTooLarge;
    } else if (!AllocateFileBytes(file, static_cast<size_t>(size.QuadPart))) {
        failure = LoadFailure::kOutOfMemory;
    } else if (!ReadAll(handle, file.bytes.get(), file.size)) {
        failure = LoadFailure::kCannotRead;
    } else {
        read = true;
    }
    CloseHandle(handle);
    return read;
}

void ReadWholeFileAhead(const std::string& path) { (void)path; }
