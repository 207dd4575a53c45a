// The file system's failures as the run says them: the step's words, the
// path they name, then the system's words where a system error was met, or
// the cause's fixed text where the tool found the cause itself.
#include "platform/vocabulary/file_failure.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

struct Said {
    const char* what;
    FileFailure failure;
    const char* text;
};

// The texts runs print today, on Linux and on Windows.
TEST(FileFailureText, SaysTheStepThenTheSystemsWordsOrTheCausesOwn) {
    const Said cases[] = {
        {"a folder without write permission (Linux)",
         {FileStep::kCreateIn, "ui", FileCause::kAccessDenied, "Permission denied"},
         "cannot create a file in ui: Permission denied"},
        {"a folder without write permission (Windows)",
         {FileStep::kCreateIn, "ui", FileCause::kAccessDenied, "Access is denied"},
         "cannot create a file in ui: Access is denied"},
        {"a temporary path too long for the writer's own buffer",
         {FileStep::kCreateIn, "ui", FileCause::kPathTooLong, ""},
         "cannot create a file in ui: the path is too long"},
        {"a destination marked read-only", FailureOfReadOnlyDestination(), "read-only"},
        {"a copy's source that is a folder",
         {FileStep::kRead, "ui/raw/config.txt", FileCause::kNotRegularFile, ""},
         "cannot read ui/raw/config.txt: not a regular file"},
        {"a copy's source that is gone",
         {FileStep::kRead, "ui/raw/config.txt", FileCause::kOther, "No such file or directory"},
         "cannot read ui/raw/config.txt: No such file or directory"},
        {"a write beyond ulimit -f", {FileStep::kWrite, "", FileCause::kFileTooLarge, "File too large"},
         "cannot write: File too large"},
        {"a flush the disk refused", {FileStep::kFinishWriting, "", FileCause::kOther, "Input/output error"},
         "cannot finish writing: Input/output error"},
        {"a full disk (Windows)",
         {FileStep::kWriteNewFile, "", FileCause::kNoSpace, "There is not enough space on the disk"},
         "cannot write the new file: There is not enough space on the disk"},
        {"every temporary name taken", {FileStep::kNameNewFile, "", FileCause::kNameTaken, "File exists"},
         "cannot name the new file: File exists"},
        {"a destination another program held past the writer's bound (Windows)",
         {FileStep::kReplaceDestination, "", FileCause::kInUse, ""},
         "cannot replace the destination: in use by another program"},
        {"a folder in the destination's place",
         {FileStep::kReplaceDestination, "", FileCause::kOther, "Is a directory"},
         "cannot replace the destination: Is a directory"},
    };
    for (const Said& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(FileFailureText(c.failure), c.text);
    }
}

// Every step up to the count that closes the enum: a step without a case
// does not build, and one that borrows another's words (or falls through
// to the words after the switch) fails here.
TEST(FileFailureText, EveryStepHasItsOwnWords) {
    std::set<std::string> texts;
    for (int step = 0; step < static_cast<int>(FileStep::kCount); ++step) {
        const std::string text =
            FileFailureText(FileFailure{static_cast<FileStep>(step), std::string(), FileCause::kOther, "why"});
        EXPECT_TRUE(texts.insert(text).second) << "step " << step << " repeats \"" << text << "\"";
    }
}

// Likewise every cause; one that means what a load failure means says that
// failure's text, so an image and a file give the same words for it.
TEST(FileFailureText, EveryCauseHasItsOwnTextAndSharesTheImagesWhereTheyMeanTheSame) {
    std::set<std::string> texts;
    for (int index = 0; index < static_cast<int>(FileCause::kCount); ++index) {
        const auto cause = static_cast<FileCause>(index);
        const std::string text = FileCauseText(cause);
        EXPECT_FALSE(text.empty()) << "cause " << index;
        EXPECT_TRUE(texts.insert(text).second) << "cause " << index << " repeats \"" << text << "\"";
        if (LoadFailureOf(cause) != LoadFailure::kCannotRead) {
            EXPECT_EQ(text, LoadFailureText(LoadFailureOf(cause))) << "cause " << index;
        }
    }
}

}  // namespace
