// A fresh temporary folder, removed with everything in it when the object
// goes away.
#pragma once

#include <string>

class ScratchFolder {
public:
    ScratchFolder();
    ~ScratchFolder();
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    const std::string& path() const { return path_; }
    // path() + "/" + relative
    std::string operator/(const std::string& relative) const { return path_ + "/" + relative; }
    // Creates the folder (and its parents) below this one.
    void MakeFolder(const std::string& relative) const;

private:
    std::string path_;
};
