/*
 * Judges what is on disk for a frame and handles the marker files by which jobs divide the frames.
 * claimFrame makes a marker, and the FrameClaim it returns removes it when the last holder lets
 * go; a job that dies leaves its marker behind, and unclaimStale clears it once isStale has
 * weighed the owner written inside. Files are found by name through frameNamed, which inverts
 * framePath, so both clean-up functions start only from names the pattern gives for a listed
 * frame. What the jobs share is the folder itself.
 */
#include "render/frame_files.h"

#include "bee/bee_controls.h"
#include "draw/ray_file.h"
#include "files/bmp.h"
#include "files/paths.h"
#include "files/png_file.h"
#include "files/position_file.h"
#include "render/coco_annotations.h"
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
    // The array starts zeroed and gethostname gets one byte less than its size, so the name ends
    // in a zero even when it is cut short.
    char name[HOST_NAME_MAX + 1] = {};
    if (gethostname(name, sizeof name - 1) != 0) return "unknown";
    return name;
}

// The PID namespace a process id means something in: a container on this host has its own,
// where the same number names another process.
std::string pidNamespace() {
    struct stat info;
    // stat follows the link to the namespace itself. Device and inode are joined without a space
    // because isStale reads them back as one word.
    if (stat("/proc/self/ns/pid", &info) != 0) return "unknown";
    return std::to_string(static_cast<unsigned long long>(info.st_dev)) + ":" +
           std::to_string(static_cast<unsigned long long>(info.st_ino));
}

// A marker is held while its job runs: in this machine's PID namespace that can be asked of
// the process table; from elsewhere (another machine, a container) only its age tells.
bool isStale(const std::string& marker, const std::string& host, const std::string& space, time_t now) {
    struct stat info;
    // A marker gone since the folder was read is not stale: nothing is left to remove.
    if (stat(marker.c_str(), &info) != 0) return false;
    std::ifstream in(marker);
    std::string markerHost, markerSpace;
    long pid = 0;
    // Signal 0 only asks whether the process exists. ESRCH means it is gone, while EPERM means it
    // runs under another user, so a live job's marker stays however old it is. An empty or partly
    // written marker fails this read and is judged by age.
    if (in >> markerHost >> pid >> markerSpace && markerHost == host && markerSpace == space && pid > 0)
        return kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH;
    return now - info.st_mtime > kStaleClaimSeconds;
}

}  // namespace

// stat follows links, so a link to a regular file counts and a folder does not. An empty list
// gives true.
bool allExist(const std::vector<std::string>& paths) {
    for (const std::string& path : paths) {
        struct stat info;
        if (stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return false;
    }
    return true;
}

bool isWholeFile(const FrameFile& file) {
    switch (file.kind) {
        case OutputKind::Png: return pngFileIsWhole(file.path);
        case OutputKind::Bmp: return bmpFileIsWhole(file.path);
        case OutputKind::Ray: return rayFileIsWhole(file.path);
        case OutputKind::Pose: return positionFileIsWhole(file.path, NUM_CONTROLS);
        case OutputKind::Dataset: return datasetFrameFileIsWhole(file.path);
        case OutputKind::Film:
        case OutputKind::Gltf: break;  // one file for the whole run, never resumed
    }
    return allExist({file.path});
}

FrameOnDisk frameOnDisk(const std::vector<FrameFile>& files) {
    FrameOnDisk disk;
    bool missing = false;
    for (const FrameFile& file : files) {
        struct stat info;
        // lstat sees a link itself, so a link to nothing is not missing here but goes on to
        // isWholeFile.
        if (lstat(file.path.c_str(), &info) != 0) {
            missing = true;
        } else if (!isWholeFile(file)) {
            ++disk.broken;
        }
    }
    disk.done = !missing && disk.broken == 0;
    return disk;
}

// unclaimStale searches for this same ending through framesOnDisk, so the two must change
// together.
std::string claimPath(const std::string& firstFile) { return firstFile + ".claim"; }

// The marker is unlinked before its name is forgotten, so at no point does it exist unregistered.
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
            // errno was copied first because release may change it. As owned is still false, the
            // destructor leaves the other job's marker alone.
            claim->name().release();
            // EEXIST leaves error as it came, so a caller that passes it empty can tell a held
            // frame from a failure.
            if (failure != EEXIST) error = "cannot claim " + marker + ": " + std::strerror(failure);
        }
    }
    if (fd < 0) return nullptr;
    // The order is the one isStale reads: host, process id, namespace. Until this is written,
    // other jobs see an empty marker and go by its age.
    const std::string owner = hostName() + " " + std::to_string(getpid()) + " " + pidNamespace() + "\n";
    if (write(fd, owner.data(), owner.size()) != static_cast<ssize_t>(owner.size())) {
        // The marker claims the frame even without its owner's name; only --unclaim-stale
        // then waits for its age.
    }
    close(fd);
    return claim;
}

namespace {

// The frame of the list whose file the pattern names entryName (a name in the pattern's
// folder), or -1. A pattern with no '#' names the list's first frame.
long frameNamed(const std::string& pattern, const FrameList& frames, const std::string& entryName) {
    const std::string name = fileNameOf(pattern);
    const size_t run = name.find('#');
    if (run == std::string::npos) return entryName == name ? frames.first() : -1;
    const size_t runEnd = name.find_first_not_of('#', run);
    const std::string before = name.substr(0, run);
    const std::string after = runEnd == std::string::npos ? std::string() : name.substr(runEnd);
    if (entryName.size() <= before.size() + after.size() || entryName.compare(0, before.size(), before) != 0 ||
        entryName.compare(entryName.size() - after.size(), after.size(), after) != 0)
        return -1;
    // At least one character is left here, as the length was checked above. For f_####.png, the
    // name f_0021.png leaves "0021".
    const std::string digits = entryName.substr(before.size(), entryName.size() - before.size() - after.size());
    // Nine digits reach kMaxFrame and fit a 32-bit long, so stol cannot throw.
    if (digits.size() > 9 || digits.find_first_not_of("0123456789") != std::string::npos) return -1;
    const long frame = std::stol(digits);
    // Writing the number back rejects other spellings: f_21.png also gives 21, but f_####.png
    // names that frame f_0021.png.
    return frames.contains(frame) && fileNameOf(framePath(pattern, frame)) == entryName ? frame : -1;
}

// Every name in the pattern's folder, read once.
std::vector<std::string> namesIn(const std::string& pattern) {
    std::vector<std::string> names;
    DIR* folder = opendir(folderOf(pattern).c_str());
    // A folder that cannot be read looks empty, so the callers find nothing and report no error.
    if (folder == nullptr) return names;
    while (const dirent* entry = readdir(folder)) names.emplace_back(entry->d_name);
    closedir(folder);
    return names;
}

}  // namespace

std::vector<long> framesOnDisk(const std::string& pattern, const FrameList& frames, const std::string& suffix) {
    std::vector<long> found;
    // Without a '#' all frames share one file, which stands for the list's first frame.
    if (fileNameOf(pattern).find('#') == std::string::npos) {
        if (allExist({pattern + suffix})) found.push_back(frames.first());
        return found;
    }
    for (const std::string& entryName : namesIn(pattern)) {
        // The length is checked first, as the subtraction would wrap round for a name shorter than
        // the suffix.
        if (entryName.size() < suffix.size() ||
            entryName.compare(entryName.size() - suffix.size(), suffix.size(), suffix) != 0)
            continue;
        const long frame = frameNamed(pattern, frames, entryName.substr(0, entryName.size() - suffix.size()));
        if (frame >= 0) found.push_back(frame);
    }
    // readdir gives names in no set order. No frame appears twice, since frameNamed accepts one
    // spelling of each.
    std::sort(found.begin(), found.end());
    return found;
}

long removeStaleTemporaries(const std::string& pattern, const FrameList& frames, std::string& error) {
    long removed = 0;
    const std::string folder = folderOf(pattern);
    for (const std::string& entryName : namesIn(pattern)) {
        // ".NAME.XXXXXX", as a save names the temporary of NAME.
        if (entryName.size() < 9 || entryName[0] != '.' || entryName[entryName.size() - 7] != '.') continue;
        // Drops the leading dot and the last seven characters: ".f_0021.png.XXXXXX" has 18, and
        // the 10 from index 1 are "f_0021.png".
        const long frame = frameNamed(pattern, frames, entryName.substr(1, entryName.size() - 8));
        if (frame < 0) continue;
        const std::string path = folder + "/" + entryName;
        if (!temporaryOfGoneWriter(path, framePath(pattern, frame), kStaleTemporarySeconds)) continue;
        // ENOENT means the file went in the meantime; it still counts as removed. After another
        // failure, those already removed stay removed.
        if (unlink(path.c_str()) != 0 && errno != ENOENT) {
            error = "cannot remove " + path + ": " + std::strerror(errno);
            return -1;
        }
        ++removed;
    }
    return removed;
}

long unclaimStale(const std::string& firstPattern, const FrameList& frames, std::string& error) {
    const std::string host = hostName();
    const std::string space = pidNamespace();
    const time_t now = std::time(nullptr);
    long removed = 0;
    for (long frame : framesOnDisk(firstPattern, frames, ".claim")) {
        const std::string marker = claimPath(framePath(firstPattern, frame));
        // The age limit is strict: a marker judged by age stays at 600 seconds and goes at 601.
        if (!isStale(marker, host, space, now)) continue;
        if (unlink(marker.c_str()) != 0 && errno != ENOENT) {
            error = "cannot remove " + marker + ": " + std::strerror(errno);
            return -1;
        }
        ++removed;
    }
    return removed;
}
