// Lowers one resource limit of this process, and so of the programs it
// starts (they inherit it), for as long as the object lives.
#pragma once

#include <sys/resource.h>

#include <csignal>

class ResourceLimit {
public:
    ResourceLimit(int resource, rlim_t value) : resource_(resource) {
        getrlimit(resource_, &saved_);
        rlimit limit = saved_;
        limit.rlim_cur = value;
        setrlimit(resource_, &limit);
    }
    ~ResourceLimit() { setrlimit(resource_, &saved_); }
    ResourceLimit(const ResourceLimit&) = delete;
    ResourceLimit& operator=(const ResourceLimit&) = delete;

private:
    int resource_;
    rlimit saved_{};
};

// A full disk, made by a limit on the size of any file the tool writes. The
// tool inherits SIGXFSZ ignored, so a write beyond the limit fails instead of
// ending the process.
class FullDisk {
public:
    explicit FullDisk(rlim_t bytes) : limit_(RLIMIT_FSIZE, bytes), savedHandler_(std::signal(SIGXFSZ, SIG_IGN)) {}
    ~FullDisk() { std::signal(SIGXFSZ, savedHandler_); }
    FullDisk(const FullDisk&) = delete;
    FullDisk& operator=(const FullDisk&) = delete;

private:
    ResourceLimit limit_;
    void (*savedHandler_)(int);
};
