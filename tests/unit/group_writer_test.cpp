// The run's writer puts its files in place a group at a time, with one
// device flush a group: a group goes in place once it holds its most files
// or bytes, or once it is due by its age, and where nothing may be staged
// each file is written alone with a flush of its own, once the files staged
// ahead elsewhere have been told to give their room back. The transcript and
// the files are the same however the files are grouped, and whether a file
// comes staged already (by a worker) or as bytes.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "color/bake_material.h"
#include "color/group_writer.h"
#include "fixture_images.h"
#include "refused_flushes.h"
#include "scratch_folder.h"

namespace {

constexpr size_t kFiles = 10;
constexpr size_t kFileBytes = 100;

struct WriterCase {
    const char* name;
    GroupLimits limits;
    size_t flushes;
    size_t writtenAlone = 0;
    bool oddFilesStagedAhead = false;  // staged on another thread before the writer has them
};

void PrintTo(const WriterCase& c, std::ostream* os) { *os << c.name; }

std::string FileContent(size_t index) {
    return std::string(kFileBytes, static_cast<char>('a' + index));
}

EncodedImage EncodedFile(const std::string& content) {
    EncodedImage file;
    file.bytes = AllocateHeapArray<uint8_t>(content.size());
    std::memcpy(file.bytes.get(), content.data(), content.size());
    file.size = content.size();
    return file;
}

class GroupWriterLimits : public ::testing::TestWithParam<WriterCase> {};

TEST_P(GroupWriterLimits, GiveOneFlushAGroupAndTheSameTranscriptAndFiles) {
    ScratchFolder game;
    game.MakeFolder("ui/raw");
    std::vector<std::string> names;
    std::string expectedTranscript;
    for (size_t i = 0; i < kFiles; ++i) {
        names.push_back(std::to_string(i) + ".png");
        expectedTranscript += "Bake material ui/raw/" + names.back() + "...ok!\n";
    }
    const std::filesystem::path home = std::filesystem::current_path();
    std::filesystem::current_path(game.path());
    testing::internal::CaptureStdout();
    RefuseFlushes(RefusedFlushes::kNone);  // counts from here
    size_t writtenAlone = 0;
    {
        GroupWriter writer(names, GetParam().limits, [&] { ++writtenAlone; });
        for (size_t i = 0; i < kFiles; ++i) {
            EncodedImage file = EncodedFile(FileContent(i));
            StagedFile staged;
            if (GetParam().oddFilesStagedAhead && i % 2 == 1) {
                std::thread([&] {
                    ASSERT_TRUE(StageFileBytes(MaterialDestination(names[i]), file.bytes.get(), file.size, staged));
                }).join();
            }
            writer.Write(i, std::move(file), std::move(staged));
        }
        writer.PutGroupInPlace();
    }
    const size_t flushes = FlushCount();
    const std::string transcript = testing::internal::GetCapturedStdout();
    std::filesystem::current_path(home);

    EXPECT_EQ(flushes, GetParam().flushes);
    EXPECT_EQ(writtenAlone, GetParam().writtenAlone);
    EXPECT_EQ(transcript, expectedTranscript);
    for (size_t i = 0; i < kFiles; ++i) {
        EXPECT_EQ(ReadFileBytes(game / ("ui/" + names[i])), FileContent(i)) << names[i];
    }
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(game / "ui"), {}), std::ptrdiff_t(kFiles + 1))
        << "a file left over";
}

constexpr std::chrono::milliseconds kNeverOld = std::chrono::hours(1);

INSTANTIATE_TEST_SUITE_P(
    Writer, GroupWriterLimits,
    ::testing::Values(
        // Groups of 4, 4 and 2.
        WriterCase{"FullAtItsMostFiles", GroupLimits{4, 1 << 30, kNeverOld}, 3},
        // The same with every other file staged by a worker.
        WriterCase{"SomeStagedAhead", GroupLimits{4, 1 << 30, kNeverOld}, 3, 0, true},
        // 300 bytes pass 250: groups of 3, 3, 3 and 1.
        WriterCase{"FullAtItsMostBytes", GroupLimits{100, 250, kNeverOld}, 4},
        // Due as soon as it opens: each group goes in place before the next file.
        WriterCase{"DueAtOnce", GroupLimits{100, 1 << 30, std::chrono::milliseconds(0)}, kFiles},
        // Nothing staged: each file written alone, with its own flush.
        WriterCase{"NothingStaged", GroupLimits{0, 1 << 30, kNeverOld}, kFiles, kFiles}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
