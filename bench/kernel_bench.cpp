// Google Benchmark cases for the per-pixel kernels: averaging and
// re-colouring a 24-bit and a 32-bit surface. Before any timing, each kernel's
// output is compared with the plain rule (TintPixel, a 64-bit sum from 255)
// on the same pixels; a mismatch stops the run.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <random>

#include "color/average_color.h"
#include "color/tint.h"
#include "platform/image_codec.h"
#include "platform/vocabulary/surface_pixels.h"
#include "run_state.h"
#include "tool_surfaces.h"

namespace {

constexpr uint32_t kWidth = 1920;
constexpr uint32_t kHeight = 1080;

[[noreturn]] void Stop(const char* what) {
    std::fprintf(stderr, "kernel check failed: %s\n", what);
    std::exit(1);
}

// The same seed and depth give the same pixels on every call, which lets the tint check make its
// before and after images separately. The fill runs over the whole pitch, so any row padding holds
// noise too.
ImageSurface NoiseSurface(int32_t bitsPerPixel, uint32_t seed) {
    ImageSurface surface;
    LoadFailure failure = LoadFailure::kCannotRead;
    if (!AllocateSurfacePixels(surface, kWidth, kHeight, bitsPerPixel == 32, failure)) {
        Stop("no memory");
    }
    std::mt19937 random(seed);
    for (size_t i = 0; i < size_t(surface.pitch) * kHeight; ++i) {
        surface.bits[i] = static_cast<uint8_t>(random());
    }
    return surface;
}

// Pixels are stored blue, green, red. Alpha is left at 0 here because the tint check compares that
// byte on its own.
ColorRGBA ReadPixel(const uint8_t* pixel) {
    return ColorRGBA{pixel[2], pixel[1], pixel[0], 0};
}

void CheckTintMatchesRule(int32_t bitsPerPixel) {
    const ColorRGBA desks[] = {{95, 110, 140, 0}, {1, 47, 1, 0}, {100, 50, 200, 0}, {0, 0, 255, 0}, {255, 255, 255, 0}};
    for (const ColorRGBA& desk : desks) {
        // The table builder and TintPixel are not passed a desk colour, so the global must be set
        // before either is called.
        g_deskColor = desk;
        ImageSurface before = NoiseSurface(bitsPerPixel, 7);
        ImageSurface after = NoiseSurface(bitsPerPixel, 7);
        TintTable table;
        BuildTintTable(table);
        TintSurface(after, table);
        const int bytesPerPixel = bitsPerPixel / 8;
        for (uint32_t y = 0; y < kHeight; ++y) {
            for (uint32_t x = 0; x < kWidth; ++x) {
                // Rows are pitch bytes apart, not width times pixel size: at 24 bits, pixel x=2,
                // y=1 starts at pitch + 6.
                const size_t at = size_t(y) * before.pitch + size_t(x) * bytesPerPixel;
                const ColorRGBA expected = TintPixel(ReadPixel(before.bits + at));
                const ColorRGBA got = ReadPixel(after.bits + at);
                if (got.r != expected.r || got.g != expected.g || got.b != expected.b) {
                    Stop("TintSurface differs from TintPixel");
                }
                if (bytesPerPixel == 4 && after.bits[at + 3] != before.bits[at + 3]) {
                    Stop("TintSurface changed alpha");
                }
            }
        }
    }
}

void CheckAverageMatchesRule(int32_t bitsPerPixel) {
    ImageSurface surface = NoiseSurface(bitsPerPixel, 11);
    // Sums follow byte order, so index 0 is blue. Starting at 255 lifts a quotient by one only
    // when the remainder is within 255 of the 2,073,600 pixels; an all-255 channel still gives
    // 255.
    uint64_t sums[3] = {255, 255, 255};
    for (uint32_t y = 0; y < kHeight; ++y) {
        for (uint32_t x = 0; x < kWidth; ++x) {
            for (int c = 0; c < 3; ++c) {
                sums[c] += surface.bits[size_t(y) * surface.pitch + size_t(x) * (bitsPerPixel / 8) + c];
            }
        }
    }
    const uint64_t count = uint64_t{kWidth} * kHeight;
    const ColorRGBA got = AverageSurfaceColor(surface);
    if (got.b != sums[0] / count || got.g != sums[1] / count || got.r != sums[2] / count) {
        Stop("AverageSurfaceColor differs from the plain sum");
    }
}

void BM_Tint(benchmark::State& state) {
    const auto bitsPerPixel = static_cast<int32_t>(state.range(0));
    CheckTintMatchesRule(bitsPerPixel);
    // The check leaves its last desk, white, in the global, so the timed desk is set after it.
    g_deskColor = ColorRGBA{95, 110, 140, 255};
    ImageSurface surface = NoiseSurface(bitsPerPixel, 3);
    // Tinting is in place, so each pass recolours the previous pass's output; fresh noise here
    // would be counted in the time.
    for (auto _ : state) {
        TintTable table;  // built per image, as the bake does
        BuildTintTable(table);
        TintSurface(surface, table);
        benchmark::DoNotOptimize(surface.bits);
        // Together with the escaped pointer above, this makes the compiler treat the pixel writes
        // as observed, so it cannot drop them.
        benchmark::ClobberMemory();
    }
    // One item is one pixel, so the reported rate is pixels per second; the 64-bit factor keeps
    // the product from overflowing.
    state.SetItemsProcessed(state.iterations() * int64_t{kWidth} * kHeight);
}

void BM_Average(benchmark::State& state) {
    const auto bitsPerPixel = static_cast<int32_t>(state.range(0));
    CheckAverageMatchesRule(bitsPerPixel);
    ImageSurface surface = NoiseSurface(bitsPerPixel, 5);
    for (auto _ : state) {
        // The result is otherwise unused, and without this the call could be optimised away.
        benchmark::DoNotOptimize(AverageSurfaceColor(surface));
    }
    state.SetItemsProcessed(state.iterations() * int64_t{kWidth} * kHeight);
}

}  // namespace

// Each Arg reaches the case as state.range(0), the bits per pixel, so both layouts are checked and
// timed separately.
BENCHMARK(BM_Tint)->Arg(24)->Arg(32)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Average)->Arg(24)->Arg(32)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
