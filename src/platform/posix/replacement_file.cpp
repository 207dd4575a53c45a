// Replacing a file whole: the new content is written to a file with no name
// (O_TMPFILE) or a hidden temporary name in the destination's folder, then
// renamed over the destination in one step. Readers see the old file or the
// complete new one, never a part; a destination that is a symbolic link is
// replaced, not written through; an interrupted run leaves no temporary file.
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "platform/file_system.h"
#include "platform/posix/interrupt_cleanup.h"
#include "platform/shared/file_names.h"
#include "platform/shared/load_failure.h"

namespace {

struct ReplacementFile {
    int fd = -1;
    std::string destination;
    std::string temporaryPath;  // empty while the file has no name
};

mode_t NewFileMode() {
    mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

void Fail(std::string& reason, const std::string& what) {
    reason = what + ": " + std::strerror(errno);
}

// write() until everything is out; false with errno set on failure.
bool WriteAllBytes(int fd, const void* data, size_t size) {
    const auto* bytes = static_cast<const unsigned char*>(data);
    while (size > 0) {
        ssize_t written = write(fd, bytes, size);
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            if (written == 0) {
                errno = EIO;
            }
            return false;
        }
        bytes += written;
        size -= static_cast<size_t>(written);
    }
    return true;
}

bool BeginReplacement(const std::string& destination, ReplacementFile& file, std::string& reason) {
    file = ReplacementFile{};
    file.destination = destination;
    // A rename replaces a file whatever its mode; a destination without its
    // owner's write bit is the user's to protect (root's too), and is kept.
    struct stat info {};
    if (stat(destination.c_str(), &info) == 0 && S_ISREG(info.st_mode) && (info.st_mode & S_IWUSR) == 0) {
        reason = "read-only";
        return false;
    }
    const std::string folder = FolderOf(destination);
    // An unnamed file cannot be left behind, whatever ends the process; it is
    // given a name through /proc only at the moment of the rename.
    if (access("/proc/self/fd", X_OK) == 0) {
        file.fd = open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
        if (file.fd >= 0) {
            return true;
        }
    }
    file.temporaryPath = TemporaryNameIn(folder, static_cast<unsigned long>(getpid()));
    SetPendingTemporaryFile(file.temporaryPath.c_str());
    file.fd = open(file.temporaryPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, NewFileMode());
    if (file.fd < 0) {
        Fail(reason, "cannot create a file in " + folder);
        ClearPendingTemporaryFile();
        file.temporaryPath.clear();
        return false;
    }
    return true;
}

// Gives the written file the destination's name; closes it either way.
bool CommitReplacement(ReplacementFile& file, std::string& reason) {
    bool committed = true;
    if (file.temporaryPath.empty()) {
        file.temporaryPath = TemporaryNameIn(FolderOf(file.destination), static_cast<unsigned long>(getpid()));
        SetPendingTemporaryFile(file.temporaryPath.c_str());
        const std::string procPath = "/proc/self/fd/" + std::to_string(file.fd);
        if (linkat(AT_FDCWD, procPath.c_str(), AT_FDCWD, file.temporaryPath.c_str(), AT_SYMLINK_FOLLOW) != 0) {
            Fail(reason, "cannot name the new file");
            ClearPendingTemporaryFile();
            file.temporaryPath.clear();
            committed = false;
        }
    }
    if (close(file.fd) != 0 && committed) {
        Fail(reason, "cannot finish writing");
        committed = false;
    }
    file.fd = -1;
    if (committed && rename(file.temporaryPath.c_str(), file.destination.c_str()) != 0) {
        Fail(reason, "cannot replace the destination");
        committed = false;
    }
    if (!committed && !file.temporaryPath.empty()) {
        unlink(file.temporaryPath.c_str());
    }
    ClearPendingTemporaryFile();
    return committed;
}

// Opens a copy's source without waiting (a FIFO with no writer would hold
// the run forever), and only when it is a regular file.
int OpenRegularFile(const std::string& path, std::string& reason) {
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        Fail(reason, "cannot read " + path);
        return -1;
    }
    struct stat info {};
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        reason = "cannot read " + path + ": " + LoadFailureText(LoadFailure::kNotRegularFile);
        close(fd);
        return -1;
    }
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

// Throws the written content away.
void AbortReplacement(ReplacementFile& file) {
    if (file.fd >= 0) {
        close(file.fd);
        file.fd = -1;
    }
    if (!file.temporaryPath.empty()) {
        unlink(file.temporaryPath.c_str());
        ClearPendingTemporaryFile();
    }
}

}  // namespace

bool ReplaceFileWithBytes(const std::string& destination, const void* data, size_t size, std::string& reason) {
    ReplacementFile file;
    if (!BeginReplacement(destination, file, reason)) {
        return false;
    }
    if (!WriteAllBytes(file.fd, data, size)) {
        Fail(reason, "cannot write");
        AbortReplacement(file);
        return false;
    }
    return CommitReplacement(file, reason);
}

CopyOutcome ReplaceFileWithCopy(const std::string& source, const std::string& destination, std::string& reason) {
    const int input = OpenRegularFile(source, reason);
    if (input < 0) {
        return CopyOutcome::kSourceUnreadable;
    }
    ReplacementFile output;
    if (!BeginReplacement(destination, output, reason)) {
        close(input);
        return CopyOutcome::kNotReplaced;
    }
    CopyOutcome outcome = CopyOutcome::kCopied;
    char buffer[64 * 1024];
    for (;;) {
        ssize_t got = read(input, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            Fail(reason, "cannot read " + source);
            outcome = CopyOutcome::kSourceUnreadable;
            break;
        }
        if (got == 0) {
            break;
        }
        if (!WriteAllBytes(output.fd, buffer, static_cast<size_t>(got))) {
            Fail(reason, "cannot write");
            outcome = CopyOutcome::kNotReplaced;
            break;
        }
    }
    close(input);
    if (outcome != CopyOutcome::kCopied) {
        AbortReplacement(output);
        return outcome;
    }
    return CommitReplacement(output, reason) ? CopyOutcome::kCopied : CopyOutcome::kNotReplaced;
}
