// The memory limit of a control group, read from a tree laid out as Linux
// shows /proc/self/cgroup and /sys/fs/cgroup.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "fixture_images.h"
#include "platform/systems/posix/control_group_memory.h"
#include "scratch_folder.h"

namespace {

// One made-up system: what the process is told about its groups, the limit files that exist, and
// the answer expected.
struct GroupCase {
    const char* what;
    std::string groups;                                      // /proc/self/cgroup
    std::vector<std::pair<std::string, std::string>> files;  // below /sys/fs/cgroup
    // In bytes; 0 means that no limit was found.
    uint64_t limit;
};

TEST(ControlGroupMemory, IsTheLowestLimitAlongTheGroupsPath) {
    // The lowest number on the path wins, wherever it stands: 268435456 in the child beats
    // 536870912 in the parent, giving 1 << 28, while "max" in the child leaves the parent's 1 <<
    // 29 in force. The huge v1 value is a number like any other and comes back unchanged, not as
    // 0, whereas "-5" is not accepted and gives 0.
    const GroupCase cases[] = {
        {"v2, the group's own", "0::/game/run\n", {{"game/run/memory.max", "1073741824\n"}}, uint64_t{1} << 30},
        {"v2, a parent's lower limit", "0::/game/run\n",
         {{"game/run/memory.max", "max\n"}, {"game/memory.max", "536870912\n"}}, uint64_t{1} << 29},
        {"v2, the child's lower limit", "0::/game/run\n",
         {{"game/run/memory.max", "268435456\n"}, {"game/memory.max", "536870912\n"}}, uint64_t{1} << 28},
        {"v2, no limit", "0::/game/run\n", {{"game/run/memory.max", "max\n"}}, 0},
        // A container sees its own group as the root, whatever path it is told.
        {"v2, a path the container does not show", "0::/host/slice/job\n", {{"memory.max", "402653184\n"}},
         uint64_t{3} << 27},
        {"v1 memory controller", "5:cpuacct,cpu:/\n4:memory:/job\n0::/\n",
         {{"memory/job/memory.limit_in_bytes", "805306368\n"}}, uint64_t{3} << 28},
        {"v1 without a limit", "4:memory:/job\n", {{"memory/job/memory.limit_in_bytes", "9223372036854771712\n"}},
         9223372036854771712ull},
        {"nothing readable", "0::/\n", {}, 0},
        {"a value that is no number", "0::/game\n", {{"game/memory.max", "-5\n"}}, 0},
    };
    for (const GroupCase& c : cases) {
        SCOPED_TRACE(c.what);
        // A new root for each case, so no limit file of an earlier case can be found by a later
        // one.
        ScratchFolder root;
        root.MakeFolder("proc/self");
        WriteFileBytes(root / "proc/self/cgroup", c.groups);
        for (const auto& [path, value] : c.files) {
            // The folders must exist before the file is written. A case without files gets no
            // sys/fs/cgroup at all.
            std::filesystem::create_directories(std::filesystem::path(root / ("sys/fs/cgroup/" + path)).parent_path());
            WriteFileBytes(root / ("sys/fs/cgroup/" + path), value);
        }
        EXPECT_EQ(ControlGroupMemoryLimit(root.path()), c.limit);
    }
}

// Here even proc/self/cgroup is absent, unlike in the "nothing readable" case above, which has it
// but no limit files.
TEST(ControlGroupMemory, IsNoneWithoutTheSystemsFiles) {
    ScratchFolder root;
    EXPECT_EQ(ControlGroupMemoryLimit(root.path()), 0u);
}

}  // namespace
