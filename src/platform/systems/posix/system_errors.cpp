#include "platform/systems/posix/system_errors.h"

#include <errno.h>

#include <cstring>
#include <utility>

FileCause FileCauseOfErrno(int error) {
    switch (error) {
        case EROFS:
            return FileCause::kReadOnly;
        case ELOOP:
            return FileCause::kLinkLoop;
        case EMFILE:
        case ENFILE:
            return FileCause::kTooManyOpenFiles;
        case ENOSPC:
        case EDQUOT:
            return FileCause::kNoSpace;
        case EFBIG:
            return FileCause::kFileTooLarge;
        case ENAMETOOLONG:
            return FileCause::kPathTooLong;
        case EACCES:
        case EPERM:
            return FileCause::kAccessDenied;
        case EEXIST:
            return FileCause::kNameTaken;
        default:
            // Memory the kernel could not find for an open (ENOMEM) is no
            // shortage of the tool's: an image that meets it cannot be read.
            return FileCause::kOther;
    }
}

FileFailure FailureOfErrno(FileStep step, std::string path) {
    const int error = errno;
    return FileFailure{step, std::move(path), FileCauseOfErrno(error), std::strerror(error)};
}
