/*
 * Makes a uniquely named folder under the system's temporary directory, and on destruction makes
 * its folders writable and deletes the tree. A constructor that finds no name throws, so an object
 * that exists has a folder.
 */
#include "scratch_folder.h"

#include <stdlib.h>
#ifdef _WIN32
#include <process.h>
#endif

#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#ifdef _WIN32
// MinGW has no mkdtemp: a name made of the process and a counter, taken
// only when no folder of that name exists yet.
ScratchFolder::ScratchFolder() {
    // Shared by all objects of the process, so a later one tries a new number.
    static unsigned next = 0;
    const std::filesystem::path base = std::filesystem::temp_directory_path();
    for (int attempt = 0; attempt < 1000; ++attempt) {
        const std::filesystem::path candidate =
            base / ("deskbake-test-" + std::to_string(_getpid()) + "-" + std::to_string(++next));
        // Returns false when the folder already exists, which moves on to the next number; other
        // errors throw.
        if (std::filesystem::create_directory(candidate)) {
            path_ = candidate.generic_string();
            return;
        }
    }
    throw std::runtime_error("cannot create a scratch folder");
}
#else
ScratchFolder::ScratchFolder() {
    const char* base = std::getenv("TMPDIR");
    // An empty TMPDIR counts as unset.
    std::string pattern = std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/deskbake-test-XXXXXX";
    // mkdtemp writes the chosen name over the X's, so it needs a writable, null-terminated buffer.
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (mkdtemp(buffer.data()) == nullptr) {
        throw std::runtime_error("cannot create a scratch folder");
    }
    path_ = buffer.data();
}
#endif

ScratchFolder::~ScratchFolder() {
    // Errors go here because a destructor must not throw.
    std::error_code ignored;
    // Tests make folders read-only; give write access back so removal works.
    for (auto it = std::filesystem::recursive_directory_iterator(path_, ignored);
         it != std::filesystem::recursive_directory_iterator(); it.increment(ignored)) {
        // A folder gets its access back before the iterator steps into it. Links are passed over,
        // since the change would reach their targets, perhaps outside this folder.
        if (it->is_directory(ignored) && !it->is_symlink(ignored)) {
            std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                         std::filesystem::perm_options::add, ignored);
        }
    }
    std::filesystem::remove_all(path_, ignored);
}

void ScratchFolder::MakeFolder(const std::string& relative) const {
    std::filesystem::create_directories(path_ + "/" + relative);
}
