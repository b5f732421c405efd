/*
 * Opens first and asks fstat about the open descriptor; fd is set only once every check has
 * passed, so a refused file is closed at the constructor's end and the destructor leaves it alone.
 */
#include "files/regular_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

RegularFile::RegularFile(const char* path) {
    const int opened = open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (opened < 0) {
        why = std::strerror(errno);
        return;
    }
    struct stat info {};
    if (fstat(opened, &info) != 0) {
        why = std::strerror(errno);
    } else if (S_ISDIR(info.st_mode)) {
        why = std::strerror(EISDIR);
        folder = true;
    } else if (!S_ISREG(info.st_mode)) {
        // O_NONBLOCK served the open alone; clearing it restores ordinary reads.
        why = "not a regular file";
    } else if (fcntl(opened, F_SETFL, fcntl(opened, F_GETFL) & ~O_NONBLOCK) != 0) {
        why = std::strerror(errno);
    } else {
        fd = opened;
        bytes = info.st_size;
        return;
    }
    close(opened);
}

RegularFile::~RegularFile() {
    if (fd >= 0) close(fd);
}
