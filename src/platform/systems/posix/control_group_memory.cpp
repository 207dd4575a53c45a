#include "platform/systems/posix/control_group_memory.h"

#include <fcntl.h>
#include <unistd.h>

#include <string_view>

namespace {

// A small file of the system's (a few hundred bytes at most) read whole;
// empty when it cannot be read. Plain reads: the run may have few files to
// spare, and nothing here needs a stream.
std::string ReadSmallFile(const std::string& path) {
    std::string text;
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        return text;
    }
    char buffer[4096];
    ssize_t got = 0;
    while ((got = read(fd, buffer, sizeof buffer)) > 0 && text.size() < 65536) {
        text.append(buffer, static_cast<size_t>(got));
    }
    close(fd);
    return text;
}

// A limit file's number; 0 for "max" (no limit) or anything else.
uint64_t ReadLimit(const std::string& path) {
    const std::string file = ReadSmallFile(path);
    std::string_view text = file;
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) {
        text.remove_suffix(1);
    }
    if (text.empty() || text.size() > 19 || text.find_first_not_of("0123456789") != std::string_view::npos) {
        return 0;
    }
    uint64_t limit = 0;
    for (const char digit : text) {
        limit = limit * 10 + static_cast<uint64_t>(digit - '0');
    }
    return limit;
}

// The lowest limit in `file` of the group at `path` under `mount` and of
// every group above it, up to the mount's root: each bounds its members.
// A container sees its own group as the root, whatever path it is given.
uint64_t LowestLimitAlong(const std::string& mount, std::string path, const std::string& file) {
    uint64_t lowest = 0;
    for (;;) {
        const uint64_t limit = ReadLimit(mount + path + "/" + file);
        if (limit > 0 && (lowest == 0 || limit < lowest)) {
            lowest = limit;
        }
        if (path.empty() || path == "/") {
            return lowest;
        }
        path.erase(path.find_last_of('/'));
    }
}

// Whether `controllers`, a comma-separated list, names `name`.
bool NamesController(std::string_view controllers, std::string_view name) {
    while (!controllers.empty()) {
        const size_t comma = controllers.find(',');
        if (controllers.substr(0, comma) == name) {
            return true;
        }
        controllers = comma == std::string_view::npos ? std::string_view() : controllers.substr(comma + 1);
    }
    return false;
}

}  // namespace

uint64_t ControlGroupMemoryLimit(const std::string& root) {
    const std::string groups = ReadSmallFile(root + "/proc/self/cgroup");
    uint64_t lowest = 0;
    // Lines of "hierarchy:controllers:path": "0::/path" for cgroup v2, a
    // list naming "memory" for v1's memory controller.
    size_t start = 0;
    while (start < groups.size()) {
        size_t end = groups.find('\n', start);
        end = end == std::string::npos ? groups.size() : end;
        const std::string_view line(groups.data() + start, end - start);
        start = end + 1;
        const size_t first = line.find(':');
        const size_t second = first == std::string_view::npos ? first : line.find(':', first + 1);
        if (second == std::string_view::npos) {
            continue;
        }
        const std::string_view controllers = line.substr(first + 1, second - first - 1);
        const std::string path(line.substr(second + 1));
        uint64_t limit = 0;
        if (line.substr(0, first) == "0" && controllers.empty()) {
            limit = LowestLimitAlong(root + "/sys/fs/cgroup", path, "memory.max");
        } else if (NamesController(controllers, "memory")) {
            limit = LowestLimitAlong(root + "/sys/fs/cgroup/memory", path, "memory.limit_in_bytes");
        }
        if (limit > 0 && (lowest == 0 || limit < lowest)) {
            lowest = limit;
        }
    }
    return lowest;
}
