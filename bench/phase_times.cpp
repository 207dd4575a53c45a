// Times each phase of a bake the way the tool runs it, through the tool's own
// functions, and times the JPEG library decoding each desk alone.
//
// Usage: deskbake_phase_times GAME_FOLDER RUNS
// Prints one line per measure: "<name> <median seconds over RUNS>", phases
// summed over all files of one run; wall time, and CPU time too for the desks.
#include <algorithm>
#include <chrono>
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <unistd.h>

#include "bench/jpeg_alone.h"
#include "color/average_color.h"
#include "color/image_surface.h"
#include "color/tint.h"
#include "platform/file_system.h"
#include "platform/vocabulary/heap_block.h"
#include "run_state.h"
#include "tool_surfaces.h"

namespace {

using Clock = std::chrono::steady_clock;

double SecondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// CPU time of this process: on a busy machine it moves less than wall time.
double CpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

std::vector<std::string> MaterialNames() {
    std::vector<std::string> names;
    SearchEntry entry;
    std::optional<FileFailure> unlisted;  // the tool's own run says why; the benchmark bakes what it lists
    const OwnedDirectorySearch search = FindFirstEntry("ui/raw/*.png", entry, unlisted);
    if (search == nullptr) {
        return names;
    }
    do {
        if (entry.attributes != kAttributeDirectory) {
            names.push_back(entry.name);
        }
    } while (FindNextEntry(*search, entry, unlisted));
    return names;
}

[[noreturn]] void Stop(const std::string& what) {
    std::fprintf(stderr, "deskbake_phase_times: %s\n", what.c_str());
    std::exit(1);
}

struct RunTimes {
    double rawDeskSampling = 0;
    double deskSampling = 0;
    double rawDeskJpegAlone = 0;
    double deskJpegAlone = 0;
    double rawDeskSamplingCpu = 0;
    double deskSamplingCpu = 0;
    double rawDeskJpegAloneCpu = 0;
    double deskJpegAloneCpu = 0;
    double materialDecoding = 0;
    double recolouring = 0;
    double encodingAndWriting = 0;
};

RunTimes TimeOneRun(const std::vector<std::string>& names) {
    RunTimes times;
    // The JPEG library alone first, so neither side finds the file colder.
    Clock::time_point start = Clock::now();
    double cpuStart = CpuSeconds();
    DecodeJpegAlone("common/raw/desk.jpg");
    times.rawDeskJpegAlone = SecondsSince(start);
    times.rawDeskJpegAloneCpu = CpuSeconds() - cpuStart;
    start = Clock::now();
    cpuStart = CpuSeconds();
    g_rawDeskColor = GetAverageColor("common/raw/desk.jpg");
    times.rawDeskSampling = SecondsSince(start);
    times.rawDeskSamplingCpu = CpuSeconds() - cpuStart;

    start = Clock::now();
    cpuStart = CpuSeconds();
    DecodeJpegAlone("common/desk.jpg");
    times.deskJpegAlone = SecondsSince(start);
    times.deskJpegAloneCpu = CpuSeconds() - cpuStart;
    start = Clock::now();
    cpuStart = CpuSeconds();
    g_deskColor = GetAverageColor("common/desk.jpg");
    times.deskSampling = SecondsSince(start);
    times.deskSamplingCpu = CpuSeconds() - cpuStart;

    g_tintEnabled = g_rawDeskColor.r != g_deskColor.r || g_rawDeskColor.g != g_deskColor.g ||
                    g_rawDeskColor.b != g_deskColor.b;
    for (const std::string& name : names) {
        ImageSurface surface;
        std::string reason;
        start = Clock::now();
        if (!LoadImageSurface(surface, "ui/raw/" + name, &reason)) {
            Stop(name + ": " + reason);
        }
        times.materialDecoding += SecondsSince(start);
        start = Clock::now();
        if (g_tintEnabled) {
            TintTable table;
            BuildTintTable(table);
            TintSurface(surface, table);
        }
        times.recolouring += SecondsSince(start);
        start = Clock::now();
        // The tool's own road: the encoder takes the surface, then the file
        // replaces the old one.
        EncodedImage file;
        LoadFailure failure = LoadFailure::kCannotRead;
        if (!EncodeImageSurface(std::move(surface), file, failure)) {
            Stop(name + ": " + LoadFailureText(failure));
        }
        FileFailure fileFailure;
        if (!ReplaceFileWithBytes("ui/" + name, file.bytes.get(), file.size, fileFailure)) {
            Stop(name + ": " + FileFailureText(fileFailure));
        }
        times.encodingAndWriting += SecondsSince(start);
    }
    return times;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3 || chdir(argv[1]) != 0) {
        Stop("usage: deskbake_phase_times GAME_FOLDER RUNS");
    }
    const int runs = std::max(1, std::atoi(argv[2]));
    KeepImageBuffersInTheHeap();  // as the tool does at its start
    const std::vector<std::string> names = MaterialNames();
    std::vector<RunTimes> all;
    for (int run = 0; run < runs; ++run) {
        all.push_back(TimeOneRun(names));
    }
    auto report = [&](const char* label, double RunTimes::*field) {
        std::vector<double> values;
        for (const RunTimes& times : all) {
            values.push_back(times.*field);
        }
        std::printf("%s %.6f\n", label, Median(values));
    };
    report("raw_desk_sampling", &RunTimes::rawDeskSampling);
    report("raw_desk_jpeg_alone", &RunTimes::rawDeskJpegAlone);
    report("desk_sampling", &RunTimes::deskSampling);
    report("desk_jpeg_alone", &RunTimes::deskJpegAlone);
    report("raw_desk_sampling_cpu", &RunTimes::rawDeskSamplingCpu);
    report("raw_desk_jpeg_alone_cpu", &RunTimes::rawDeskJpegAloneCpu);
    report("desk_sampling_cpu", &RunTimes::deskSamplingCpu);
    report("desk_jpeg_alone_cpu", &RunTimes::deskJpegAloneCpu);
    report("material_decoding", &RunTimes::materialDecoding);
    report("recolouring", &RunTimes::recolouring);
    report("encoding_and_writing", &RunTimes::encodingAndWriting);
    return 0;
}
