// A folder under /tmp that a test may fill, removed with all it holds at the end. It is open
// to every user, so a forked child that gave up root can still reach what it holds.
#pragma once

#include <string>
#include <vector>

class ScratchFolder {
public:
    ScratchFolder();
    ~ScratchFolder();
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    const std::string& root() const { return folder; }
    std::string path(const std::string& name) const { return folder + "/" + name; }
    // Names in the folder, sorted, so a stray temporary shows.
    std::vector<std::string> entries() const;

private:
    std::string folder;
};

// The whole file; empty when it cannot be read.
std::string readFile(const std::string& path);
bool fileExists(const std::string& path);
void writeFile(const std::string& path, const std::string& bytes);
