// Drops a file from the system's cache, as a folder is on the first run
// after the machine started (POSIX only).
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <string>

// Puts the file's bytes on the disk and drops them from the cache; false
// where that cannot be asked. A file system that keeps every file in memory
// (tmpfs) says yes and keeps it.
inline bool DropFromSystemCache(const std::string& path) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    const bool dropped = fd >= 0 && fdatasync(fd) == 0 && posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED) == 0;
    if (fd >= 0) {
        close(fd);
    }
    return dropped;
}
