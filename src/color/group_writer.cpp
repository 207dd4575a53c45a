/*
 * Turns encoded materials, handed over in order, into files in ui and lines in the transcript.
 * Write stages each file and adds it to an open group; PutGroupInPlace makes the whole group
 * durable with one call, then commits its files in order. A file that cannot be staged is written
 * alone, after the group before it, so files and lines keep the order of the calls.
 */
#include "color/group_writer.h"

#include <utility>

#include "color/bake_material.h"
#include "failure.h"
#include "platform/console.h"

GroupWriter::GroupWriter(const std::vector<std::string>& names, GroupLimits limits,
                         std::function<void()> beforeWritingAlone)
    : names_(names), limits_(limits), beforeWritingAlone_(std::move(beforeWritingAlone)) {}

std::optional<GroupWriter::Clock::time_point> GroupWriter::GroupDue() const {
    if (group_.empty()) {
        return std::nullopt;
    }
    const bool full = group_.size() >= limits_.mostFiles || groupBytes_ >= limits_.mostBytes;
    // A full group is due from the moment it opened, which has already passed, so GroupIsDue
    // answers true at once.
    return full ? groupOpened_ : groupOpened_ + limits_.mostAge;
}

bool GroupWriter::GroupIsDue() const {
    const std::optional<Clock::time_point> due = GroupDue();
    return due && Clock::now() >= *due;
}

std::string GroupWriter::MaterialLine(size_t index) const {
    return ::MaterialLine(names_[index]);
}

void GroupWriter::PutGroupInPlace() {
    if (group_.empty()) {
        return;
    }
    std::vector<StagedFile*> staged;
    for (StagedMaterial& material : group_) {
        staged.push_back(&material.staged);
    }
    FileFailure failure;
    // Nothing is committed until the whole group is durable; a failure here is reported against
    // the group's first material.
    if (!MakeStagedFilesDurable(staged.data(), staged.size(), failure)) {
        const size_t first = group_.front().index;
        WriteConsoleText(MaterialLine(first));
        RaiseFailure(kFailed, MaterialDestination(names_[first]), FileFailureText(failure));
    }
    std::string lines;
    for (StagedMaterial& material : group_) {
        const std::string destination = MaterialDestination(names_[material.index]);
        if (!CommitStagedFile(destination, material.staged, failure)) {
            // Materials committed before this one still get their "ok!" lines.
            WriteConsoleText(lines + MaterialLine(material.index));
            RaiseFailure(kFailed, destination, FileFailureText(failure));
        }
        lines += MaterialLine(material.index) + "ok!\n";
    }
    WriteConsoleText(lines);
    group_.clear();
    groupBytes_ = 0;
}

void GroupWriter::Write(size_t index, EncodedImage&& file, StagedFile&& stagedAhead) {
    const EncodedImage bytes = std::move(file);  // freed once staged or written
    StagedFile staged = std::move(stagedAhead);
    // Checked before this file joins, so a group that this file fills is still open when Write
    // returns.
    if (GroupIsDue()) {
        PutGroupInPlace();
    }
    // A handle of -1 means nothing was staged ahead; mostFiles of 0 skips staging here.
    if (staged.handle == -1 &&
        (limits_.mostFiles == 0 ||
         !StageFileBytes(MaterialDestination(names_[index]), bytes.bytes.get(), bytes.size, staged))) {
        PutGroupInPlace();
        if (beforeWritingAlone_) {
            beforeWritingAlone_();
        }
        WriteConsoleText(MaterialLine(index));
        FileFailure failure;
        if (!ReplaceFileWithBytes(MaterialDestination(names_[index]), bytes.bytes.get(), bytes.size, failure)) {
            RaiseFailure(kFailed, MaterialDestination(names_[index]), FileFailureText(failure));
        }
        WriteConsoleText("ok!\n");
        return;
    }
    if (group_.empty()) {
        groupOpened_ = Clock::now();
    }
    groupBytes_ += bytes.size;
    group_.push_back(StagedMaterial{index, std::move(staged)});
}

// Earlier materials go first; if placing them raises, that failure is the one reported.
void GroupWriter::Fail(size_t index, std::exception_ptr failure) {
    PutGroupInPlace();
    WriteConsoleText(MaterialLine(index));
    std::rethrow_exception(failure);
}
