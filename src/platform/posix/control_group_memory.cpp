#include "platform/posix/control_group_memory.h"

#include <fstream>
#include <sstream>

namespace {

// A limit file's number; 0 for "max" (no limit) or anything else.
uint64_t ReadLimit(const std::string& path) {
    std::ifstream file(path);
    std::string text;
    if (!(file >> text) || text.empty() || text.find_first_not_of("0123456789") != std::string::npos ||
        text.size() > 19) {
        return 0;
    }
    return std::stoull(text);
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

}  // namespace

uint64_t ControlGroupMemoryLimit(const std::string& root) {
    std::ifstream groups(root + "/proc/self/cgroup");
    std::string line;
    uint64_t lowest = 0;
    // Lines of "hierarchy:controllers:path": "0::/path" for cgroup v2, a
    // list naming "memory" for v1's memory controller.
    while (std::getline(groups, line)) {
        const size_t first = line.find(':');
        const size_t second = first == std::string::npos ? first : line.find(':', first + 1);
        if (second == std::string::npos) {
            continue;
        }
        const std::string controllers = line.substr(first + 1, second - first - 1);
        const std::string path = line.substr(second + 1);
        uint64_t limit = 0;
        if (line.compare(0, first, "0") == 0 && controllers.empty()) {
            limit = LowestLimitAlong(root + "/sys/fs/cgroup", path, "memory.max");
        } else {
            std::istringstream names(controllers);
            std::string name;
            while (std::getline(names, name, ',')) {
                if (name == "memory") {
                    limit = LowestLimitAlong(root + "/sys/fs/cgroup/memory", path, "memory.limit_in_bytes");
                }
            }
        }
        if (limit > 0 && (lowest == 0 || limit < lowest)) {
            lowest = limit;
        }
    }
    return lowest;
}
