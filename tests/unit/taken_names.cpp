/*
 * Defines linkat for the test program, so that while a count set by a test lasts, a temporary name
 * about to be linked to is first occupied by a folder and the real link then fails with EEXIST.
 */
#include "taken_names.h"

#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <mutex>

#include "platform/vocabulary/file_names.h"

namespace {

std::mutex g_lock;
size_t g_toTake = 0;
std::vector<std::string> g_taken;

// The name's last part, the one IsTemporaryName reads.
std::string NameOf(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

void TakeNextTemporaryNames(size_t count) {
    std::lock_guard<std::mutex> held(g_lock);
    g_toTake = count;
    g_taken.clear();
}

std::vector<std::string> TakenTemporaryNames() {
    std::lock_guard<std::mutex> held(g_lock);
    return g_taken;
}

extern "C" int linkat(int fromFolder, const char* from, int toFolder, const char* to, int flags) {
    {
        std::lock_guard<std::mutex> held(g_lock);
        if (g_toTake > 0 && IsTemporaryName(NameOf(to))) {
            // Used up even if mkdirat fails, so fewer names than asked for may be recorded.
            --g_toTake;
            if (mkdirat(toFolder, to, 0777) == 0) {
                g_taken.push_back(to);
            }
        }
    }
    // Goes straight to the kernel, since calling linkat here would enter this function again.
    return static_cast<int>(syscall(SYS_linkat, fromFolder, from, toFolder, to, flags));
}
