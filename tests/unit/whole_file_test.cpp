// Reading a source whole, and asking for it ahead: a read tells whether its
// bytes came from the disk, and a file asked for ahead is in the system's
// cache by the time it is read; anything else at the path is passed over
// without waiting on it and without a descriptor left open.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "platform/file_system.h"
#include "platform/vocabulary/load_failure.h"
#include "platform/whole_file.h"
#include "fixture_images.h"
#include "scratch_folder.h"
#include "system_cache.h"

namespace {

std::string Filled(size_t size) {
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i) {
        bytes[i] = static_cast<char>(i * 7 + i / 4096);
    }
    return bytes;
}

// How many of the file's pages the system's cache holds.
size_t CachedPages(const std::string& path) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat info {};
    if (fd < 0 || fstat(fd, &info) != 0) {
        ADD_FAILURE() << path;
        return 0;
    }
    const size_t size = static_cast<size_t>(info.st_size);
    void* mapped = mmap(nullptr, size, PROT_READ, MAP_SHARED, fd, 0);
    close(fd);
    const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    std::string resident((size + page - 1) / page, '\0');
    size_t cached = 0;
    if (mapped != MAP_FAILED && mincore(mapped, size, reinterpret_cast<unsigned char*>(resident.data())) == 0) {
        for (const char byte : resident) {
            cached += static_cast<size_t>(byte & 1);
        }
    }
    if (mapped != MAP_FAILED) {
        munmap(mapped, size);
    }
    return cached;
}

// Writes the file, puts it on the disk and drops it from the cache; false
// where the file system keeps it there (tmpfs keeps everything).
bool WriteUncached(const std::string& path, const std::string& bytes) {
    WriteFileBytes(path, bytes);
    return DropFromSystemCache(path) && CachedPages(path) == 0;
}

constexpr size_t kFileBytes = 1 << 20;

// Reads the file whole, which must succeed, and says whether its bytes came
// from the disk; `bytes` takes what was read.
bool ReadCameFromDisk(const std::string& path, std::string& bytes) {
    FileBytes file;
    LoadFailure failure = LoadFailure::kCannotRead;
    EXPECT_TRUE(ReadWholeFile(path, file, failure)) << LoadFailureText(failure);
    bytes = file.bytes ? std::string(reinterpret_cast<const char*>(file.bytes.get()), file.size) : std::string();
    return file.cameFromDisk;
}

// A source of 1 MiB on the disk and out of the cache.
class UncachedSource : public ::testing::Test {
protected:
    void SetUp() override {
        if (!WriteUncached(path, bytes)) {
            GTEST_SKIP() << "this file system keeps every file in the cache";
        }
    }

    ScratchFolder folder;
    const std::string path = folder / "source.png";
    const std::string bytes = Filled(kFileBytes);
};

TEST_F(UncachedSource, ReadTellsWhetherItsBytesCameFromTheDisk) {
    for (const bool fromDisk : {true, false}) {
        SCOPED_TRACE(fromDisk ? "dropped from the cache" : "read just before");
        std::string read;
        EXPECT_EQ(ReadCameFromDisk(path, read), fromDisk);
        EXPECT_EQ(read, bytes);
    }
}

// Asked for ahead, the whole file comes into the cache without a read of
// its own (the disk is given some seconds at most), and its read then
// waits for no disk.
TEST_F(UncachedSource, AFileAskedForAheadIsInTheCacheWhenRead) {
    const size_t pages = (kFileBytes + static_cast<size_t>(sysconf(_SC_PAGESIZE)) - 1) /
                         static_cast<size_t>(sysconf(_SC_PAGESIZE));
    ReadWholeFileAhead(path);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (CachedPages(path) < pages && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_EQ(CachedPages(path), pages);
    std::string read;
    EXPECT_FALSE(ReadCameFromDisk(path, read));
    EXPECT_EQ(read, bytes);
}

// A FIFO (which an open for reading would wait on, and a writer would find
// read), a folder, a link that loops and a name with nothing behind it:
// each returns at once, and no descriptor stays open.
TEST(WholeFile, WhatIsNotARegularFileIsPassedOverWithNoDescriptorLeft) {
    ScratchFolder folder;
    const std::string fifo = folder / "fifo.png";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string directory = folder / "folder.png";
    ASSERT_EQ(mkdir(directory.c_str(), 0700), 0);
    const std::string loop = folder / "loop.png";
    ASSERT_EQ(symlink("loop.png", loop.c_str()), 0);
    const size_t before = FilesFreeToOpen();
    for (const std::string& path : {fifo, directory, loop, folder / "missing.png"}) {
        SCOPED_TRACE(path);
        ReadWholeFileAhead(path);
        EXPECT_EQ(FilesFreeToOpen(), before);
    }
    // No reader holds the FIFO open: a writer that will not wait finds none.
    const int writer = open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    EXPECT_EQ(writer, -1);
    EXPECT_EQ(errno, ENXIO);
    if (writer >= 0) {
        close(writer);
    }
}

}  // namespace
