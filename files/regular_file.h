// A file opened for reading only when it is a regular file: opened without blocking, so a
// pipe or a device under the name is refused at once instead of waited on, and checked on the
// descriptor that is then read, so the file checked is the file read. Every reader of the
// program's own formats opens its input through this.
#pragma once

#include <sys/types.h>

#include <string>

class RegularFile {
public:
    explicit RegularFile(const char* path);
    ~RegularFile();  // closes it
    RegularFile(const RegularFile&) = delete;
    RegularFile& operator=(const RegularFile&) = delete;

    bool isOpen() const { return fd >= 0; }
    // The descriptor, reading blocks as usual; -1 when refused.
    int descriptor() const { return fd; }
    // Its size when opened.
    off_t size() const { return bytes; }
    // Why it was refused: the system's text ("No such file or directory", "Is a directory")
    // or "not a regular file".
    const std::string& reason() const { return why; }
    bool isFolder() const { return folder; }

private:
    int fd = -1;
    off_t bytes = 0;
    std::string why;
    bool folder = false;
};
