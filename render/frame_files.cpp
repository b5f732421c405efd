#include "render/frame_files.h"

#include "files/paths.h"
#include "render/render_options.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <ctime>
#include <fstream>

namespace {


std::string hostName() {
    char name[HOST_NAME_MAX + 1] = {};
    if (gethostname(name, sizeof name - 1) != 0) return "unknown";
    return name;
}

// The PID namespace a process id means something in: a container on this host has its own,
// where the same number names another process.
std::string pidNamespace() {
    struct stat info;
    if (stat("/proc/self/ns/pid", &info) != 0) return "unknown";
    return std::to_string(static_cast<unsigned long long>(info.st_dev)) + ":" +
           std::to_string(static_cast<unsigned long long>(info.st_ino));
}

// A marker is held while its job runs: in this machine's PID namespace that can be asked of
// the process table; from elsewhere (another machine, a container) only its age tells.
bool isStale(const std::string& marker, const std::string& host, const std::string& space, time_t now) {
    struct stat info;
    if (stat(marker.c_str(), &info) != 0) return false;
    std::ifstream in(marker);
    std::string markerHost, markerSpace;
    long pid = 0;
    if (in >> markerHost >> pid >> markerSpace && markerHost == host && markerSpace == space && pid > 0)
        return kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH;
    return now - info.st_mtime > kStaleClaimSeconds;
}

}  // namespace

bool allExist(const std::vector<std::string>& paths) {
    for (const std::string& path : paths) {
        struct stat info;
        if (stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return false;
    }
    return true;
}

std::string claimPath(const std::string& firstFile) { return firstFile + ".claim"; }

FrameClaim::~FrameClaim() {
    TemporaryGuard guard;
    if (owned) unlink(marker.c_str());
    registered.release();
}

std::shared_ptr<FrameClaim> claimFrame(const std::string& firstFile, std::string& error) {
    const std::string marker = claimPath(firstFile);
    auto claim = std::make_shared<FrameClaim>(marker);
    int fd = -1;
    {
        // Registered before it exists and forgotten at once when it is another job's.
        TemporaryGuard guard;
        if (!guard.open() || !claim->name().hold(marker)) {
            error = "cannot claim " + marker + ": the job is ending";
            return nullptr;
        }
        fd = ::open(marker.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd >= 0) {
            claim->own();
        } else {
            // Held by another job: not this job's to remove.
            const int failure = errno;
            claim->name().release();
            if (failure != EEXIST) error = "cannot claim " + marker + ": " + std::strerror(failure);
        }
    }
    if (fd < 0) return nullptr;
    const std::string owner = hostName() + " " + std::to_string(getpid()) + " " + pidNamespace() + "\n";
    if (write(fd, owner.data(), owner.size()) != static_cast<ssize_t>(owner.size())) {
        // The marker claims the frame even without its owner's name; only --unclaim-stale
        // then waits for its age.
    }
    close(fd);
    return claim;
}

std::vector<long> framesOnDisk(const std::string& pattern, const FrameList& frames, const std::string& suffix) {
    std::vector<long> found;
    const std::string name = fileNameOf(pattern);
    const size_t run = name.find('#');
    if (run == std::string::npos) {
        if (allExist({pattern + suffix})) found.push_back(frames.first());
        return found;
    }
    const size_t runEnd = name.find_first_not_of('#', run);
    const std::string before = name.substr(0, run);
    const std::string after = (runEnd == std::string::npos ? std::string() : name.substr(runEnd)) + suffix;
    DIR* folder = opendir(folderOf(pattern).c_str());
    if (folder == nullptr) return found;
    while (const dirent* entry = readdir(folder)) {
        const std::string entryName = entry->d_name;
        if (entryName.size() <= before.size() + after.size() || entryName.compare(0, before.size(), before) != 0 ||
            entryName.compare(entryName.size() - after.size(), after.size(), after) != 0)
            continue;
        const std::string digits = entryName.substr(before.size(), entryName.size() - before.size() - after.size());
        if (digits.size() > 9 || digits.find_first_not_of("0123456789") != std::string::npos) continue;
        const long frame = std::stol(digits);
        if (frames.contains(frame) && fileNameOf(framePath(pattern, frame)) + suffix == entryName)
            found.push_back(frame);
    }
    closedir(folder);
    std::sort(found.begin(), found.end());
    return found;
}

long unclaimStale(const std::string& firstPattern, const FrameList& frames, std::string& error) {
    const std::string host = hostName();
    const std::string space = pidNamespace();
    const time_t now = std::time(nullptr);
    long removed = 0;
    for (long frame : framesOnDisk(firstPattern, frames, ".claim")) {
        const std::string marker = claimPath(framePath(firstPattern, frame));
        if (!isStale(marker, host, space, now)) continue;
        if (unlink(marker.c_str()) != 0 && errno != ENOENT) {
            error = "cannot remove " + marker + ": " + std::strerror(errno);
            return -1;
        }
        ++removed;
    }
    return removed;
}
