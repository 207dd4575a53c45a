#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/systems/posix/system_errors.h"
#include "platform/vocabulary/surface_layout.h"
#include "platform/whole_file.h"

namespace {

// Reads a regular file opened with O_NONBLOCK. Linux ignores the flag on
// regular files, so it is cleared only should a read ever say it would
// block, saving a call a file.
bool ReadAll(int fd, uint8_t* to, size_t size) {
    while (size > 0) {
        const ssize_t got = read(fd, to, size);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0 && errno == EAGAIN && fcntl(fd, F_SETFL, 0) == 0) {  // the only status flag it was opened with
            continue;
        }
        if (got <= 0) {
            return false;
        }
        to += got;
        size -= static_cast<size_t>(got);
    }
    return true;
}

}  // namespace

bool ReadWholeFile(const std::string& path, FileBytes& file, LoadFailure& failure) {
    // Opened without blocking: a FIFO's open would otherwise wait for a
    // writer that never comes. fstat then tells a regular file from the rest.
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        failure = LoadFailureOf(FileCauseOfErrno(errno));
        return false;
    }
    bool read = false;
    struct stat info {};
    if (fstat(fd, &info) != 0) {
        failure = LoadFailure::kCannotRead;
    } else if (!S_ISREG(info.st_mode)) {
        failure = LoadFailure::kNotRegularFile;
    } else if (static_cast<uint64_t>(info.st_size) > kMaxImageFileBytes) {
        failure = LoadFailure::kTooLarge;
    } else if (!AllocateFileBytes(file, static_cast<size_t>(info.st_size))) {
        failure = LoadFailure::kOutOfMemory;
    } else if (!ReadAll(fd, file.bytes.get(), file.size)) {
        failure = LoadFailure::kCannotRead;
    } else {
        read = true;
    }
    close(fd);
    return read;
}
