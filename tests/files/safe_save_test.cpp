/*
 * Runs SafeFile and the functions around it against real files in scratch folders. Text goes to a
 * temporary beside the target and commit moves it into place, so the checks compare the target's
 * content and then the folder's listing, where a leftover temporary would show as an extra name.
 * Many cases go through saveText, which does the open, the write and the commit in that order.
 * Cases that give up permissions, change process-wide settings or raise signals run in a child
 * process, which answers with a string or an exit code.
 */
#include "files/files_support.h"
#include "files/safe_save.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <functional>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <vector>
#include <unistd.h>

namespace {

// Not empty and unlike any text the tests save, so a truncated target shows up as clearly as an
// overwritten one.
const std::string kEarlier = "the earlier file, which a failed save must leave as it was\n";

// A failed write returns without a commit and leaves the clean-up to SafeFile's destructor. Short
// text may still sit in the stream's buffer when fputs succeeds, so a full disk or a size limit
// can first show in what commit returns.
SaveResult saveText(const std::string& target, const std::string& text) {
    SafeFile save(target);
    FILE* file = save.open("w");
    if (file == nullptr) return SaveResult::CouldNotCreate;
    if (std::fputs(text.c_str(), file) < 0) return SaveResult::WriteFailed;
    return save.commit();
}

// The mask drops the file-type bits and keeps the permissions with setuid, setgid and sticky. A
// failed stat gives 0, which no test here expects of an existing file.
mode_t modeOf(const std::string& path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
}

}  // namespace

TEST(SafeSave, CommitReplacesTheTargetAndKeepsItsMode) {
    ScratchFolder folder;
    const std::string target = folder.path("pose.pos");
    writeFile(target, kEarlier);
    // 0640 differs from the 0644 a new file gets under the common umask 022, so a commit that
    // forgot to carry the old mode over would be noticed.
    chmod(target.c_str(), 0640);

    EXPECT_EQ(saveText(target, "new\n"), SaveResult::Saved);
    EXPECT_EQ(readFile(target), "new\n");
    EXPECT_EQ(modeOf(target), 0640u);
    EXPECT_EQ(folder.entries(), std::vector<std::string>{"pose.pos"});

    // A target that did not exist has no mode to keep and must get that of an ordinary create:
    // 0666 without 022 is 0644. The umask belongs to the whole process, so it is put back before
    // anything else runs.
    const mode_t mask = umask(022);
    EXPECT_EQ(saveText(folder.path("fresh.pos"), "x"), SaveResult::Saved);
    umask(mask);
    EXPECT_EQ(modeOf(folder.path("fresh.pos")), 0644u);
}

TEST(SafeSave, AnUncommittedSaveLeavesNothingBehind) {
    ScratchFolder folder;
    const std::string target = folder.path("pose.pos");
    writeFile(target, kEarlier);
    {
        // The inner block ends without a commit, so the destructor alone has to remove the
        // temporary.
        SafeFile save(target);
        FILE* file = save.open("w");
        ASSERT_NE(file, nullptr);
        std::fputs("half a file", file);
        // Without the flush the text could stay in the stream's buffer, and the test would not
        // show that bytes already written stay out of the target.
        std::fflush(file);
        EXPECT_EQ(folder.entries().size(), 2u);  // the temporary sits beside the target
    }
    EXPECT_EQ(readFile(target), kEarlier);
    EXPECT_EQ(folder.entries(), std::vector<std::string>{"pose.pos"});

    // This object is still alive at the last check, so the temporary must be gone through abandon
    // itself and not through the destructor. A commit afterwards has nothing to move and must
    // report that instead of Saved.
    SafeFile abandoned(target);
    ASSERT_NE(abandoned.open("w"), nullptr);
    abandoned.abandon();
    EXPECT_EQ(abandoned.commit(), SaveResult::CouldNotCreate);
    EXPECT_EQ(readFile(target), kEarlier);
    EXPECT_EQ(folder.entries(), std::vector<std::string>{"pose.pos"});
}

// A rename onto the link's own path would put a regular file where the link was and leave the real
// file old, so the link has to be followed before the temporary is moved. lstat looks at the link
// itself, where stat would follow it.
TEST(SafeSave, SavingThroughALinkReplacesTheFileItPointsAt) {
    ScratchFolder folder;
    ASSERT_EQ(mkdir(folder.path("real").c_str(), 0755), 0);
    const std::string real = folder.path("real/pose.pos");
    writeFile(real, kEarlier);
    const std::string link = folder.path("link.pos");
    ASSERT_EQ(symlink(real.c_str(), link.c_str()), 0);

    EXPECT_EQ(saveText(link, "new\n"), SaveResult::Saved);
    struct stat info;
    ASSERT_EQ(lstat(link.c_str(), &info), 0);
    EXPECT_TRUE(S_ISLNK(info.st_mode));
    EXPECT_EQ(readFile(real), "new\n");
    // The listing covers the top level only: real/pose.pos exists but is not named.
    EXPECT_EQ(folder.entries(), (std::vector<std::string>{"link.pos", "real"}));
}

TEST(SafeSave, ALinkToAFileNotYetMadeCreatesThatFileAndStays) {
    const struct {
        const char* name;
        const char* linkTo;  // as stored in the link, relative to the scratch folder when not absolute
        // The file that must exist after the save, relative to the scratch folder.
        const char* created;
    } cases[] = {
        {"relative", "real/pose.pos", "real/pose.pos"},
        {"absolute", nullptr, "real/pose.pos"},
        {"through a second dangling link", "second.pos", "real/second-target.pos"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchFolder folder;
        ASSERT_EQ(mkdir(folder.path("real").c_str(), 0755), 0);
        // Made for every row, so that the expected listing is the same, but only the third row
        // goes through it: link.pos leads to second.pos, which leads to real/second-target.pos.
        ASSERT_EQ(symlink("real/second-target.pos", folder.path("second.pos").c_str()), 0);
        // The scratch folder's path is known only at run time, so the absolute row holds nullptr
        // and gets its link text here.
        const std::string linkTo = c.linkTo != nullptr ? c.linkTo : folder.path(c.created);
        const std::string link = folder.path("link.pos");
        ASSERT_EQ(symlink(linkTo.c_str(), link.c_str()), 0);

        EXPECT_EQ(saveText(link, "new\n"), SaveResult::Saved);
        struct stat info;
        ASSERT_EQ(lstat(link.c_str(), &info), 0);
        EXPECT_TRUE(S_ISLNK(info.st_mode));
        EXPECT_EQ(readFile(folder.path(c.created)), "new\n");
        // A save that followed just one link would have put a regular file in place of second.pos.
        ASSERT_EQ(lstat(folder.path("second.pos").c_str(), &info), 0);
        EXPECT_TRUE(S_ISLNK(info.st_mode));
        EXPECT_EQ(folder.entries(), (std::vector<std::string>{"link.pos", "real", "second.pos"}));
    }

    // Links that lead in a circle lead to no file: nothing is written and both stay.
    ScratchFolder folder;
    // symlink does not ask whether its target exists, so the circle can be closed by the second
    // call.
    ASSERT_EQ(symlink("b.pos", folder.path("a.pos").c_str()), 0);
    ASSERT_EQ(symlink("a.pos", folder.path("b.pos").c_str()), 0);
    EXPECT_EQ(saveText(folder.path("a.pos"), "x"), SaveResult::CouldNotCreate);
    EXPECT_EQ(folder.entries(), (std::vector<std::string>{"a.pos", "b.pos"}));
}

TEST(SafeSave, TargetsThatAreNoFileOrCannotBeMadeAreRefused) {
    ScratchFolder folder;
    ASSERT_EQ(mkdir(folder.path("folder").c_str(), 0755), 0);
    ASSERT_EQ(mkfifo(folder.path("pipe").c_str(), 0644), 0);
    // A plain open of the pipe for writing would wait for a reader, and a rename would replace it
    // with a regular file, so it has to be refused before either. The last row fails because its
    // parent folder does not exist.
    const std::string cases[] = {"", folder.path("folder"), folder.path("folder") + "/", folder.path("pipe"),
                                 folder.path("missing/pose.pos")};
    for (const std::string& target : cases) {
        SCOPED_TRACE("target '" + target + "'");
        EXPECT_EQ(saveText(target, "x"), SaveResult::CouldNotCreate);
    }
    // The listing gives names only; these checks show that the pipe and the folder are still what
    // they were.
    struct stat info;
    ASSERT_EQ(stat(folder.path("pipe").c_str(), &info), 0);
    EXPECT_TRUE(S_ISFIFO(info.st_mode));
    ASSERT_EQ(stat(folder.path("folder").c_str(), &info), 0);
    EXPECT_TRUE(S_ISDIR(info.st_mode));
    EXPECT_EQ(folder.entries(), (std::vector<std::string>{"folder", "pipe"}));
}

TEST(SafeSave, FailuresLeaveTheEarlierFileByteForByte) {
    const struct {
        const char* name;
        Restriction restriction;
        // 0444 matters in the first row: in a locked folder a file that may still be written is
        // saved in place, which would succeed.
        mode_t fileMode;
        SaveResult expected;
    } cases[] = {
        {"folder and file without write permission", Restriction::NoWritePermission, 0444,
         SaveResult::CouldNotCreate},
        {"file-size limit", Restriction::FileSizeLimit, 0666, SaveResult::WriteFailed},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchFolder folder;
        const std::string target = folder.path("pose.pos");
        writeFile(target, kEarlier);
        chmod(target.c_str(), c.fileMode);
        // The restriction must not reach the test runner, so the save happens in the child and its
        // result comes back as text. A null message stands for success and is turned into "saved",
        // which matches neither row.
        const std::string report = runRestricted(c.restriction, folder.root(), [] {}, [&] {
            const char* message = saveErrorMessage(saveText(target, std::string(1000, 'x')));
            return std::string(message != nullptr ? message : "saved");
        });
        EXPECT_EQ(report, saveErrorMessage(c.expected));
        EXPECT_EQ(readFile(target), kEarlier);
        EXPECT_EQ(folder.entries(), std::vector<std::string>{"pose.pos"});
    }
}

TEST(SafeSave, SavesUnderADeferredSyncLandWholeAndFinishSyncsThem) {
    ScratchFolder folder;
    ASSERT_EQ(mkdir(folder.path("a").c_str(), 0755), 0);
    ASSERT_EQ(mkdir(folder.path("b").c_str(), 0755), 0);
    // One MiB is far more than a stream's buffer, so each save takes real writes. The frame number
    // added at the end tells the files apart: frame7 must end in 7.
    const std::string big(1 << 20, 'x');
    {
        // Made before the writers start and finished only after they are joined, so no save is
        // still under way when finish runs.
        DeferredSync deferred;
        std::vector<std::thread> writers;
        for (const char* sub : {"a", "b"}) {
            // sub is captured by value because the loop variable changes while the thread runs;
            // what is captured by reference outlives the join.
            writers.emplace_back([&, sub] {
                for (int frame = 0; frame < 20; ++frame) {
                    const std::string target = folder.path(std::string(sub) + "/frame" + std::to_string(frame));
                    EXPECT_EQ(saveText(target, big + std::to_string(frame)), SaveResult::Saved);
                }
            });
        }
        for (std::thread& writer : writers) writer.join();
        EXPECT_TRUE(deferred.finish());
        // A second call finds the work done and must still report success.
        EXPECT_TRUE(deferred.finish());
    }
    for (const char* sub : {"a", "b"}) {
        for (int frame = 0; frame < 20; ++frame) {
            EXPECT_EQ(readFile(folder.path(std::string(sub) + "/frame" + std::to_string(frame))),
                      big + std::to_string(frame));
        }
    }
    EXPECT_EQ(folder.entries(), (std::vector<std::string>{"a", "b"}));

    // A folder that is gone by the time of the sync cannot be made durable, and finish says so.
    DeferredSync deferred;
    // One save in each folder, so that the sync that works for a cannot hide the one that fails
    // for b.
    EXPECT_EQ(saveText(folder.path("a/frame0"), "again"), SaveResult::Saved);
    EXPECT_EQ(saveText(folder.path("b/frame0"), "again"), SaveResult::Saved);
    // rmdir needs an empty folder. The second save of frame0 replaced the file under the same
    // name, so there are still twenty to remove.
    for (int frame = 0; frame < 20; ++frame) unlink(folder.path("b/frame" + std::to_string(frame)).c_str());
    ASSERT_EQ(rmdir(folder.path("b").c_str()), 0);
    EXPECT_FALSE(deferred.finish());
    EXPECT_EQ(readFile(folder.path("a/frame0")), "again");
}

// A folder the user may not write, holding a file the user may: the file is written in place,
// every write still checked, in each mode the writers open with. A save refused before its
// first write leaves the file as it was.
TEST(SafeSave, AWritableFileInALockedFolderIsWrittenInPlace) {
    // Handed to runRestricted as the set-up, so it changes the child only. By default SIGXFSZ ends
    // the process; ignored, it lets the write past 64 bytes fail with an error, and the text is
    // 1000 bytes long.
    const auto limitFileSize = [] {
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit = {64, 64};
        setrlimit(RLIMIT_FSIZE, &limit);
    };
    // "w+b" also reads, so a file with mode 0222 opens with "wb" but not with "w+b". The row
    // without a file fails because the locked folder lets nobody create one.
    const struct {
        const char* name;
        const char* mode;
        mode_t fileMode;  // 0: no file yet
        std::function<void()> setUp;
        std::string expected;
    } cases[] = {
        {"text", "w", 0666, [] {}, "saved"},
        {"binary", "wb", 0666, [] {}, "saved"},
        {"binary, read back", "w+b", 0666, [] {}, "saved"},
        {"write-only file", "wb", 0222, [] {}, "saved"},
        {"write-only file, read back", "w+b", 0222, [] {}, "Error opening file."},
        {"write fails", "w", 0666, limitFileSize, "Error writing file."},
        {"write fails, read back", "w+b", 0666, limitFileSize, "Error writing file."},
        {"no file yet", "wb", 0, [] {}, "Error opening file."},
    };
    const std::string text(1000, 'x');
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchFolder folder;
        const std::string target = folder.path("pose.pos");
        if (c.fileMode != 0) {
            writeFile(target, kEarlier);
            chmod(target.c_str(), c.fileMode);
        }
        const std::string report = runRestricted(Restriction::NoWritePermission, folder.root(), c.setUp, [&] {
            // Root passes over permission bits, so the folder would not really be locked. This
            // answer matches no row and makes the test fail instead of passing for the wrong
            // reason.
            if (geteuid() == 0) return std::string("still root");
            SafeFile save(target);
            FILE* file = save.open(c.mode);
            SaveResult result = SaveResult::CouldNotCreate;
            if (file != nullptr) result = std::fputs(text.c_str(), file) < 0 ? SaveResult::WriteFailed : save.commit();
            const char* message = saveErrorMessage(result);
            return std::string(message != nullptr ? message : "saved");
        });
        EXPECT_EQ(report, c.expected);
        EXPECT_EQ(folder.entries(), c.fileMode != 0 ? std::vector<std::string>{"pose.pos"} : std::vector<std::string>{});
        if (c.fileMode == 0) continue;
        EXPECT_EQ(modeOf(target), c.fileMode);
        // The mode is compared first and opened up afterwards, since a file left at 0222 could not
        // be read back.
        chmod(target.c_str(), 0666);
        // A failed write has no check of the content: in place, the earlier text may already be
        // cut off when the error comes.
        if (c.expected == "saved") {
            EXPECT_EQ(readFile(target), text);
        } else if (c.expected == "Error opening file.") {
            EXPECT_EQ(readFile(target), kEarlier);
        }
    }
}

// After refuseReplacing no save replaces a file: neither one there at the open nor one made
// between the open and the commit, which the rename then refuses. In a child, since the
// setting is the whole process's.
TEST(SafeSave, RefusingToReplaceHoldsUpToTheRename) {
    ScratchFolder folder;
    writeFile(folder.path("there.pos"), kEarlier);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    // Assertions in the child would not reach the parent's report, so each step has its own exit
    // code. _exit also leaves without the destructor of the copied folder and without running the
    // remaining tests twice.
    if (child == 0) {
        refuseReplacing();
        if (saveText(folder.path("there.pos"), "new\n") != SaveResult::CouldNotCreate) _exit(3);
        if (saveFailureReason() != "File exists") _exit(4);
        // Nothing has this name at the open, so the open succeeds. The file written before the
        // commit then has to be refused there, which gives WriteFailed where the earlier case gave
        // CouldNotCreate.
        SafeFile late(folder.path("late.pos"));
        if (late.open("w") == nullptr || std::fputs("new\n", late.stream()) < 0) _exit(5);
        writeFile(folder.path("late.pos"), kEarlier);
        if (late.commit() != SaveResult::WriteFailed) _exit(6);
        if (saveFailureReason() != "File exists") _exit(7);
        // New names must still be saved after two refusals.
        if (saveText(folder.path("fresh.pos"), "new\n") != SaveResult::Saved) _exit(8);
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // A child ended by a signal has no exit code to compare.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(folder.entries(), (std::vector<std::string>{"fresh.pos", "late.pos", "there.pos"}));
    EXPECT_EQ(readFile(folder.path("there.pos")), kEarlier);
    EXPECT_EQ(readFile(folder.path("late.pos")), kEarlier);
    EXPECT_EQ(readFile(folder.path("fresh.pos")), "new\n");
}

// A temporary is told from one being written by its lock, which its SafeFile holds from the
// open to the commit, and by its age; only a temporary's name of that target counts.
TEST(SafeSave, ATemporaryOfAGoneWriterIsToldByItsNameLockAndAge) {
    ScratchFolder folder;
    const std::string target = folder.path("f_7.png");
    SafeFile save(target);
    ASSERT_NE(save.open("wb"), nullptr);
    // With a minimum age of 0 the age cannot spare this temporary, so the lock must.
    EXPECT_FALSE(temporaryOfGoneWriter(save.writtenPath(), target, 0)) << "its writer is alive";
    // A temporary's name is a dot, the target's name, another dot and six letters or digits. The
    // last four rows each break one part of that: another target, five characters, a hyphen, no
    // leading dot. Their age of 0 leaves the name as the reason for the refusal.
    const struct {
        std::string name;
        long age;
        bool gone;
    } cases[] = {
        {".f_7.png.Ab3xY9", 0, true},
        {".f_7.png.Ab3xY9", 60, false},  // made just now
        {".f_8.png.Ab3xY9", 0, false},
        {".f_7.png.Ab3xY", 0, false},
        {".f_7.png.Ab-xY9", 0, false},
        {"f_7.png.Ab3xY9", 0, false},
    };
    for (const auto& c : cases) {
        // Written without a SafeFile, so nobody holds its lock and it passes for the leftover of a
        // writer that ended.
        writeFile(folder.path(c.name), "half");
        EXPECT_EQ(temporaryOfGoneWriter(folder.path(c.name), target, c.age), c.gone) << c.name << " " << c.age;
        unlink(folder.path(c.name).c_str());
    }
    ASSERT_EQ(save.commit(), SaveResult::Saved);
}

// The first interrupt only records itself; the second removes the temporaries still open and
// ends the process at once with 128 + the signal, leaving what was committed whole.
TEST(SafeSave, ASecondInterruptRemovesOpenTemporariesAndEnds) {
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(signal);
        ScratchFolder folder;
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // Called in the child, so the test runner keeps its own signal handling.
            catchInterrupts();
            SafeFile done(folder.path("done.pos"));
            if (done.open("w") == nullptr || std::fputs("whole\n", done.stream()) < 0 ||
                done.commit() != SaveResult::Saved)
                _exit(3);
            // Two are open at once, so a handler that removed only one would leave a name in the
            // listing.
            SafeFile open1(folder.path("a.pos")), open2(folder.path("b.pos"));
            if (open1.open("w") == nullptr || open2.open("wb") == nullptr) _exit(4);
            // raise returns only after the handler has run, so the recorded signal can be read at
            // once.
            raise(signal);
            if (interruptSignal() != signal) _exit(5);
            char byte = 0;
            // The first signal must also have put a byte here; without one, this read could wait
            // for ever.
            if (read(interruptWakeFd(), &byte, 1) != 1) _exit(6);
            raise(signal);
            // Reached only if the second signal did not end the process.
            _exit(7);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        // SIGINT, 2, gives 130; SIGTERM, 15, gives 143; SIGHUP, 1, gives 129. None of them meets
        // the child's own codes 3 to 7.
        EXPECT_EQ(WEXITSTATUS(status), 128 + signal);
        EXPECT_EQ(folder.entries(), std::vector<std::string>{"done.pos"});
        EXPECT_EQ(readFile(folder.path("done.pos")), "whole\n");
    }
}
