// errno values as the tool's own causes: the one mapping the writer and the
// image reader share.
#include "platform/systems/posix/system_errors.h"

#include <errno.h>
#include <gtest/gtest.h>

namespace {

// One row of the table: the image failure is derived from the cause, not from the errno directly.
struct Mapped {
    int error;
    FileCause cause;
    LoadFailure image;  // the reason an image that meets it gives, as ever
};

TEST(FileCauseOfErrno, MapsEachErrorOnceForFilesAndImages) {
    // Several errnos share a cause: EMFILE with ENFILE, ENOSPC with EDQUOT, EACCES with EPERM. For
    // images only link loops and too many open files stay distinct; the other causes here become
    // kCannotRead. The last four rows pin the fallback to kOther.
    const Mapped cases[] = {
        {EEXIST, FileCause::kNameTaken, LoadFailure::kCannotRead},
        {ELOOP, FileCause::kLinkLoop, LoadFailure::kLinkLoop},
        {EMFILE, FileCause::kTooManyOpenFiles, LoadFailure::kTooManyOpenFiles},
        {ENFILE, FileCause::kTooManyOpenFiles, LoadFailure::kTooManyOpenFiles},
        {ENOSPC, FileCause::kNoSpace, LoadFailure::kCannotRead},
        {EDQUOT, FileCause::kNoSpace, LoadFailure::kCannotRead},
        {EFBIG, FileCause::kFileTooLarge, LoadFailure::kCannotRead},
        {EACCES, FileCause::kAccessDenied, LoadFailure::kCannotRead},
        {EPERM, FileCause::kAccessDenied, LoadFailure::kCannotRead},
        {EROFS, FileCause::kReadOnly, LoadFailure::kCannotRead},
        {ENAMETOOLONG, FileCause::kPathTooLong, LoadFailure::kCannotRead},
        {ENOMEM, FileCause::kOther, LoadFailure::kCannotRead},
        {ENOENT, FileCause::kOther, LoadFailure::kCannotRead},
        {EIO, FileCause::kOther, LoadFailure::kCannotRead},
        {EISDIR, FileCause::kOther, LoadFailure::kCannotRead},
    };
    for (const Mapped& c : cases) {
        // The expectations read the same for each row, so the trace adds the errno being tried.
        SCOPED_TRACE(c.error);
        EXPECT_EQ(FileCauseOfErrno(c.error), c.cause);
        EXPECT_EQ(LoadFailureOf(FileCauseOfErrno(c.error)), c.image);
    }
}

TEST(FailureOfErrno, CarriesTheCauseAndTheSystemsWords) {
    // FailureOfErrno takes the error from errno, not from an argument, so errno is set right
    // before the call; a library call in between could overwrite it.
    errno = ENOSPC;
    const FileFailure failure = FailureOfErrno(FileStep::kWrite);
    EXPECT_EQ(failure.cause, FileCause::kNoSpace);
    EXPECT_EQ(FileFailureText(failure), "cannot write: No space left on device");

    // Set again because the checks above may have changed errno.
    errno = EACCES;
    EXPECT_EQ(FileFailureText(FailureOfErrno(FileStep::kCreateIn, "ui")), "cannot create a file in ui: Permission denied");
}

}  // namespace
