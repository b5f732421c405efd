#include "files/safe_save.h"

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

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

// Names a temporary may not exceed, with room for the dot and the suffix mkstemp fills in.
constexpr std::string::size_type kMaxTemporaryBase = 200;

// Links nested deeper than this are taken for a loop, as the kernel takes them.
constexpr int kMaxLinkHops = 40;

// A link is followed, so the file it points at is the one replaced, or created when it does
// not exist yet, and the link survives.
std::string resolvedTarget(const std::string& path) {
    std::string current = path;
    for (int hop = 0; hop < kMaxLinkHops; ++hop) {
        struct stat link;
        if (lstat(current.c_str(), &link) != 0 || !S_ISLNK(link.st_mode)) return current;
        char* real = realpath(current.c_str(), nullptr);
        if (real != nullptr) {
            std::string resolved(real);
            std::free(real);
            return resolved;
        }
        // A dangling link: one step along it, towards the file it names.
        char next[PATH_MAX];
        const ssize_t length = readlink(current.c_str(), next, sizeof next);
        if (length <= 0 || static_cast<size_t>(length) >= sizeof next) return path;
        const std::string step(next, static_cast<size_t>(length));
        current = step[0] == '/' ? step : folderOf(current) + "/" + step;
    }
    return path;  // a loop, which the checks that follow refuse
}

// A replaced file keeps its permissions and, where allowed, its owner; a new one gets what a
// plain fopen would give it.
bool matchTarget(int fd, const std::string& target) {
    struct stat existing;
    if (stat(target.c_str(), &existing) == 0) {
        if (fchown(fd, existing.st_uid, existing.st_gid) != 0) {
            // Only root may give a file away; anyone else's copy stays theirs.
        }
        return fchmod(fd, existing.st_mode & 07777) == 0;
    }
    const mode_t mask = umask(0);
    umask(mask);
    return fchmod(fd, 0666 & ~mask) == 0;
}

// What fopen would refuse stays refused: a folder, a device or a pipe is never replaced by a
// file, nor is a file the user may not write.
bool mayReplace(const std::string& target) {
    struct stat existing;
    if (stat(target.c_str(), &existing) != 0) return errno == ENOENT;
    return S_ISREG(existing.st_mode) && access(target.c_str(), W_OK) == 0;
}

// The DeferredSync objects alive right now; a commit reports to each of them.
struct DeferredRegistry {
    std::mutex mutex;
    std::condition_variable commitDone;
    std::vector<DeferredSync*> live;
};

DeferredRegistry& deferredRegistry() {
    static DeferredRegistry registry;
    return registry;
}

// One syncfs per file system, then each folder itself, so the renames are durable too.
bool syncFolders(const std::set<std::string>& folders) {
    bool ok = true;
    std::vector<dev_t> synced;
    for (const std::string& folder : folders) {
        const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0) {
            ok = false;
            continue;
        }
        struct stat info;
        if (fstat(fd, &info) != 0) {
            ok = false;
        } else if (std::find(synced.begin(), synced.end(), info.st_dev) == synced.end()) {
            synced.push_back(info.st_dev);
            ok = syncfs(fd) == 0 && ok;
        }
        ok = fsync(fd) == 0 && ok;
        ok = close(fd) == 0 && ok;
    }
    return ok;
}

}  // namespace

DeferredSync::DeferredSync() {
    DeferredRegistry& registry = deferredRegistry();
    std::lock_guard<std::mutex> lock(registry.mutex);
    registry.live.push_back(this);
}

DeferredSync::~DeferredSync() { finish(); }

bool DeferredSync::finish() {
    std::lock_guard<std::mutex> once(finishing);
    if (finished) return result;
    finished = true;
    DeferredRegistry& registry = deferredRegistry();
    std::set<std::string> written;
    {
        std::unique_lock<std::mutex> lock(registry.mutex);
        registry.live.erase(std::find(registry.live.begin(), registry.live.end(), this));
        registry.commitDone.wait(lock, [this] { return pendingCommits == 0; });
        written.swap(folders);
    }
    result = syncFolders(written);
    return result;
}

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
    target = resolvedTarget(target);
    if (target.back() == '/' || !mayReplace(target)) return nullptr;
    std::string pattern = folderOf(target) + "/." + baseOf(target).substr(0, kMaxTemporaryBase) + ".XXXXXX";
    const int fd = mkstemp(&pattern[0]);
    // A folder the user may not write still holds files the user may: those are written in place.
    if (fd < 0) return errno == EACCES ? openInPlace(mode) : nullptr;
    temporary = pattern;
    if (!matchTarget(fd, target) || (file = fdopen(fd, mode)) == nullptr) {
        close(fd);
        unlink(temporary.c_str());
        temporary.clear();
        return nullptr;
    }
    return file;
}

FILE* SafeFile::openInPlace(const char* mode) {
    // Checked on the descriptor that is written, and emptied only once it passed, so nothing
    // but a regular file the user may write is ever touched. The target's links are already
    // followed: one that appears now was put there by whoever owns the folder, and is refused.
    const int fd = ::open(target.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_NOFOLLOW);
    if (fd < 0) return nullptr;
    struct stat info;
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || fcntl(fd, F_SETFL, 0) != 0 || ftruncate(fd, 0) != 0 ||
        (file = fdopen(fd, mode)) == nullptr) {
        close(fd);
        return nullptr;
    }
    inPlace = true;
    return file;
}

SaveResult SafeFile::commit() {
    if (file == nullptr) return SaveResult::CouldNotCreate;
    DeferredRegistry& registry = deferredRegistry();
    std::vector<DeferredSync*> deferring;
    {
        std::lock_guard<std::mutex> lock(registry.mutex);
        deferring = registry.live;
        for (DeferredSync* deferred : deferring) ++deferred->pendingCommits;
    }
    bool ok = fflush(file) == 0 && !ferror(file);
    if (deferring.empty()) ok = fsync(fileno(file)) == 0 && ok;
    ok = fclose(file) == 0 && ok;
    file = nullptr;
    if (ok && !inPlace) ok = rename(temporary.c_str(), target.c_str()) == 0;
    if (!deferring.empty()) {
        std::lock_guard<std::mutex> lock(registry.mutex);
        for (DeferredSync* deferred : deferring) {
            if (ok) deferred->folders.insert(folderOf(target));
            --deferred->pendingCommits;
        }
        registry.commitDone.notify_all();
    }
    if (!ok && !temporary.empty()) unlink(temporary.c_str());
    temporary.clear();
    return ok ? SaveResult::Saved : SaveResult::WriteFailed;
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
    inPlace = false;
}
