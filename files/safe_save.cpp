#include "files/safe_save.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace {

std::string folderOf(const std::string& path) {
    const std::string::size_type slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

std::string baseOf(const std::string& path) {
    const std::string::size_type slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A replaced file keeps its permissions; a new one gets what a plain fopen would give it.
mode_t modeForTarget(const std::string& target) {
    struct stat existing;
    if (stat(target.c_str(), &existing) == 0) return existing.st_mode & 07777;
    const mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

}  // namespace

const char* saveErrorMessage(SaveResult result) {
    switch (result) {
        case SaveResult::Saved: return nullptr;
        case SaveResult::CouldNotCreate: return "Error opening file.";
        case SaveResult::WriteFailed: return "Error writing file.";
    }
    return nullptr;
}

SafeFile::SafeFile(std::string targetPath) : target(std::move(targetPath)) {}

SafeFile::~SafeFile() { abandon(); }

FILE* SafeFile::open(const char* mode) {
    abandon();
    if (target.empty() || target.back() == '/') return nullptr;
    std::string pattern = folderOf(target) + "/." + baseOf(target) + ".XXXXXX";
    const int fd = mkstemp(&pattern[0]);
    if (fd < 0) return nullptr;
    temporary = pattern;
    if (fchmod(fd, modeForTarget(target)) != 0 || (file = fdopen(fd, mode)) == nullptr) {
        close(fd);
        unlink(temporary.c_str());
        temporary.clear();
        return nullptr;
    }
    return file;
}

SaveResult SafeFile::commit() {
    if (file == nullptr) return SaveResult::CouldNotCreate;
    bool ok = fflush(file) == 0 && !ferror(file);
    ok = fsync(fileno(file)) == 0 && ok;
    ok = fclose(file) == 0 && ok;
    file = nullptr;
    if (ok) ok = rename(temporary.c_str(), target.c_str()) == 0;
    if (!ok) {
        unlink(temporary.c_str());
        temporary.clear();
        return SaveResult::WriteFailed;
    }
    temporary.clear();
    return SaveResult::Saved;
}

void SafeFile::abandon() {
    if (file != nullptr) {
        fclose(file);
        file = nullptr;
    }
    if (!temporary.empty()) {
        unlink(temporary.c_str());
        temporary.clear();
    }
}
