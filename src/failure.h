// The run's one failure rule: a step that cannot do its work raises a
// BakeFailure carrying the short text ("FileNotFound" or "failed"), the path
// it was working on and the reason. Nothing inside the run catches it; the
// entry prints it once on standard error and exits with status 1.
#pragma once

#include <string>

inline constexpr const char* kFileNotFound = "FileNotFound";
inline constexpr const char* kFailed = "failed";

struct BakeFailure {
    std::string text;
    std::string path;
    std::string reason;
};

[[noreturn]] void RaiseFailure(const char* text, const std::string& path, const std::string& reason);
