// Memory that cannot be had on a worker is the failure of the material it
// was baking, raised on the run's thread: the run ends as a serial run out
// of memory does, the files before it in place, never through
// std::terminate. This binary replaces operator new to fail the n-th
// allocation made on a thread other than the test's own.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "color/material_pipeline.h"
#include "failure.h"
#include "fixture_images.h"
#include "noise_picture.h"
#include "scratch_folder.h"

namespace {

std::atomic<long> g_failAt{-1};  // allocations on workers left before one fails; -1: none fails
std::atomic<bool> g_armed{false};
std::thread::id g_runThread;

}  // namespace

void* operator new(std::size_t size) {
    if (g_armed.load() && std::this_thread::get_id() != g_runThread && g_failAt.fetch_sub(1) == 0) {
        throw std::bad_alloc();
    }
    if (void* memory = std::malloc(size == 0 ? 1 : size)) {
        return memory;
    }
    throw std::bad_alloc();
}

void operator delete(void* memory) noexcept {
    std::free(memory);
}

void operator delete(void* memory, std::size_t) noexcept {
    std::free(memory);
}

namespace {

TEST(WorkerAllocation, ThatFailsFailsItsMaterialOnTheRunsThread) {
    const std::filesystem::path home = std::filesystem::current_path();
    int failedRuns = 0;
    // Every allocation of the first sixty on the workers, in turn: the
    // workers decode the first materials before the colours are known (the
    // run's thread lets them for a moment, as while it samples the desks),
    // then bake the rest.
    for (long failAt = 0; failAt < 60; ++failAt) {
        SCOPED_TRACE(failAt);
        ScratchFolder game;
        game.MakeFolder("ui/raw");
        std::vector<std::string> names;
        // Names too long to live inside a std::string: the paths a worker
        // makes of them take memory through operator new, as the codec's
        // buffers (taken with malloc) do not.
        for (int i = 0; i < 12; ++i) {
            names.push_back("a_material_of_a_longer_name_" + std::to_string(i) + ".png");
            WritePng(game / ("ui/raw/" + names.back()), NoisePicture(8 + i * 5, 9, 4, i));
        }
        std::filesystem::current_path(game.path());
        std::string reason;
        bool completed = false;
        testing::internal::CaptureStdout();
        g_runThread = std::this_thread::get_id();
        g_failAt = failAt;
        g_armed = true;
        try {
            MaterialBakery bakery(names, 3, 0);
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            bakery.Bake(nullptr);
            completed = true;
        } catch (const std::bad_alloc&) {
            reason = "out of memory";
        } catch (const BakeFailure& failure) {
            reason = failure.reason;
        }
        g_armed = false;
        const std::string transcript = testing::internal::GetCapturedStdout();
        std::filesystem::current_path(home);

        // Every material whose line ends in "ok!" is in place, and only those.
        size_t written = 0;
        for (const std::string& name : names) {
            const bool done = transcript.find("ui/raw/" + name + "...ok!\n") != std::string::npos;
            EXPECT_EQ(std::filesystem::exists(game / ("ui/" + name)), done) << name;
            written += done ? 1 : 0;
        }
        if (completed) {
            EXPECT_EQ(written, names.size());
        } else {
            ++failedRuns;
            EXPECT_EQ(reason, "out of memory");
            EXPECT_LT(written, names.size());
        }
    }
    EXPECT_GT(failedRuns, 0) << "no allocation on a worker failed a run";
}

}  // namespace
