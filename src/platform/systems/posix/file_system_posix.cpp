#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>

#include "platform/file_system.h"
#include "platform/systems/posix/system_errors.h"
#include "platform/vocabulary/file_names.h"

struct DirectorySearch {
    DIR* folder = nullptr;
    std::string pattern;  // the last path component, e.g. "*.png"

    ~DirectorySearch() {
        if (folder != nullptr) {
            closedir(folder);
        }
    }
};

void DirectorySearchEnd::operator()(DirectorySearch* search) const {
    delete search;
}

namespace {

// '*' and '?' wildcards, ASCII letters compared without regard to case.
bool MatchesWildcard(const char* pattern, const char* name) {
    const char* starPattern = nullptr;
    const char* starName = nullptr;
    while (*name != '\0') {
        if (*pattern == '*') {
            starPattern = ++pattern;
            starName = name;
        } else if (*pattern == '?' || (*pattern != '\0' && FoldAsciiCase(*pattern) == FoldAsciiCase(*name))) {
            ++pattern;
            ++name;
        } else if (starPattern != nullptr) {
            pattern = starPattern;
            name = ++starName;
        } else {
            return false;
        }
    }
    while (*pattern == '*') {
        ++pattern;
    }
    return *pattern == '\0';
}

uint32_t AttributeWord(DIR* folder, const dirent& entry) {
    const char* name = entry.d_name;
    struct stat info {};
    // The listing names a regular file's type where the file system keeps
    // it; a link, or a type not given, is looked up.
    if (entry.d_type == DT_REG || fstatat(dirfd(folder), name, &info, 0) != 0 || !S_ISDIR(info.st_mode)) {
        return 0;  // a plain file, or an entry that cannot be looked at
    }
    uint32_t attributes = kAttributeDirectory;
    if ((info.st_mode & S_IWUSR) == 0) {
        attributes |= kAttributeReadOnly;
    }
    if (name[0] == '.') {
        attributes |= kAttributeHidden;
    }
    return attributes;
}

bool NextMatch(DirectorySearch& search, SearchEntry& entry, std::optional<FileFailure>& failure) {
    for (;;) {
        errno = 0;
        const dirent* found = readdir(search.folder);
        if (found == nullptr) {
            if (errno != 0) {
                failure = FailureOfErrno(FileStep::kList);
            }
            return false;
        }
        if (MatchesWildcard(search.pattern.c_str(), found->d_name)) {
            entry.name = found->d_name;
            entry.attributes = AttributeWord(search.folder, *found);
            return true;
        }
    }
}

}  // namespace

// A symbolic link that leads back to itself exists too: opening it then
// says what is wrong with it.
bool PathExists(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0 || errno == ELOOP;
}

OwnedDirectorySearch FindFirstEntry(const std::string& pattern, SearchEntry& first,
                                    std::optional<FileFailure>& failure) {
    const size_t slash = pattern.find_last_of('/');
    const std::string folder = slash == std::string::npos ? "." : pattern.substr(0, slash);
    OwnedDirectorySearch search(new DirectorySearch);
    search->folder = opendir(folder.c_str());
    search->pattern = slash == std::string::npos ? pattern : pattern.substr(slash + 1);
    if (search->folder == nullptr) {
        // No folder there, or a file: nothing to list, as on Windows.
        if (errno != ENOENT && errno != ENOTDIR) {
            failure = FailureOfErrno(FileStep::kList);
        }
        return nullptr;
    }
    if (!NextMatch(*search, first, failure)) {
        return nullptr;
    }
    return search;
}

bool FindNextEntry(DirectorySearch& search, SearchEntry& next, std::optional<FileFailure>& failure) {
    return NextMatch(search, next, failure);
}

bool SameFolder(const std::string& first, const std::string& second) {
    struct stat one {};
    struct stat other {};
    return stat(first.c_str(), &one) == 0 && stat(second.c_str(), &other) == 0 && S_ISDIR(one.st_mode) &&
           one.st_dev == other.st_dev && one.st_ino == other.st_ino;
}

void LetOversizedWritesFail() {
    signal(SIGXFSZ, SIG_IGN);
}

// The soft limit is often 1024 for select()'s sake, which the run does not
// use, under a hard limit hundreds of times higher.
void AskForOpenFiles(size_t wanted) {
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0) {
        return;
    }
    if (limit.rlim_cur != RLIM_INFINITY && limit.rlim_cur < wanted) {
        limit.rlim_cur = limit.rlim_max == RLIM_INFINITY ? wanted : std::min<rlim_t>(wanted, limit.rlim_max);
        if (setrlimit(RLIMIT_NOFILE, &limit) != 0 && getrlimit(RLIMIT_NOFILE, &limit) != 0) {
            return;
        }
    }
    // The table of descriptors grows as the process opens more, and with
    // threads each growth waits for every processor to pass a quiescent
    // point (25 to 30 ms on the benchmark's virtual machine), while every
    // thread that opens a file meanwhile waits with it: a run of thousands of
    // staged files grew it four times. Taken once here, while the process
    // has one thread, the room costs nothing: a descriptor duplicated to the
    // highest number wanted, then closed.
    const size_t room = limit.rlim_cur == RLIM_INFINITY ? wanted : std::min<size_t>(wanted, limit.rlim_cur);
    const int any = open("/", O_PATH | O_CLOEXEC);
    if (any >= 0 && room > 1) {
        const int highest = fcntl(any, F_DUPFD_CLOEXEC, static_cast<int>(std::min<size_t>(room - 1, INT_MAX)));
        if (highest >= 0) {
            close(highest);
        }
    }
    if (any >= 0) {
        close(any);
    }
}

size_t FilesFreeToOpen() {
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) {
        return static_cast<size_t>(-1);
    }
    const size_t most = static_cast<size_t>(limit.rlim_cur);
    size_t open = 0;
    if (DIR* listing = opendir("/proc/self/fd")) {
        while (const dirent* entry = readdir(listing)) {
            open += entry->d_name[0] != '.' ? 1 : 0;
        }
        closedir(listing);
        open -= open > 0 ? 1 : 0;  // the listing's own
    } else {
        // No /proc, or no descriptor left to list it: each asked in turn.
        for (size_t fd = 0; fd < most && fd < 65536; ++fd) {
            open += fcntl(static_cast<int>(fd), F_GETFD) != -1 ? 1 : 0;
        }
    }
    return most > open ? most - open : 0;
}

// Opened without waiting, as the readers are: a FIFO left where the file
// could not be replaced would otherwise hold the run until a reader came.
// Only a regular file is held.
OutputFile OpenOutputFile(const std::string& path) {
    OutputFile output;
    const int fd = open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return output;
    }
    struct stat info {};
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        close(fd);
        return output;
    }
    output.handle = fd;
    return output;
}

void CloseOutputFile(OutputFile& output) {
    if (output.handle >= 0) {
        close(static_cast<int>(output.handle));
    }
    output.handle = -1;
}
