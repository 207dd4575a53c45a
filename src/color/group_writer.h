// The run's one writer: it takes the materials' baked files in the search
// order, writes each, prints each line, and decides when a file becomes
// durable. Files are staged (written ahead without a device flush,
// file_system.h; by the workers, or here) into a group; a group is made
// durable with one flush, then each of its files is put in place and gets
// its line, so the lines come in bursts. A file that cannot be staged (no
// unnamed files, a full disk) is written alone and flushed as ever, once the
// group before it is in place (which frees the files it replaces) and the
// files staged ahead of it have given their room back. Every rule of when a
// group goes in place lives here; how a group is made durable is the file
// system's (MakeStagedFilesDurable).
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/file_system.h"
#include "platform/image_codec.h"

// When a group goes in place: once it is full (as many files as may be
// staged, or its bytes), or once its first file is mostAge old, however
// long the next file takes, so that lines come at least ten times a second.
struct GroupLimits {
    size_t mostFiles = 0;  // as many as may be open (MostStagedFiles); 0: none is staged
    uint64_t mostBytes = 32 * 1024 * 1024;
    std::chrono::milliseconds mostAge{100};
};

class GroupWriter {
public:
    using Clock = std::chrono::steady_clock;

    // Writes the files of the materials `names` (ui/raw/<name> into
    // ui/<name>), in groups within `limits`. `beforeWritingAlone`, when
    // given, is called before a file is written alone: files staged ahead of
    // the group elsewhere give their room on the disk back then.
    GroupWriter(const std::vector<std::string>& names, GroupLimits limits,
                std::function<void()> beforeWritingAlone = {});
    GroupWriter(const GroupWriter&) = delete;
    GroupWriter& operator=(const GroupWriter&) = delete;

    // When the group is due to go in place (GroupLimits): the run's thread
    // waits for the next file no longer than that. None while the group is
    // empty.
    std::optional<Clock::time_point> GroupDue() const;

    // Makes the group's files durable with one flush, then puts each in
    // place; their lines, each with "ok!", go out together once they are. A
    // flush that fails fails the group's first material; a file that cannot
    // be put in place fails its own, after the lines of those before it, and
    // the files after it are dropped. For the group that is due while the
    // next file is not there yet, and for the last one.
    void PutGroupInPlace();

    // Writes material `index`'s file, the next in order: a group that is
    // due goes in place first; then the file is staged into the group (or
    // joins it as `staged`, where a worker staged it already), or, where it
    // cannot be, written alone after the group, with its line. Raises the
    // failure of a file that cannot be written.
    void Write(size_t index, EncodedImage&& file, StagedFile&& staged = StagedFile());

    // Material `index`, the next in order, failed: the files before it go in
    // place with their lines, then its own line opens and its failure is
    // raised, as a serial run raises it.
    [[noreturn]] void Fail(size_t index, std::exception_ptr failure);

private:
    struct StagedMaterial {
        size_t index;
        StagedFile staged;
    };

    bool GroupIsDue() const;
    std::string MaterialLine(size_t index) const;

    const std::vector<std::string>& names_;
    const GroupLimits limits_;
    const std::function<void()> beforeWritingAlone_;
    std::vector<StagedMaterial> group_{};  // in the search order, none yet in place
    uint64_t groupBytes_ = 0;
    Clock::time_point groupOpened_{};  // when its first file was staged
};
