/*
 * Words a failed file operation as one line, in which the step's text, its path and the reason are
 * joined by FileFailureText. Causes that also exist as load failures take their text from
 * LoadFailureText, reached through LoadFailureOf, so a copy and an image load report them in the
 * same words. The functions hold no state, and the texts are string literals, which callers may
 * keep but must not free.
 */
#include "platform/vocabulary/file_failure.h"

const char* FileStepText(FileStep step) {
    switch (step) {
        case FileStep::kCreateIn:
            return "cannot create a file in";
        case FileStep::kNameNewFile:
            return "cannot name the new file";
        case FileStep::kWrite:
            return "cannot write";
        case FileStep::kFinishWriting:
            return "cannot finish writing";
        case FileStep::kWriteNewFile:
            return "cannot write the new file";
        case FileStep::kReplaceDestination:
            return "cannot replace the destination";
        case FileStep::kRead:
            return "cannot read";
        case FileStep::kKeepReadOnly:
            return "";
        case FileStep::kList:
            return "cannot list the folder";
        case FileStep::kCount:
            break;
    }
    // Reached for kCount, or for a number cast to the enum that names no step.
    return "cannot write";
}

const char* FileCauseText(FileCause cause) {
    switch (cause) {
        case FileCause::kReadOnly:
            return "read-only";
        // These three must also have their own case in LoadFailureOf; a cause added here alone
        // would come out as "cannot read the file".
        case FileCause::kNotRegularFile:
        case FileCause::kLinkLoop:
        case FileCause::kTooManyOpenFiles:
            return LoadFailureText(LoadFailureOf(cause));
        case FileCause::kNoSpace:
            return "no space left on the disk";
        case FileCause::kFileTooLarge:
            return "the file is too large";
        case FileCause::kPathTooLong:
            return "the path is too long";
        case FileCause::kAccessDenied:
            return "access denied";
        case FileCause::kInUse:
            return "in use by another program";
        case FileCause::kNameTaken:
            return "the name is taken";
        case FileCause::kOther:
            return "an error of the system";
        case FileCause::kCount:
            break;
    }
    return "an error of the system";
}

std::string FileFailureText(const FileFailure& failure) {
    // The system's words win over the cause's fixed text, which is then not looked up at all.
    const std::string why = failure.systemWords.empty() ? FileCauseText(failure.cause) : failure.systemWords;
    std::string what = FileStepText(failure.step);
    // With no step text there is nothing to put before the colon, so the reason stands alone and a
    // path in the record is left out.
    if (what.empty()) {
        return why;
    }
    // Without a path the colon follows the step directly: kWrite with kNoSpace and no system words
    // gives "cannot write: no space left on the disk".
    if (!failure.path.empty()) {
        what += " " + failure.path;
    }
    return what + ": " + why;
}

FileFailure FailureOfReadOnlyDestination() {
    // The system's words stay empty so that FileFailureText falls back to the text of kReadOnly.
    return FileFailure{FileStep::kKeepReadOnly, std::string(), FileCause::kReadOnly, std::string()};
}

LoadFailure LoadFailureOf(FileCause cause) {
    switch (cause) {
        case FileCause::kNotRegularFile:
            return LoadFailure::kNotRegularFile;
        case FileCause::kLinkLoop:
            return LoadFailure::kLinkLoop;
        case FileCause::kTooManyOpenFiles:
            return LoadFailure::kTooManyOpenFiles;
        // Listed one by one instead of under a default, so that a new cause has to be placed here
        // deliberately.
        case FileCause::kReadOnly:
        case FileCause::kNoSpace:
        case FileCause::kFileTooLarge:
        case FileCause::kPathTooLong:
        case FileCause::kAccessDenied:
        case FileCause::kInUse:
        case FileCause::kNameTaken:
        case FileCause::kOther:
        case FileCause::kCount:
            break;
    }
    return LoadFailure::kCannotRead;
}
