#include "platform/vocabulary/file_names.h"

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <random>

std::string FileExtension(std::string_view path) {
    const size_t slash = path.find_last_of('/');
    const size_t nameStart = slash == std::string_view::npos ? 0 : slash + 1;
    const size_t dot = path.find_last_of('.');
    return dot == std::string_view::npos || dot < nameStart ? std::string() : std::string(path.substr(dot));
}

char FoldAsciiCase(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool SameIgnoringAsciiCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (size_t i = 0; i < a.size(); ++i) {
        if (FoldAsciiCase(a[i]) != FoldAsciiCase(b[i])) {
            return false;
        }
    }
    return true;
}

std::string FolderOf(std::string_view path) {
    const size_t slash = path.find_last_of('/');
    if (slash == std::string_view::npos) {
        return ".";
    }
    return slash == 0 ? "/" : std::string(path.substr(0, slash));
}

namespace {

constexpr std::string_view kTemporaryPrefix = ".deskbake-";
constexpr std::string_view kTemporarySuffix = ".tmp";

}  // namespace

namespace {

// A key drawn once per process from the system's random source: the names
// it gives cannot be foretold from the process id and a count, so nobody
// can take them ahead of the run.
uint64_t NameKey() {
    static const uint64_t key = [] {
        std::random_device source;
        return (uint64_t{source()} << 32) ^ uint64_t{source()};
    }();
    return key;
}

// SplitMix64's finaliser: every count gives another 64 bits.
uint64_t Scramble(uint64_t value) {
    value = (value ^ (value >> 30)) * 0xBF58476D1CE4E5B9ull;
    value = (value ^ (value >> 27)) * 0x94D049BB133111EBull;
    return value ^ (value >> 31);
}

}  // namespace

std::string TemporaryNameIn(const std::string& folder, unsigned long processId) {
    // Only the run's thread names files (file_system.h); atomic all the
    // same, so that no two callers ever get the same name.
    static std::atomic<uint64_t> counter{0};
    char suffix[17];
    std::snprintf(suffix, sizeof suffix, "%016llx",
                  static_cast<unsigned long long>(Scramble(NameKey() + ++counter)));
    return folder + "/" + std::string(kTemporaryPrefix) + std::to_string(processId) + "-" + suffix +
           std::string(kTemporarySuffix);
}

bool IsTemporaryName(std::string_view name) {
    return name.size() > kTemporaryPrefix.size() + kTemporarySuffix.size() &&
           name.substr(0, kTemporaryPrefix.size()) == kTemporaryPrefix &&
           name.substr(name.size() - kTemporarySuffix.size()) == kTemporarySuffix;
}
