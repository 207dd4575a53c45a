// The memory limit of the control group a Linux process runs in: what a
// container (Docker, systemd, a CI runner) lets it take, which physical
// memory does not show.
#pragma once

#include <cstdint>
#include <string>

// The lowest memory limit along the process's control-group path, cgroup
// v2's memory.max or v1's memory.limit_in_bytes, read below `root` ("" for
// the running system: /proc/self/cgroup and /sys/fs/cgroup); 0 when there
// is none or it cannot be read.
uint64_t ControlGroupMemoryLimit(const std::string& root = "");
