// Saving that never destroys the previous file: everything is written to a temporary in the
// target's folder, and only a temporary whose every write, flush and close succeeded is
// renamed over the target. In a folder the user may not write, an existing file the user may
// write is written in place instead: every write is still checked, but a failure there cannot
// keep the earlier contents.
#pragma once

#include <cstdio>
#include <mutex>
#include <set>
#include <string>

enum class SaveResult { Saved, CouldNotCreate, WriteFailed };

// The alert text for a failed save: "Error opening file." or "Error writing file.";
// null for Saved.
const char* saveErrorMessage(SaveResult result);

// Long runs of saves need not wait for the disk after each one: while a DeferredSync lives,
// SafeFile::commit still flushes, checks and renames but skips its own sync, and the folders
// it renamed into are remembered. finish() then makes them durable with one sync per file
// system and a sync of each folder. Safe to use from several threads; with none alive every
// commit syncs as it always did.
class DeferredSync {
public:
    DeferredSync();
    ~DeferredSync();  // finishes, if finish() was not called
    DeferredSync(const DeferredSync&) = delete;
    DeferredSync& operator=(const DeferredSync&) = delete;

    // Waits for commits already under way, then syncs; true when every sync succeeded.
    // Commits after it sync on their own again. Calling it again returns the same answer.
    bool finish();

private:
    friend class SafeFile;
    std::mutex finishing;  // a second finish() waits for the first one's answer
    std::set<std::string> folders;
    int pendingCommits = 0;
    bool finished = false;
    bool result = true;
};

class SafeFile {
public:
    explicit SafeFile(std::string targetPath);
    ~SafeFile();  // an uncommitted temporary is removed
    SafeFile(const SafeFile&) = delete;
    SafeFile& operator=(const SafeFile&) = delete;

    // Creates the temporary (or opens the file itself, see above) and returns its stream, or
    // null (CouldNotCreate), as for a target that is no regular file or that the user may not
    // write. A link is followed, also one whose target does not exist yet.
    FILE* open(const char* mode);
    FILE* stream() const { return file; }
    // Flushes, syncs (unless a DeferredSync lives) and closes the temporary, then renames it
    // over the target; WriteFailed when any write, the flush, the sync, the close or the rename
    // failed. On any failure the temporary is removed and the target is untouched, except for
    // a file written in place.
    SaveResult commit();
    void abandon();

private:
    FILE* openInPlace(const char* mode);

    std::string target;
    std::string temporary;
    FILE* file = nullptr;
    bool inPlace = false;
};
