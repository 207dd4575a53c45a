#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include "platform/systems/posix/system_errors.h"
#include "platform/vocabulary/surface_layout.h"
#include "platform/whole_file.h"

namespace {

// Reads a regular file opened with O_NONBLOCK. Linux ignores the flag on
// regular files, so it is cleared only should a read ever say it would
// block, saving a call a file. The first read takes only what the system's
// cache holds (RWF_NOWAIT), which tells `cameFromDisk` without a call more;
// where the flag is not known, it is a plain read and tells nothing.
bool ReadAll(int fd, uint8_t* to, size_t size, bool& cameFromDisk) {
    cameFromDisk = false;
    if (size > 0) {
        iovec cached{to, size};
        const ssize_t got = preadv2(fd, &cached, 1, -1, RWF_NOWAIT);  // from the file's offset, as read does
        if (got > 0) {
            to += got;
            size -= static_cast<size_t>(got);
        }
        cameFromDisk = got < 0 ? errno == EAGAIN : size > 0;
    }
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
    } else if (!ReadAll(fd, file.bytes.get(), file.size, file.cameFromDisk)) {
        failure = LoadFailure::kCannotRead;
    } else {
        read = true;
    }
    close(fd);
    return read;
}

void ReadWholeFileAhead(const std::string& path) {
    // Opened as ReadWholeFile opens it, so that a FIFO does not wait; only a
    // regular file is read ahead (a device's "whole file" is the device).
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        return;
    }
    struct stat info {};
    if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0) {
        (void)posix_fadvise(fd, 0, info.st_size, POSIX_FADV_WILLNEED);
    }
    close(fd);
}
