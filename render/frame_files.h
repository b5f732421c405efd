// A frame's files on disk: whether they are all there already, and the claim markers with
// which jobs that share a folder split a range among themselves.
#pragma once

#include "files/safe_save.h"
#include "render/frame_list.h"
#include "render/render_options.h"

#include <memory>
#include <string>
#include <vector>

// True when every path names a regular file.
bool allExist(const std::vector<std::string>& paths);

// A frame's file and the kind of file it is.
struct FrameFile {
    std::string path;
    OutputKind kind;
};

// True when the file is there and whole for its kind: a PNG read to its IEND chunk, a BMP of
// the size its header states, a ray scene or a pose file as its writer ends it. A save writes
// a temporary and renames it once complete, but a save in place (a locked folder) cut short,
// an empty file or garbage may still sit under a final name.
bool isWholeFile(const FrameFile& file);

// What --skip-existing and --claim find of a frame: done when every file is whole; broken
// counts the files that are there but not whole, which the frame's drawing replaces.
struct FrameOnDisk {
    bool done = false;
    long broken = 0;
};
FrameOnDisk frameOnDisk(const std::vector<FrameFile>& files);

// The marker a job makes beside a frame's first file before it draws the frame: that file's
// name and ".claim". It holds the machine's name, the job's process id and its PID namespace
// (the device and inode of /proc/self/ns/pid), so a job in a container and one on its host
// never take each other's process ids for their own.
std::string claimPath(const std::string& firstFile);

// A frame claimed by this job. The marker goes when the last holder lets go, which is after
// the frame's last file is saved, or when the frame is given up.
class FrameClaim {
public:
    explicit FrameClaim(std::string markerPath) : marker(std::move(markerPath)) {}
    ~FrameClaim();
    FrameClaim(const FrameClaim&) = delete;
    FrameClaim& operator=(const FrameClaim&) = delete;
    TemporaryName& name() { return registered; }
    void own() { owned = true; }

private:
    std::string marker;
    bool owned = false;  // made by this job, so this job removes it
    // Registered like a temporary, so a second interrupt removes it too.
    TemporaryName registered;
};

// Makes the frame's marker atomically (O_CREAT|O_EXCL). Null when another job holds it;
// null with the reason in error when it cannot be made at all.
std::shared_ptr<FrameClaim> claimFrame(const std::string& firstFile, std::string& error);

// The frames of the list that have a file named by pattern followed by suffix, found by
// reading the pattern's folder once rather than asking for each frame.
std::vector<long> framesOnDisk(const std::string& pattern, const FrameList& frames, const std::string& suffix = "");

// A temporary unchanged this long whose writer is gone was left by a killed job: a save
// writes its temporary in well under a second.
constexpr long kStaleTemporarySeconds = 60;

// Removes the temporaries of the list's files that the pattern names (".f_0021.png.XXXXXX"
// for f_####.png) left by writers that are gone (see temporaryOfGoneWriter) and unchanged for
// kStaleTemporarySeconds. How many, or -1 with the reason in error.
long removeStaleTemporaries(const std::string& pattern, const FrameList& frames, std::string& error);

// A marker older than this was left by a job that died: a frame takes seconds at most.
constexpr long kStaleClaimSeconds = 600;

// Removes the markers of the list's frames that no job holds any more: made on this machine,
// in this PID namespace, by a process that is gone, or older than kStaleClaimSeconds. How many, or -1 with the
// reason in error.
long unclaimStale(const std::string& firstPattern, const FrameList& frames, std::string& error);
