// Replacing a file whole: the new content is written to a file with no name
// (O_TMPFILE) or a hidden temporary name in the destination's folder, flushed
// to the disk, then renamed over the destination in one step. Readers see
// the old file or the complete new one, never a part; a destination that is
// a symbolic link is replaced, not written through; an interrupted run
// leaves no temporary file. A kill leaves no unnamed file either; a named
// one it leaves is removed by a later run: the writer holds its file under an
// flock() lock from before it has a name until after the rename, and only
// unlocked ones are removed.
//
// A staged file is the same unnamed file written ahead, on any thread, and
// flushed with the others of its group (MakeStagedFilesDurable); committing
// it is the rest of a replacement, on the run's thread. An unnamed file
// whose destination does not exist yet is linked straight to it: the name
// then appears with the whole file behind it, and there is nothing to
// rename.
// Where unnamed files cannot be had there is no staging: the named
// temporary file of the fallback is the interrupt clean-up's to remove, and
// that knows one file, the run's thread's.
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <utility>
#include <vector>

#include "platform/file_system.h"
#include "platform/systems/posix/interrupt_cleanup.h"
#include "platform/systems/posix/system_errors.h"
#include "platform/vocabulary/file_names.h"

namespace {

// What is at the destination, as far as replacing it goes.
enum class Destination {
    kAbsent,      // nothing by that name, or a link to nothing (which the link then finds and the rename replaces)
    kLinked,      // nothing by that name, and the unnamed file has it now: the replacement is done but for the close
    kReadOnly,    // a file without its owner's write bit: the user's to protect (root's too)
    kReplaceable  // anything else: the rename replaces it, or says why not
};

struct ReplacementFile {
    int fd = -1;
    std::string destination;
    Destination seen = Destination::kReplaceable;  // when the replacement began
    std::string temporaryPath;  // empty while the file has no name
};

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

// The process's id, which names its temporary files; asked once.
unsigned long ThisProcessId() {
    static const unsigned long id = static_cast<unsigned long>(getpid());
    return id;
}

// True while `path` still names the open file: a run cleaning up may have
// removed the name between its creation and the lock.
bool StillNamed(int fd, const std::string& path) {
    struct stat held {};
    struct stat named {};
    return fstat(fd, &held) == 0 && lstat(path.c_str(), &named) == 0 && held.st_dev == named.st_dev &&
           held.st_ino == named.st_ino;
}

// Creates and locks a file under a fresh temporary name. A name that is
// taken, or a file that another run's cleanup got hold of first, gives way to
// the next name.
bool CreateNamedFile(const std::string& folder, ReplacementFile& file, FileFailure& failure) {
    for (int tries = 0; tries < kTemporaryNameTries; ++tries) {
        file.temporaryPath = TemporaryNameIn(folder, ThisProcessId());
        SetPendingTemporaryFile(file.temporaryPath.c_str());
        file.fd = open(file.temporaryPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);  // less the umask
        if (file.fd < 0) {
            ClearPendingTemporaryFile();
            if (FileCauseOfErrno(errno) == FileCause::kNameTaken) {
                continue;
            }
            break;
        }
        // A file system without locks still gets its files written.
        const bool lockedByAnother = flock(file.fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
        if (!lockedByAnother && StillNamed(file.fd, file.temporaryPath)) {
            return true;
        }
        close(file.fd);  // the other run removes it
        file.fd = -1;
        ClearPendingTemporaryFile();
        errno = EEXIST;
    }
    failure = FailureOfErrno(FileStep::kCreateIn, folder);
    file.temporaryPath.clear();
    return false;
}

// Gives the unnamed file `fd` the name `path` through /proc; false, with
// errno set, when it cannot (EEXIST: the name is taken).
bool LinkUnnamedFile(int fd, const std::string& path) {
    const std::string procPath = "/proc/self/fd/" + std::to_string(fd);
    return linkat(AT_FDCWD, procPath.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) == 0;
}

// Gives the unnamed file a temporary name in the destination's folder,
// locked first: from the moment it has a name, another run's clean-up finds
// it held.
bool NameUnnamedFile(ReplacementFile& file, FileFailure& failure) {
    const std::string folder = FolderOf(file.destination);
    flock(file.fd, LOCK_EX | LOCK_NB);
    for (int tries = 0; tries < kTemporaryNameTries; ++tries) {
        file.temporaryPath = TemporaryNameIn(folder, ThisProcessId());
        SetPendingTemporaryFile(file.temporaryPath.c_str());
        if (LinkUnnamedFile(file.fd, file.temporaryPath)) {
            return true;
        }
        ClearPendingTemporaryFile();
        if (FileCauseOfErrno(errno) != FileCause::kNameTaken) {
            break;
        }
    }
    failure = FailureOfErrno(FileStep::kNameNewFile);
    file.temporaryPath.clear();
    return false;
}

Destination LookAtDestination(const std::string& destination) {
    struct stat info {};
    if (stat(destination.c_str(), &info) != 0) {
        return errno == ENOENT ? Destination::kAbsent : Destination::kReplaceable;
    }
    return S_ISREG(info.st_mode) && (info.st_mode & S_IWUSR) == 0 ? Destination::kReadOnly
                                                                 : Destination::kReplaceable;
}

// An unnamed file cannot be left behind, whatever ends the process; it is
// given a name through /proc only when it is complete. -1 where the system
// or the file system has none.
int OpenUnnamedFile(const std::string& folder) {
    static const bool namesThroughProc = access("/proc/self/fd", X_OK) == 0;
    if (!namesThroughProc) {
        return -1;
    }
    return open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
}

bool BeginReplacement(const std::string& destination, ReplacementFile& file, FileFailure& failure) {
    file = ReplacementFile{};
    file.destination = destination;
    file.seen = LookAtDestination(destination);
    if (file.seen == Destination::kReadOnly) {
        failure = FailureOfReadOnlyDestination();
        return false;
    }
    const std::string folder = FolderOf(destination);
    file.fd = OpenUnnamedFile(folder);
    return file.fd >= 0 || CreateNamedFile(folder, file, failure);
}

// Puts the written bytes on the disk before the file takes the destination's
// name, so a crash soon after the rename leaves the old file or the whole new
// one, never a new name over empty or missing blocks. A disk that cannot take
// them (an I/O error, a quota or a full disk found only now) fails the write.
bool FlushWrittenData(int fd, FileFailure& failure) {
    while (fdatasync(fd) != 0) {
        if (errno != EINTR) {
            failure = FailureOfErrno(FileStep::kFinishWriting);
            return false;
        }
    }
    return true;
}

// Gives the written and flushed file the destination's name; closes it
// either way. An unnamed file whose destination was not there a moment ago
// is linked straight to it, the name appearing with the whole file behind
// it; where something has taken the name since, it is renamed over it.
bool PutInPlace(ReplacementFile& file, FileFailure& failure) {
    const bool unnamed = file.temporaryPath.empty();
    if (unnamed && (file.seen == Destination::kLinked ||
                    (file.seen == Destination::kAbsent && LinkUnnamedFile(file.fd, file.destination)))) {
        const bool closed = close(file.fd) == 0;
        file.fd = -1;
        if (!closed) {
            failure = FailureOfErrno(FileStep::kFinishWriting);
            unlink(file.destination.c_str());
        }
        return closed;
    }
    bool committed = !unnamed || NameUnnamedFile(file, failure);
    // A second descriptor of the open file keeps its lock through the rename,
    // while closing the writer's own still reports a write that failed.
    const int lockHolder = committed ? fcntl(file.fd, F_DUPFD_CLOEXEC, 0) : -1;
    if (close(file.fd) != 0 && committed) {
        failure = FailureOfErrno(FileStep::kFinishWriting);
        committed = false;
    }
    file.fd = -1;
    if (committed && rename(file.temporaryPath.c_str(), file.destination.c_str()) != 0) {
        failure = FailureOfErrno(FileStep::kReplaceDestination);
        committed = false;
    }
    if (!committed && !file.temporaryPath.empty()) {
        unlink(file.temporaryPath.c_str());
    }
    if (lockHolder >= 0) {
        close(lockHolder);
    }
    ClearPendingTemporaryFile();
    return committed;
}

// Opens a copy's source without waiting (a FIFO with no writer would hold
// the run forever), and only when it is a regular file.
int OpenRegularFile(const std::string& path, FileFailure& failure) {
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        failure = FailureOfErrno(FileStep::kRead, path);
        return -1;
    }
    struct stat info {};
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        failure = FileFailure{FileStep::kRead, path, FileCause::kNotRegularFile, std::string()};
        close(fd);
        return -1;
    }
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

// Throws the written content away.
void AbortReplacement(ReplacementFile& file) {
    if (!file.temporaryPath.empty()) {
        unlink(file.temporaryPath.c_str());  // while still locked
        ClearPendingTemporaryFile();
    }
    if (file.fd >= 0) {
        close(file.fd);
        file.fd = -1;
    }
}

// Flushes the written file and gives it the destination's name; closes it
// either way.
bool CommitReplacement(ReplacementFile& file, FileFailure& failure) {
    if (!FlushWrittenData(file.fd, failure)) {
        AbortReplacement(file);
        return false;
    }
    return PutInPlace(file, failure);
}

}  // namespace

bool ReplaceFileWithBytes(const std::string& destination, const void* data, size_t size, FileFailure& failure) {
    ReplacementFile file;
    if (!BeginReplacement(destination, file, failure)) {
        return false;
    }
    if (!WriteAllBytes(file.fd, data, size)) {
        failure = FailureOfErrno(FileStep::kWrite);
        AbortReplacement(file);
        return false;
    }
    return CommitReplacement(file, failure);
}

bool ReplaceFileWithCopy(const std::string& source, const std::string& destination, FileFailure& failure) {
    const int input = OpenRegularFile(source, failure);
    if (input < 0) {
        return false;
    }
    ReplacementFile output;
    if (!BeginReplacement(destination, output, failure)) {
        close(input);
        return false;
    }
    bool copied = true;
    char buffer[64 * 1024];
    for (;;) {
        ssize_t got = read(input, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            failure = FailureOfErrno(FileStep::kRead, source);
            copied = false;
            break;
        }
        if (got == 0) {
            break;
        }
        if (!WriteAllBytes(output.fd, buffer, static_cast<size_t>(got))) {
            failure = FailureOfErrno(FileStep::kWrite);
            copied = false;
            break;
        }
    }
    close(input);
    if (!copied) {
        AbortReplacement(output);
        return false;
    }
    return CommitReplacement(output, failure);
}

bool StageFileBytes(const std::string& destination, const void* data, size_t size, StagedFile& staged) {
    DiscardStagedFile(staged);
    std::string folder = FolderOf(destination);
    const int fd = OpenUnnamedFile(folder);
    if (fd < 0) {
        return false;
    }
    if (!WriteAllBytes(fd, data, size)) {
        close(fd);
        return false;
    }
    // Nothing starts the write-out here: the group's one flush writes its
    // files together, where a start for each small file would cost the disk
    // a request each.
    staged.handle = fd;
    staged.durable = false;
    staged.folder = std::move(folder);
    return true;
}

// One syncfs for each folder the files go into: it writes out every dirty
// page and the metadata of the folder's file system, waits for them, and
// flushes the device's cache once, and since Linux 5.8 it reports a
// write-back error met on the way. (Two folders on one file system take a
// flush each, which a run, writing into one folder, never meets; asking each
// file its file system would cost a call a file.) A flush of one file
// (fsync) makes only that file durable on some file systems (btrfs, for
// one), so it cannot stand for the group.
bool MakeStagedFilesDurable(StagedFile* const* files, size_t count, FileFailure& failure) {
    std::vector<const std::string*> flushed;
    for (size_t i = 0; i < count; ++i) {
        const std::string& folder = files[i]->folder;
        if (std::any_of(flushed.begin(), flushed.end(), [&](const std::string* done) { return *done == folder; })) {
            continue;
        }
        while (syncfs(static_cast<int>(files[i]->handle)) != 0) {
            if (errno != EINTR) {
                failure = FailureOfErrno(FileStep::kFinishWriting);
                return false;
            }
        }
        flushed.push_back(&folder);
    }
    for (size_t i = 0; i < count; ++i) {
        files[i]->durable = true;
    }
    return true;
}

// The link is tried before the destination is looked at: it succeeds only
// where nothing has the name, which is then no file to keep, so a new file
// costs no lookup. Where the name is taken, the lookup decides, as it does
// for a replacement.
bool CommitStagedFile(const std::string& destination, StagedFile& staged, FileFailure& failure) {
    ReplacementFile file;
    const bool durable = std::exchange(staged.durable, false);
    file.fd = static_cast<int>(std::exchange(staged.handle, -1));
    file.destination = destination;
    if (!durable && !FlushWrittenData(file.fd, failure)) {
        AbortReplacement(file);
        return false;
    }
    file.seen = LinkUnnamedFile(file.fd, destination) ? Destination::kLinked : LookAtDestination(destination);
    if (file.seen == Destination::kReadOnly) {
        failure = FailureOfReadOnlyDestination();
        AbortReplacement(file);
        return false;
    }
    return PutInPlace(file, failure);
}

void DiscardStagedFile(StagedFile& staged) {
    if (staged.handle >= 0) {
        close(static_cast<int>(staged.handle));
        staged.handle = -1;
    }
    staged.durable = false;
}

void RemoveLeftoverTemporaryFiles(const std::string& folder) {
    DIR* listing = opendir(folder.c_str());
    if (listing == nullptr) {
        return;
    }
    while (const dirent* entry = readdir(listing)) {
        if (!IsTemporaryName(entry->d_name)) {
            continue;
        }
        const std::string path = folder + "/" + entry->d_name;
        const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) {
            continue;
        }
        // Locked means a live run is writing it. Once locked here, the name
        // is checked again: its writer may have renamed it in between.
        struct stat info {};
        if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && flock(fd, LOCK_EX | LOCK_NB) == 0 &&
            StillNamed(fd, path)) {
            unlink(path.c_str());
        }
        close(fd);
    }
    closedir(listing);
}
