// Windows error codes as the tool's own causes: the one mapping the writer,
// its choice of the names it passes over, and the image reader share.
#include "platform/systems/windows/system_errors.h"

#include <windows.h>

#include <gtest/gtest.h>

namespace {

struct Mapped {
    DWORD error;
    FileCause cause;
    LoadFailure image;  // the reason an image that meets it gives, as ever
};

// The writer passes over a temporary name whose cause is kNameTaken or
// kAccessDenied, and only then: a sharing violation or a missing folder
// ends the tries at once. A sharing or lock violation is a file in use.
TEST(FileCauseOfWindowsError, MapsEachErrorOnceForFilesAndImages) {
    const Mapped cases[] = {
        {ERROR_FILE_EXISTS, FileCause::kNameTaken, LoadFailure::kCannotRead},
        {ERROR_ALREADY_EXISTS, FileCause::kNameTaken, LoadFailure::kCannotRead},
        {ERROR_ACCESS_DENIED, FileCause::kAccessDenied, LoadFailure::kCannotRead},
        {ERROR_SHARING_VIOLATION, FileCause::kInUse, LoadFailure::kCannotRead},
        {ERROR_LOCK_VIOLATION, FileCause::kInUse, LoadFailure::kCannotRead},
        {ERROR_PATH_NOT_FOUND, FileCause::kOther, LoadFailure::kCannotRead},
        {ERROR_FILE_NOT_FOUND, FileCause::kOther, LoadFailure::kCannotRead},
        {ERROR_CANT_RESOLVE_FILENAME, FileCause::kLinkLoop, LoadFailure::kLinkLoop},
        {ERROR_TOO_MANY_OPEN_FILES, FileCause::kTooManyOpenFiles, LoadFailure::kTooManyOpenFiles},
        {ERROR_DISK_FULL, FileCause::kNoSpace, LoadFailure::kCannotRead},
        {ERROR_HANDLE_DISK_FULL, FileCause::kNoSpace, LoadFailure::kCannotRead},
        {ERROR_FILE_TOO_LARGE, FileCause::kFileTooLarge, LoadFailure::kCannotRead},
        {ERROR_FILENAME_EXCED_RANGE, FileCause::kPathTooLong, LoadFailure::kCannotRead},
        {ERROR_WRITE_PROTECT, FileCause::kReadOnly, LoadFailure::kCannotRead},
        {ERROR_NOT_ENOUGH_MEMORY, FileCause::kOther, LoadFailure::kCannotRead},
    };
    for (const Mapped& c : cases) {
        SCOPED_TRACE(c.error);
        EXPECT_EQ(FileCauseOfWindowsError(c.error), c.cause);
        EXPECT_EQ(LoadFailureOf(FileCauseOfWindowsError(c.error)), c.image);
    }
}

TEST(FailureOfWindowsError, CarriesTheCauseAndTheSystemsWords) {
    const FileFailure failure = FailureOfWindowsError(FileStep::kCreateIn, ERROR_ACCESS_DENIED, "ui");
    EXPECT_EQ(failure.cause, FileCause::kAccessDenied);
    EXPECT_EQ(failure.systemWords, DescribeWindowsError(ERROR_ACCESS_DENIED));
    EXPECT_EQ(FileFailureText(failure), "cannot create a file in ui: " + failure.systemWords);
    EXPECT_FALSE(failure.systemWords.empty());
}

}  // namespace
