#include "files/safe_save.h"

#include "files/paths.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cctype>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <pthread.h>
#include <random>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {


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

// This thread's last failure: an errno value, or kNotARegularFile.
constexpr int kNotARegularFile = -1;
thread_local int lastFailure = 0;

void noteFailure(int error) { lastFailure = error; }

std::atomic<bool> neverReplace{false};

// rename(2), or under refuseReplacing one that fails with EEXIST when the target exists by
// then: renameat2 where the file system takes it, else a link (which never replaces) and the
// temporary's removal.
bool moveIntoPlace(const std::string& from, const std::string& to) {
    if (!neverReplace.load()) return rename(from.c_str(), to.c_str()) == 0;
    if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
    if (errno != EINVAL && errno != ENOSYS) return false;
    if (link(from.c_str(), to.c_str()) != 0) return false;
    unlink(from.c_str());
    return true;
}

// What fopen would refuse stays refused: a folder, a device or a pipe is never replaced by a
// file, nor is a file the user may not write.
bool mayReplace(const std::string& target) {
    struct stat existing;
    if (stat(target.c_str(), &existing) != 0) {
        if (errno == ENOENT) return true;
        noteFailure(errno);
        return false;
    }
    if (neverReplace.load()) {
        noteFailure(EEXIST);
        return false;
    }
    if (S_ISDIR(existing.st_mode)) {
        noteFailure(EISDIR);
        return false;
    }
    if (!S_ISREG(existing.st_mode)) {
        noteFailure(kNotARegularFile);
        return false;
    }
    if (access(target.c_str(), W_OK) != 0) {
        noteFailure(errno);
        return false;
    }
    return true;
}

// The registry of temporaries: fixed slots in static storage, claimed and freed with atomics,
// so a signal handler can walk it while other threads change it. A slot's path is written
// while it is kClaiming and only read once it is kHeld.
constexpr int kSlots = 256;
constexpr int kFree = 0, kClaiming = 1, kHeld = 2;
struct TemporarySlot {
    std::atomic<int> state{kFree};
    char path[PATH_MAX];
};
TemporarySlot temporarySlots[kSlots];

// Threads inside a TemporaryGuard, and whether a second signal is ending the process.
std::atomic<int> guardedThreads{0};
std::atomic<bool> ending{false};
std::atomic<int> firstInterrupt{0};
int wakePipe[2] = {-1, -1};

static_assert(std::atomic<int>::is_always_lock_free && std::atomic<bool>::is_always_lock_free,
              "the signal handler needs lock-free atomics");

const int kInterrupts[] = {SIGINT, SIGTERM, SIGHUP};

void onInterrupt(int signal) {
    int none = 0;
    if (firstInterrupt.compare_exchange_strong(none, signal)) {
        const int saved = errno;
        if (wakePipe[1] >= 0 && write(wakePipe[1], "!", 1) < 0) {
            // Full or closed: the flag is set all the same.
        }
        errno = saved;
        return;
    }
    // The second: wait for threads that are making or renaming a temporary (a few system calls
    // each), then remove every temporary and end.
    ending.store(true);
    const timespec pause = {0, 1000000};
    while (guardedThreads.load() > 0) nanosleep(&pause, nullptr);
    removeRegisteredTemporaries();
    _exit(128 + signal);
}

// A temporary's name beside the target: a dot, the target's name and six random characters,
// as mkstemp would make them; made here so it is registered before the file exists.
std::string temporaryName(const std::string& target) {
    static const char kChars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    thread_local std::mt19937_64 random(std::random_device{}() ^ static_cast<uint64_t>(getpid()) << 32 ^
                                        static_cast<uint64_t>(time(nullptr)));
    std::string name = folderOf(target) + "/." + fileNameOf(target).substr(0, kMaxTemporaryBase) + ".";
    for (int i = 0; i < 6; ++i) name += kChars[random() % (sizeof kChars - 1)];
    return name;
}

// Makes a new temporary for target, registered in held; -1 with errno set when it cannot.
int createTemporary(const std::string& target, std::string& path, TemporaryName& held) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        path = temporaryName(target);
        TemporaryGuard guard;
        if (!guard.open() || !held.hold(path)) {
            // Ending on a second signal, or every slot of the registry taken.
            errno = guard.open() ? EMFILE : EINTR;
            return -1;
        }
        const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0) {
            // Held while the writer lives (a kill lets go of it too), so a later run can tell a
            // temporary left by a dead writer from one being written.
            if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
                // A file system without locks: the temporary is only removed by its own writer.
            }
            return fd;
        }
        const int error = errno;
        held.release();
        errno = error;
        if (error != EEXIST) return -1;
    }
    return -1;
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

std::string saveFailureReason() {
    if (lastFailure == 0) return std::string();
    if (lastFailure == kNotARegularFile) return "not a regular file";
    return std::strerror(lastFailure);
}

std::string saveFailureText(SaveResult result) {
    const char* message = saveErrorMessage(result);
    if (message == nullptr) return std::string();
    const std::string reason = saveFailureReason();
    return reason.empty() ? std::string(message) : std::string(message) + " (" + reason + ")";
}

std::string saveFailureAlert(const std::string& path, SaveResult result) {
    const char* message = saveErrorMessage(result);
    if (message == nullptr) return std::string();
    const std::string reason = saveFailureReason();
    return std::string(message) + "\n" + path + (reason.empty() ? "" : ": " + reason);
}

bool TemporaryName::hold(const std::string& path) {
    release();
    if (ending.load() || path.size() >= PATH_MAX) return false;
    for (int i = 0; i < kSlots; ++i) {
        int expected = kFree;
        if (!temporarySlots[i].state.compare_exchange_strong(expected, kClaiming)) continue;
        std::memcpy(temporarySlots[i].path, path.c_str(), path.size() + 1);
        temporarySlots[i].state.store(kHeld);
        slot = i;
        return true;
    }
    return false;
}

void TemporaryName::release() {
    if (slot < 0) return;
    temporarySlots[slot].state.store(kFree);
    slot = -1;
}

TemporaryGuard::TemporaryGuard() {
    sigset_t blocked;
    sigemptyset(&blocked);
    for (int signal : kInterrupts) sigaddset(&blocked, signal);
    pthread_sigmask(SIG_BLOCK, &blocked, &previous);
    // Counted before ending is read, and the handler sets ending before it reads the count:
    // either it waits for this thread, or this thread sees that it is ending.
    guardedThreads.fetch_add(1);
    admitted = !ending.load();
    if (!admitted) guardedThreads.fetch_sub(1);
}

TemporaryGuard::~TemporaryGuard() {
    if (admitted) guardedThreads.fetch_sub(1);
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
}

void removeRegisteredTemporaries() {
    for (TemporarySlot& slot : temporarySlots)
        if (slot.state.load() == kHeld) unlink(slot.path);
}

void catchInterrupts() {
    if (wakePipe[0] < 0 && pipe2(wakePipe, O_CLOEXEC | O_NONBLOCK) != 0) wakePipe[0] = wakePipe[1] = -1;
    struct sigaction action {};
    action.sa_handler = onInterrupt;
    sigemptyset(&action.sa_mask);
    // Each handler runs with the others held off, so two signals at once are taken in turn.
    for (int signal : kInterrupts) sigaddset(&action.sa_mask, signal);
    action.sa_flags = SA_RESTART;
    for (int signal : kInterrupts) sigaction(signal, &action, nullptr);
}

int interruptSignal() { return firstInterrupt.load(); }

void refuseReplacing() { neverReplace.store(true); }

int interruptWakeFd() { return wakePipe[0]; }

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

FILE* SafeFile::open(const char* mode) { return openAs(mode, true); }

FILE* SafeFile::openBeside(const char* mode) { return openAs(mode, false); }

FILE* SafeFile::openAs(const char* mode, bool mayWriteInPlace) {
    abandon();
    noteFailure(0);
    if (target.empty() || target.back() == '/') {
        noteFailure(EISDIR);
        return nullptr;
    }
    target = resolvedTarget(target);
    if (target.back() == '/') noteFailure(EISDIR);
    if (target.back() == '/' || !mayReplace(target)) return nullptr;
    std::string path;
    const int fd = createTemporary(target, path, registered);
    // A folder the user may not write still holds files the user may: those are written in place.
    if (fd < 0) {
        noteFailure(errno);
        return errno == EACCES && mayWriteInPlace && !neverReplace.load() ? openInPlace(mode) : nullptr;
    }
    temporary = path;
    if (!matchTarget(fd, target) || (file = fdopen(fd, mode)) == nullptr) {
        noteFailure(errno);
        close(fd);
        abandon();
        return nullptr;
    }
    return file;
}

FILE* SafeFile::openInPlace(const char* mode) {
    // Checked on the descriptor that is written, and emptied only once every step that can
    // fail without writing has passed, so nothing but a regular file the user may write is ever
    // touched, and a refused save leaves it as it was. The descriptor may read when the stream
    // is to read too ("w+"). The target's links are already followed: one that appears now
    // was put there by whoever owns the folder, and is refused.
    const int access = std::strchr(mode, '+') != nullptr ? O_RDWR : O_WRONLY;
    const int fd = ::open(target.c_str(), access | O_NONBLOCK | O_NOCTTY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        noteFailure(errno);
        return nullptr;
    }
    struct stat info {};
    FILE* stream = nullptr;
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || fcntl(fd, F_SETFL, 0) != 0 ||
        (stream = fdopen(fd, mode)) == nullptr) {
        noteFailure(S_ISREG(info.st_mode) ? errno : kNotARegularFile);
        close(fd);
        return nullptr;
    }
    if (ftruncate(fd, 0) != 0) {
        noteFailure(errno);
        fclose(stream);
        return nullptr;
    }
    file = stream;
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
    // A writer's failed write left its errno; the flush may fail on its own.
    const int written = errno;
    const bool writeFailed = ferror(file) != 0;
    errno = 0;
    bool ok = fflush(file) == 0 && !writeFailed && !ferror(file);
    int error = ok ? 0 : (errno != 0 ? errno : written);
    if (deferring.empty() && fsync(fileno(file)) != 0) {
        if (ok) error = errno;
        ok = false;
    }
    if (fclose(file) != 0) {
        if (ok) error = errno;
        ok = false;
    }
    file = nullptr;
    if (ok && !inPlace) {
        TemporaryGuard guard;
        ok = guard.open() && moveIntoPlace(temporary, target);
        if (!ok) error = guard.open() ? errno : EINTR;
        // Under its final name now: no longer the signal handler's to remove.
        if (ok) {
            registered.release();
            temporary.clear();
        }
    }
    if (!ok) noteFailure(error);
    if (!deferring.empty()) {
        std::lock_guard<std::mutex> lock(registry.mutex);
        for (DeferredSync* deferred : deferring) {
            if (ok) deferred->folders.insert(folderOf(target));
            --deferred->pendingCommits;
        }
        registry.commitDone.notify_all();
    }
    if (!temporary.empty()) {
        unlink(temporary.c_str());
        temporary.clear();
        registered.release();
    }
    return ok ? SaveResult::Saved : SaveResult::WriteFailed;
}

bool temporaryOfGoneWriter(const std::string& path, const std::string& target, long minAgeSeconds) {
    const std::string stem = folderOf(target) + "/." + fileNameOf(target).substr(0, kMaxTemporaryBase) + ".";
    if (path.size() != stem.size() + 6 || path.compare(0, stem.size(), stem) != 0) return false;
    for (size_t i = stem.size(); i < path.size(); ++i)
        if (!std::isalnum(static_cast<unsigned char>(path[i]))) return false;
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat info {};
    const bool gone = fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && time(nullptr) - info.st_mtime >= minAgeSeconds &&
                      flock(fd, LOCK_EX | LOCK_NB) == 0;
    close(fd);
    return gone;
}

void SafeFile::abandon() {
    if (file != nullptr) {
        // A writer that gave up after a failed write: its errno is the reason.
        if (ferror(file) && errno != 0) noteFailure(errno);
        fclose(file);
        file = nullptr;
    }
    if (!temporary.empty()) {
        unlink(temporary.c_str());
        temporary.clear();
    }
    registered.release();
    inPlace = false;
}
