// Why a file could not be written or copied: what the tool was doing (the
// step) and why it could not (the cause), in the tool's own vocabulary. Each
// system maps its error codes to a cause once, where it meets them
// (systems/posix/system_errors.h, systems/windows/system_errors.h), and keeps
// the system's own words beside it, since no fixed text says as much as
// they do; a cause the tool found itself (a destination marked read-only, a
// source that is not a regular file) has no such words and says its fixed
// text. The adapters only fill the record; the run words it
// (FileFailureText) where it raises the failure, as it words a LoadFailure.
#pragma once

#include <string>

#include "platform/vocabulary/load_failure.h"

// What the tool was doing.
enum class FileStep {
    kCreateIn,            // creating the temporary file in a folder (the path)
    kNameNewFile,         // giving the written unnamed file a temporary name
    kWrite,               // writing the new bytes
    kFinishWriting,       // flushing or closing the written file
    kWriteNewFile,        // writing or flushing the temporary file (the Windows writer's one step for both)
    kReplaceDestination,  // putting the new file in the destination's place
    kRead,                // reading a copy's source (the path); no other step reads
    kKeepReadOnly,        // not replacing a destination marked read-only: only the cause is said
    kList,                // listing a folder's entries
    kCount,               // not a step: how many there are above; new steps go before it
};

// Why it could not.
enum class FileCause {
    kReadOnly,           // a destination marked read-only, or a file system mounted so
    kNotRegularFile,     // a folder, a device or a pipe where a file was to be read
    kLinkLoop,           // a symbolic link that leads back to itself
    kTooManyOpenFiles,   // the process or the system has no file to spare
    kNoSpace,            // a full disk, or a quota used up
    kFileTooLarge,       // beyond the largest file the process or the file system allows
    kPathTooLong,        // longer than the system, or the tool's own buffer, takes
    kAccessDenied,       // no permission, or a file on its way out
    kInUse,              // another program holds the file open, and did not let go within the writer's bound
    kNameTaken,          // something already has the name
    kOther,              // an error of the system's with no cause of the tool's own
    kCount,              // not a cause: how many there are above; new causes go before it
};

struct FileFailure {
    FileStep step = FileStep::kWrite;
    std::string path;  // the folder or file the step's words name (kCreateIn, kRead); empty for the others
    FileCause cause = FileCause::kOther;
    std::string systemWords;  // the system's words for the error met; empty where the tool found the cause
};

// The step's fixed words ("cannot write"); empty for kKeepReadOnly, which
// says only its cause. The cause's fixed text: a cause that shares its
// meaning with a load failure says that failure's text. Neither switch has a
// default, and the build refuses a switch that leaves out a value
// (-Werror=switch): a step or a cause without its words does not build.
const char* FileStepText(FileStep step);
const char* FileCauseText(FileCause cause);

// The failure as the run says it: the step's words, the path they name if
// any, then the system's words, or the cause's fixed text where there are
// none ("cannot create a file in ui: Permission denied", "cannot read
// ui/raw/config.txt: not a regular file", "read-only").
std::string FileFailureText(const FileFailure& failure);

// The failure both systems' writers give for a destination the user marked
// read-only, which they keep as it is ("read-only").
FileFailure FailureOfReadOnlyDestination();

// The reason an image that could not be read gives for the same cause:
// kLinkLoop, kTooManyOpenFiles and kNotRegularFile as they are, kCannotRead
// for every other.
LoadFailure LoadFailureOf(FileCause cause);
