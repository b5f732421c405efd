// Saving that never destroys the previous file: everything is written to a temporary in the
// target's folder, and only a temporary whose every write, flush and close succeeded is
// renamed over the target. In a folder the user may not write, an existing file the user may
// write is written in place instead: every write is still checked, but a failure there cannot
// keep the earlier contents.
#pragma once

#include <csignal>
#include <cstdio>
#include <mutex>
#include <set>
#include <string>

enum class SaveResult { Saved, CouldNotCreate, WriteFailed };

// The alert text for a failed save: "Error opening file." or "Error writing file.";
// null for Saved.
const char* saveErrorMessage(SaveResult result);

// Why this thread's last failed SafeFile open or commit failed, as the system put it ("No
// space left on device", "Permission denied", "Is a directory"); empty when it could not
// tell. Command-line programs add it to their one failure line.
std::string saveFailureReason();
// saveErrorMessage with that reason after it: "Error opening file. (Permission denied)".
std::string saveFailureText(SaveResult result);
// The alert for a failed save of path: saveErrorMessage, then the path and the reason on a
// line of their own ("Error opening file.\n/tmp/a/bee.bmp: No such file or directory").
std::string saveFailureAlert(const std::string& path, SaveResult result);

// For the whole process from now on: no save replaces a file, also one that appears while
// the save is under way. The final rename refuses an existing target (the reason is "File
// exists"), and a file is never written in place.
void refuseReplacing();

// Temporaries that a signal may have to remove. Every SafeFile registers its temporary here
// from before it exists until it is renamed or removed; a program that writes a temporary by
// other means (an encoder that opens the file by name, say) registers it the same way, with
// the TemporaryName below. The registry is a fixed table read without locks, so a signal
// handler may walk it.
class TemporaryName {
public:
    // Registers path; false when the table is full or the process is ending on a second signal,
    // in which case the file must not be made.
    bool hold(const std::string& path);
    // Forgets the name (call it once the file is renamed or removed).
    void release();
    TemporaryName() = default;
    ~TemporaryName() { release(); }
    TemporaryName(const TemporaryName&) = delete;
    TemporaryName& operator=(const TemporaryName&) = delete;

private:
    int slot = -1;
};

// While a TemporaryGuard lives, this thread takes no interrupt and a second signal on another
// thread waits for it: make, register, rename and unregister a temporary inside one, so a
// second signal never finds a file that exists but is not registered, or a registered name
// already renamed to its final one. Keep it short: a system call or two.
class TemporaryGuard {
public:
    TemporaryGuard();
    ~TemporaryGuard();
    TemporaryGuard(const TemporaryGuard&) = delete;
    TemporaryGuard& operator=(const TemporaryGuard&) = delete;
    // False when a second signal is ending the process: make no file then.
    bool open() const { return admitted; }

private:
    bool admitted = false;
    sigset_t previous;
};

// SIGINT, SIGTERM and SIGHUP for programs that save long runs of files. After
// catchInterrupts() the first of them only records itself: interruptSignal() returns it and
// interruptWakeFd() becomes readable (for a thread that waits in poll), so the program's loop
// stops between files, lets its SafeFiles commit or abandon as usual, syncs, says
// "interrupted after ..." and exits with 128 + the signal. A second one while it does so
// removes every registered temporary with unlink(2) and ends the process at once with
// _exit(128 + the signal): files already renamed are whole, the rest are gone.
void catchInterrupts();
int interruptSignal();  // 0 while none came
int interruptWakeFd();
// Removes every registered temporary; async-signal-safe. For the handler, and for tests.
void removeRegisteredTemporaries();

// True when path is a temporary a SafeFile made whose writer is gone: its name is a
// temporary's of target (a dot, the target's name, a dot and six characters), it is a regular
// file, unchanged for minAgeSeconds, and nothing holds its lock.
bool temporaryOfGoneWriter(const std::string& path, const std::string& target, long minAgeSeconds);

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
    // The temporary is locked (flock) while it is open: see temporaryOfGoneWriter.
    FILE* open(const char* mode);
    // The same, but never in place: in a folder the user may not write it fails (with the
    // folder's "Permission denied"), for files that are unplayable until their last byte.
    FILE* openBeside(const char* mode);
    FILE* stream() const { return file; }
    // The file open() made: the temporary, or the target itself when written in place. A
    // library that writes by name may write it there; commit() then syncs and renames it.
    const std::string& writtenPath() const { return temporary.empty() ? target : temporary; }
    // Flushes, syncs (unless a DeferredSync lives) and closes the temporary, then renames it
    // over the target; WriteFailed when any write, the flush, the sync, the close or the rename
    // failed. On any failure the temporary is removed and the target is untouched, except for
    // a file written in place.
    SaveResult commit();
    void abandon();

private:
    FILE* openInPlace(const char* mode);
    FILE* openAs(const char* mode, bool mayWriteInPlace);

    std::string target;
    std::string temporary;
    TemporaryName registered;
    FILE* file = nullptr;
    bool inPlace = false;
};
