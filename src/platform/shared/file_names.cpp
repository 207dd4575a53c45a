/*
 * Cuts paths at their last slash or dot, and makes and recognises the hidden names that unfinished
 * outputs carry. The maker and the recogniser share one prefix and one suffix, so a change to
 * either constant reaches both.
 */
#include "platform/shared/file_names.h"

#include <atomic>

std::string FileExtension(std::string_view path) {
    const size_t slash = path.find_last_of('/');
    const size_t nameStart = slash == std::string_view::npos ? 0 : slash + 1;
    const size_t dot = path.find_last_of('.');
    // A dot before the last slash belongs to a folder: "a.b/c" gives an empty string, while ".png"
    // comes back whole.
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
    // A slash at position 0 is the root itself and is kept; cutting there would leave an empty
    // folder.
    return slash == 0 ? "/" : std::string(path.substr(0, slash));
}

namespace {

constexpr std::string_view kTemporaryPrefix = ".deskbake-";
constexpr std::string_view kTemporarySuffix = ".tmp";

}  // namespace

std::string TemporaryNameIn(const std::string& folder, unsigned long processId) {
    // Only the run's thread names files (file_system.h); atomic all the
    // same, so that no two callers ever get the same name.
    static std::atomic<unsigned> counter{0};
    return folder + "/" + std::string(kTemporaryPrefix) + std::to_string(processId) + "-" +
           std::to_string(++counter) + std::string(kTemporarySuffix);
}

bool IsTemporaryName(std::string_view name) {
    // The length test keeps prefix and suffix from overlapping and asks for at least one character
    // between them, whatever it is.
    return name.size() > kTemporaryPrefix.size() + kTemporarySuffix.size() &&
           name.substr(0, kTemporaryPrefix.size()) == kTemporaryPrefix &&
           name.substr(name.size() - kTemporarySuffix.size()) == kTemporarySuffix;
}
