// Runs under a limit on the tool's address space: an image whose pixels do
// not fit is reported as out of memory, not as too large or damaged, and
// workers never hold more images at once than the space leaves room for.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <zlib.h>

#include <initializer_list>
#include <stdexcept>
#include <string>
#include <vector>

#include "game_folder.h"
#include "hostile_images.h"
#include "resource_limit.h"
#include "sanitized_build.h"


#if !defined(DESKBAKE_E2E_UNDER_WINE) && !defined(DESKBAKE_SANITIZED)
namespace {

constexpr rlim_t kMiB = 1024 * 1024;

// An 8-bit RGB (or RGBA) PNG of one grey, deflated row by row so that the
// test never holds its pixels: a few hundred kilobytes for hundreds of
// megabytes.
std::string FlatPng(uint32_t width, uint32_t height, int channels = 3) {
    const std::string row = '\0' + std::string(size_t{width} * channels, '\x80');
    z_stream stream{};
    if (deflateInit2(&stream, 9, Z_DEFLATED, 15, 9, Z_RLE) != Z_OK) {
        throw std::runtime_error("deflateInit2 failed");
    }
    std::string packed;
    std::string chunk(1 << 16, '\0');
    for (uint32_t y = 0; y < height; ++y) {
        stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(row.data()));
        stream.avail_in = static_cast<uInt>(row.size());
        const int flush = y + 1 == height ? Z_FINISH : Z_NO_FLUSH;
        do {
            stream.next_out = reinterpret_cast<Bytef*>(chunk.data());
            stream.avail_out = static_cast<uInt>(chunk.size());
            deflate(&stream, flush);
            packed.append(chunk.data(), chunk.size() - stream.avail_out);
        } while (stream.avail_out == 0 || (flush == Z_FINISH && stream.avail_in > 0));
    }
    deflateEnd(&stream);
    return std::string("\x89PNG\r\n\x1a\n", 8) + PngChunk("IHDR", PngHeaderData(width, height, 8, channels == 4 ? 6 : 2)) +
           PngChunk("IDAT", packed) + PngChunk("IEND", "");
}

// A grey 8000 x 8000 image takes 183 MiB of pixels, beyond a 96 MiB
// address space, while the file, the desks and the tool fit easily. A
// progressive JPEG of 6000 x 6000 asks its decoder for 103 MiB of
// coefficients before any pixel memory.
struct OutOfMemoryCase {
    const char* kind;
    const char* name;  // interface images are found by name, read by content
    std::string (*bytes)();
};

void PrintTo(const OutOfMemoryCase& c, std::ostream* os) { *os << c.kind; }

class ImageBeyondTheAddressSpace : public ::testing::TestWithParam<OutOfMemoryCase> {};

TEST_P(ImageBeyondTheAddressSpace, FailsAsOutOfMemory) {
    GameFolder game;
    game.SetDeskColors(kStock, kFelt);
    const std::string name = GetParam().name;
    WriteFileBytes(game / ("ui/raw/" + name), GetParam().bytes());
    WriteFileBytes(game / ("ui/" + name), "previous image");

    ToolRun run;
    {
        ThreadCount serial("1");
        const ResourceLimit limit(RLIMIT_AS, 96 * kMiB);
        run = game.Run();
    }

    EXPECT_EQ(run.out, DeskTranscript(false) + "Bake material ui/raw/" + name + "...");
    EXPECT_EQ(run.err, "deskbake: failed: ui/raw/" + name + ": out of memory\n");
    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_EQ(ReadFileBytes(game / ("ui/" + name)), "previous image");
}

std::string BigPng() {
    return FlatPng(8000, 8000);
}

std::string BigProgressiveJpeg() {
    GameFolder scratch;
    WriteJpeg(scratch / "big.jpg", SolidPicture(6000, 6000, 3, 128, 128, 128), 90, JpegKind::kProgressive);
    return ReadFileBytes(scratch / "big.jpg");
}

// Runs the folder at each worker count under a limit of `bytes` on the
// address space (and the usual 8 MiB stack limit), and expects a whole run
// each time: no failure line, status 0 and `transcript`.
void ExpectWholeRunsUnderLimit(const GameFolder& game, std::initializer_list<const char*> workerCounts, rlim_t bytes,
                               const std::string& transcript) {
    for (const char* workers : workerCounts) {
        SCOPED_TRACE(workers);
        ToolRun run;
        {
            ThreadCount threads(workers);
            const ResourceLimit stack(RLIMIT_STACK, 8 * kMiB);
            const ResourceLimit limit(RLIMIT_AS, bytes);
            run = game.Run();
        }
        EXPECT_EQ(run.err, "");
        EXPECT_EQ(run.exitStatus, 0);
        EXPECT_EQ(run.out, transcript);
    }
}

INSTANTIATE_TEST_SUITE_P(Images, ImageBeyondTheAddressSpace,
                         ::testing::Values(OutOfMemoryCase{"Png", "big.png", BigPng},
                                           OutOfMemoryCase{"ProgressiveJpeg", "photo.png", BigProgressiveJpeg}),
                         [](const auto& info) { return std::string(info.param.kind); });

// Four grey 6000 x 6000 images of 103 MiB of pixels each: a serial run
// needs some 300 MiB of address space, four workers baking all four at once
// over 1 GiB. Under 640 MiB four workers must take them about one at a time.
TEST(LargeImagesUnderAnAddressSpaceLimit, BakeOnFourWorkersWhereOneWorkerWould) {
    GameFolder game;
    game.SetDeskColors(kStock, kFelt);
    const std::string png = FlatPng(6000, 6000);
    const std::vector<std::string> names{"a.png", "b.png", "c.png", "d.png"};
    for (const std::string& name : names) {
        WriteFileBytes(game / ("ui/raw/" + name), png);
    }

    ToolRun run;
    {
        ThreadCount workers("4");
        const ResourceLimit limit(RLIMIT_AS, 640 * kMiB);
        run = game.Run();
    }

    EXPECT_EQ(run.out, game.RunTranscript(names));
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.exitStatus, 0);
    const Picture baked = ReadPng(game / "ui/a.png");
    const Picture expected = TintedPicture(SolidPicture(1, 1, 3, 0x80, 0x80, 0x80), kFelt);
    ASSERT_EQ(baked.width, 6000);
    ASSERT_EQ(baked.height, 6000);
    EXPECT_EQ(std::vector<uint8_t>(baked.At(5999, 5999), baked.At(5999, 5999) + 3), expected.pixels);
    for (const std::string& name : names) {
        EXPECT_EQ(ReadFileBytes(game / ("ui/" + name)), ReadFileBytes(game / "ui/a.png")) << name;
    }
}

// Every thread that allocates may get its own malloc arena, and each
// reserves address space the memory budget does not see: eight workers
// under a limit that one worker bakes within must bake within it too.
TEST(LargeImagesUnderAnAddressSpaceLimit, BakeOnEightWorkersWhereOneWorkerWould) {
    GameFolder game;
    game.SetDeskColors(kStock, kFelt);
    const std::string png = FlatPng(3000, 3000, 4);
    std::vector<std::string> names;
    for (char c = 'a'; c < 'i'; ++c) {
        names.push_back(std::string(1, c) + ".png");
        WriteFileBytes(game / ("ui/raw/" + names.back()), png);
    }
    ExpectWholeRunsUnderLimit(game, {"1", "8"}, 300000 * 1024, game.RunTranscript(names));
}

// Each desk's decoder memory is taken while it is sampled, outside the
// budget of the work ahead: two huge progressive desks are sampled one
// after the other at any worker count, so more workers fit where one does.
TEST(LargeDesksUnderAnAddressSpaceLimit, AreSampledAtAnyWorkerCountWhereOneWorkerWould) {
    GameFolder game;
    const std::string desk = BigProgressiveJpeg();
    WriteFileBytes(game / "common/raw/desk.jpg", desk);
    WriteFileBytes(game / "common/desk.jpg", desk);
    game.AddMaterial("icon.png", PatternPicture(8, 8, 4));
    ExpectWholeRunsUnderLimit(game, {"1", "2", "8"}, 200 * kMiB, game.RunTranscript({"icon.png"}, true));
}

// A desk is sampled while workers decode the first materials: its memory
// (here 183 MiB of pixels of an 8000 x 8000 PNG) is booked against the
// budget of the work ahead, so that no worker count runs out of memory, or
// fails a material, where one worker, which decodes nothing meanwhile, does
// not.
TEST(LargeDesksUnderAnAddressSpaceLimit, LeaveWorkersNoMemoryTheDeskNeeds) {
    GameFolder game;
    game.SetDeskColors(kStock, kFelt);
    WriteFileBytes(game / "common/desk.jpg", FlatPng(8000, 8000));
    const std::string png = FlatPng(2500, 2500, 4);
    std::vector<std::string> names;
    for (char c = 'a'; c < 'i'; ++c) {
        names.push_back(std::string(1, c) + ".png");
        WriteFileBytes(game / ("ui/raw/" + names.back()), png);
    }
    ExpectWholeRunsUnderLimit(game, {"1", "2", "3", "8"}, 270000 * 1024, game.RunTranscript(names));
}

// Each worker's stack is address space too: 48 workers of the usual 8 MiB
// stacks would take 384 MiB, far beyond a 98 MiB limit under which one
// worker bakes 49 small panels. Stacks are counted, and so the run is.
TEST(ManyWorkersUnderAnAddressSpaceLimit, BakeWhereOneWorkerWould) {
    GameFolder game;
    game.SetDeskColors(kStock, kFelt);
    std::vector<std::string> names;
    for (int i = 0; i < 49; ++i) {
        names.push_back(std::string("p").append(std::to_string(i)).append(".png"));
        game.AddMaterial(names.back(), PatternPicture(160, 100, 4));
    }
    ExpectWholeRunsUnderLimit(game, {"1", "48"}, 100000 * 1024, game.RunTranscript(names));
}

}  // namespace
#endif
