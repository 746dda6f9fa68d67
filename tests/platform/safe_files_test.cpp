// Replaced and appended files under faults: each case states the files before, the fault, and
// every file after, byte for byte.
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <thread>

#include "platform/recording_ui.h"
#include "platform/safe_files.h"
#include "platform/services.h"
#include "tests/support/folder_state.h"

namespace kervano {
namespace {

namespace fs = std::filesystem;
using test_support::FolderState;
using test_support::folderState;
using test_support::readBytes;
using test_support::ScratchDir;

// What a call threw: its problem text, or "" when it did not throw.
std::string problemOf(const std::function<void()>& f) {
    // Only a FileError is turned into text; another exception passes through and fails the test
    // that called.
    try {
        f();
    } catch (const FileError& e) {
        return e.problem;
    }
    return "";
}

struct ReplaceCase {
    const char* name;
    std::size_t allowedBytes;  // writes fail with ENOSPC after these
    std::string text;
    std::string problem;  // "" for success
};

TEST(ReplacementFile, AFailedWriteLeavesTheOldFileAndNoTemporaryOne) {
    const std::string big(200000, 'x');  // more than the buffer: written in several pieces
    // std::size_t(-1) is the largest size there is, so those cases never run out of room. The
    // limit of 70000 lies inside the 200000-byte text: the fault comes when part of the new text
    // has already gone out.
    const std::vector<ReplaceCase> cases{
        {"written whole", std::size_t(-1), "new\r\n", ""},
        {"a large text written whole", std::size_t(-1), big, ""},
        {"nothing goes out", 0, "new\r\n", "could not be written completely: No space left on device"},
        {"the disk fills after 3 bytes", 3, "new\r\n", "could not be written completely: No space left on device"},
        {"the disk fills in the second piece", 70000, big, "could not be written completely: No space left on device"},
    };
    for (const ReplaceCase& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        const std::string path = dir.write("report.txt", "old report\r\n");
        FailingWrites disk(c.allowedBytes);
        // Declared after the disk it points to, so it is destroyed first and the disk outlives its
        // use as a service.
        ScopedServices guard(nullptr, &disk);
        EXPECT_EQ(problemOf([&] { replaceFile(path, c.text); }), c.problem);
        // The state covers the whole folder, so a temporary file left behind fails the comparison
        // just as a damaged report would.
        EXPECT_EQ(folderState(dir.path()), (FolderState{{"report.txt", c.problem.empty() ? c.text : "old report\r\n"}}));
    }
}

TEST(ReplacementFile, TargetsThatCannotBeCreatedSayWhy) {
    ScratchDir dir;
    dir.write("keep.txt", "kept");
    fs::create_directory(dir.file("sub"));
    // Taken once the folder is set up: the three refused calls must leave neither a new file nor a
    // changed one.
    const FolderState before = folderState(dir.path());
    EXPECT_EQ(problemOf([&] { replaceFile(dir.file("sub"), "x"); }), "could not be created: Is a directory");
    EXPECT_EQ(problemOf([&] { replaceFile(dir.file("none/r.txt"), "x"); }),
              "could not be created: No such file or directory");
    EXPECT_EQ(problemOf([&] { replaceFile(dir.file("keep.txt/r.txt"), "x"); }), "could not be created: Not a directory");
    EXPECT_EQ(folderState(dir.path()), before);
    try {
        // The first expectation above has shown that this call throws. Here the same error is
        // looked at in full: reason() puts the path before the problem text, and the number and
        // description are those of a path/file access error.
        replaceFile(dir.file("sub"), "x");
    } catch (const FileError& e) {
        EXPECT_EQ(e.reason(), dir.file("sub") + " could not be created: Is a directory");
        EXPECT_EQ(e.number, err::PathFileAccess);
        EXPECT_EQ(e.description, "Path/File access error");
    }
}

// As a plain create would: 0666 less the umask, whatever mode the file it replaces had.
TEST(ReplacementFile, PermissionsFollowTheUmask) {
    ScratchDir dir;
    const std::string path = dir.write("r.txt", "old");
    ::chmod(path.c_str(), 0600);
    // The expected modes are 0644, 0600 and 0664. The file starts as 0600, so the first round
    // would fail if the old mode were carried over.
    for (const mode_t mask : {mode_t{022}, mode_t{077}, mode_t{002}}) {
        // The umask belongs to the whole process, so the previous one is put back before an ASSERT
        // can leave the test.
        const mode_t previous = ::umask(mask);
        replaceFile(path, "new");
        ::umask(previous);
        struct stat st {};
        ASSERT_EQ(::stat(path.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0666 & ~mask) << "umask " << mask;
    }
}

TEST(ReplacementFile, ALinkKeepsPointingAtTheReplacedFileAndADeviceStaysADevice) {
    ScratchDir dir;
    fs::create_directory(dir.file("real"));
    dir.write("real/r.txt", "old");
    // The link's text is relative and is resolved from the folder the link lies in. It must read
    // the same afterwards, with the new bytes found in the file under real.
    fs::create_symlink("real/r.txt", dir.file("r.txt"));
    replaceFile(dir.file("r.txt"), "new");
    EXPECT_EQ(folderState(dir.path()), (FolderState{{"r.txt", "-> real/r.txt"}, {"real", "<folder>"}}));
    EXPECT_EQ(folderState(dir.file("real")), (FolderState{{"r.txt", "new"}}));
    // The skip leaves the test at this point, when the link has already been checked.
    if (!fs::is_character_file("/dev/null")) GTEST_SKIP() << "no /dev/null";
    // Renaming a temporary file over the device would turn it into a plain file, so it has to be
    // written in place.
    replaceFile("/dev/null", "into the void");
    EXPECT_TRUE(fs::is_character_file("/dev/null"));
}

// A name near the longest a folder takes still gets a temporary file beside it.
TEST(ReplacementFile, ALongNameIsReplacedToo) {
    ScratchDir dir;
    // Common file systems take names of up to 255 bytes. A leading dot and ".tmp-" around the full
    // 250 already make 256, before the process id and the number, so the temporary name cannot
    // carry the whole target name.
    const std::string name(250, 'n');
    dir.write(name, "old");
    replaceFile(dir.file(name), "new");
    EXPECT_EQ(folderState(dir.path()), (FolderState{{name, "new"}}));
}

// The id of a process that has ended.
pid_t goneProcess() {
    const pid_t pid = ::fork();
    // _exit skips the exit handlers and the flushing of buffers the child copied from the test
    // process, so no output appears twice.
    if (pid == 0) ::_exit(0);
    // Until it is waited for, an ended child remains as a zombie whose id still counts as
    // existing; only the wait makes the id a gone one.
    int status = 0;
    ::waitpid(pid, &status, 0);
    return pid;
}

// Left over by runs that were killed mid-write: the next replacement in the folder removes the
// temporary files of this naming whose process is gone, and nothing else.
TEST(ReplacementFile, TheNextReplacementRemovesTheTemporaryFilesOfGoneProcessesOnly) {
    ScratchDir dir;
    const std::string gone = std::to_string(goneProcess());
    // The parent of the test process is a process other than this one and is expected to outlive
    // the test, so its id stands for a writer that still runs.
    const std::string alive = std::to_string(::getppid());
    dir.write("r.txt", "old");
    // The naming is a dot, a file name, ".tmp-", a process id, a dash and a number. The file name
    // in it need not be the one being replaced: the leftover of other.csv below goes too.
    dir.write(".r.txt.tmp-" + gone + "-123", "stale");
    dir.write(".other.csv.tmp-" + gone + "-9", "stale too");
    dir.write(".r.txt.tmp-" + alive + "-5", "its process runs");
    const std::string locked = dir.write(".r.txt.tmp-" + gone + "-7", "held by a writer this host cannot see");
    // Three near misses follow, each with one part wrong: a letter where the number belongs, no
    // leading dot, and no dash after "tmp". Removing them would delete files that belong to
    // somebody else.
    dir.write(".r.txt.tmp-" + gone + "-x", "not of this naming");
    dir.write("r.txt.tmp-" + gone + "-1", "not hidden: not of this naming");
    dir.write(".r.txt.tmp" + gone + "-1", "not of this naming either");
    // The name fits, but this is a folder, and the link below fits as well; only plain files may
    // be removed. Both the link and the file it points to have to survive.
    fs::create_directory(dir.file(".d.tmp-" + gone + "-1"));
    dir.write("target.txt", "kept");
    fs::create_symlink("target.txt", dir.file(".l.tmp-" + gone + "-1"));
    // An flock belongs to this particular open of the file, so another open conflicts with it even
    // within the same process. That is how one test can play the foreign writer whose process id
    // looks gone.
    const int held = ::open(locked.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);

    replaceFile(dir.file("r.txt"), "new");
    ::close(held);

    // Of everything written above only two entries are missing, "-123" and the one of other.csv:
    // right naming, plain file, process gone and no lock held.
    EXPECT_EQ(folderState(dir.path()), (FolderState{
                                           {"r.txt", "new"},
                                           {".r.txt.tmp-" + alive + "-5", "its process runs"},
                                           {".r.txt.tmp-" + gone + "-7", "held by a writer this host cannot see"},
                                           {".r.txt.tmp-" + gone + "-x", "not of this naming"},
                                           {"r.txt.tmp-" + gone + "-1", "not hidden: not of this naming"},
                                           {".r.txt.tmp" + gone + "-1", "not of this naming either"},
                                           {".d.tmp-" + gone + "-1", "<folder>"},
                                           {"target.txt", "kept"},
                                           {".l.tmp-" + gone + "-1", "-> target.txt"},
                                       }));
}

// A writer in another process, stopped half way through a report larger than its buffer: what it
// does next is told through a pipe.
struct WriterProcess {
    pid_t pid = -1;
    // The parent's ends of the two pipes: one carries the word to go on, the other the writer's
    // report that half the text is written.
    int toWriter = -1, fromWriter = -1;

    // Starts writing text to path; commits once told to.
    WriterProcess(const std::string& path, const std::string& text) {
        // Index 0 of a pipe is its read end, 1 its write end; "down" runs from parent to child and
        // "up" back.
        int down[2], up[2];
        if (::pipe(down) != 0 || ::pipe(up) != 0) throw std::runtime_error("pipe failed");
        pid = ::fork();
        // The child first closes the parent's ends. If it kept down[1] open itself, its read below
        // would never see the end of the pipe once the parent had closed its side.
        if (pid == 0) {
            ::close(down[1]);
            ::close(up[0]);
            try {
                // The child leaves only through _exit, so it never returns into the test runner.
                // Its status tells how it went: 0 committed, 1 an exception, 2 a pipe that failed
                // or was closed.
                ReplacementFile file(path);
                file.write(text.substr(0, text.size() / 2));
                char c = 'w';
                // Reports that the first half has been handed over, then blocks until finish()
                // sends a byte. While it waits the temporary file exists and the target is
                // untouched.
                if (::write(up[1], &c, 1) != 1 || ::read(down[0], &c, 1) != 1) ::_exit(2);
                file.write(text.substr(text.size() / 2));
                file.commit();
            } catch (...) {
                ::_exit(1);
            }
            ::_exit(0);
        }
        ::close(down[0]);
        ::close(up[1]);
        toWriter = down[1];
        fromWriter = up[0];
        char c = 0;
        // Blocks until the writer has reported, so a constructed WriterProcess is known to be in
        // the middle of its file. If the child ended early, the read gets no byte and this throws.
        if (::read(fromWriter, &c, 1) != 1) throw std::runtime_error("the writer did not start");
    }
    // Closes the pipes but does not wait for the child; call finish() or kill() first, as both of
    // them do.
    ~WriterProcess() {
        ::close(toWriter);
        ::close(fromWriter);
    }
    // Lets it finish; its exit status.
    int finish() {
        const char c = 'c';
        // -1 means that the byte could not be sent or that the writer did not end by itself; other
        // values are its exit status.
        if (::write(toWriter, &c, 1) != 1) return -1;
        int status = 0;
        ::waitpid(pid, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    // SIGKILL cannot be caught, so the writer gets no chance to clean up. Waiting afterwards makes
    // sure its id is gone when this returns, which the next replacement relies on to recognise the
    // leftover.
    void kill() {
        ::kill(pid, SIGKILL);
        int status = 0;
        ::waitpid(pid, &status, 0);
    }
};

TEST(ReplacementFile, AWriterKilledMidWriteLeavesNothingOnceTheNextRunHasWritten) {
    ScratchDir dir;
    dir.write("r.txt", "old");
    {
        // It is killed after 150000 of the 300000 bytes, before commit.
        WriterProcess writer(dir.file("r.txt"), std::string(300000, 'x'));
        writer.kill();
    }
    EXPECT_EQ(readBytes(dir.file("r.txt")), "old");
    // The next run writes a different file: sweeping depends on the folder, not on the target's
    // name.
    replaceFile(dir.file("next.txt"), "next");
    EXPECT_EQ(folderState(dir.path()), (FolderState{{"r.txt", "old"}, {"next.txt", "next"}}));
}

TEST(ReplacementFile, AWriterThatIsStillWritingKeepsItsFile) {
    ScratchDir dir;
    const std::string text(300000, 'y');
    WriterProcess writer(dir.file("r.txt"), text);
    replaceFile(dir.file("other.txt"), "other");
    // Both replacements look for leftovers while the writer's temporary file lies there, and this
    // one has the same target as well. The writer commits last, so its complete text is what
    // remains in r.txt.
    replaceFile(dir.file("r.txt"), "overtaken");
    EXPECT_EQ(writer.finish(), 0);
    EXPECT_EQ(folderState(dir.path()), (FolderState{{"r.txt", text}, {"other.txt", "other"}}));
}

struct AppendCase {
    const char* name;
    FolderState before;
    std::size_t allowedBytes;
    std::string problem;  // of the file named in problemFile
    FolderState after;
};

// Two blocks appended together: both or neither, each file as it was when either fails.
TEST(AppendBlocks, BothOrNeither) {
    const std::string a = "A-block\r\n", b = "B-block\r\n";
    const std::string full = "could not be written completely: No space left on device";
    // The allowance is shared by both files in order. Each block is 9 bytes: 4 tears the first,
    // while a.size() + 2 = 11 lets the first through whole and stops the second after 2 bytes, so
    // the first has to be undone too. A file that was there before, even an empty one, stays; one
    // that the call created goes.
    const std::vector<AppendCase> cases{
        {"both appended", {{"one", "1\r\n"}, {"two", "2\r\n"}}, std::size_t(-1), "", {{"one", "1\r\n" + a}, {"two", "2\r\n" + b}}},
        {"both created", {}, std::size_t(-1), "", {{"one", a}, {"two", b}}},
        {"the first tears", {{"one", "1\r\n"}, {"two", "2\r\n"}}, 4, full, {{"one", "1\r\n"}, {"two", "2\r\n"}}},
        {"the second fails", {{"one", "1\r\n"}, {"two", "2\r\n"}}, a.size() + 2, full, {{"one", "1\r\n"}, {"two", "2\r\n"}}},
        {"files it created are removed", {}, a.size() + 2, full, {}},
        {"an empty file stays empty", {{"one", ""}}, 0, full, {{"one", ""}}},
    };
    for (const AppendCase& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        for (const auto& [name, bytes] : c.before) dir.write(name, bytes);
        FailingWrites disk(c.allowedBytes);
        ScopedServices guard(nullptr, &disk);
        EXPECT_EQ(problemOf([&] { appendBlocks({{dir.file("one"), a}, {dir.file("two"), b}}); }), c.problem);
        EXPECT_EQ(folderState(dir.path()), c.after);
    }
}

TEST(AppendBlocks, ALinkOrAnythingButAFileIsRefusedUntouched) {
    ScratchDir dir;
    const std::string victim = dir.write("victim.txt", "not yours\r\n");
    fs::create_symlink(victim, dir.file("R.dat"));
    fs::create_directory(dir.file("folder"));
    // Opening a FIFO for writing waits for a reader, unless it is opened non-blocking; then it
    // fails at once with ENXIO, "No such device or address".
    ASSERT_EQ(::mkfifo(dir.file("fifo").c_str(), 0600), 0);
    const FolderState before = folderState(dir.path());
    EXPECT_EQ(problemOf([&] { appendBlocks({{dir.file("R.dat"), "block\r\n"}}); }),
              "is a symbolic link, which is never followed; remove it");
    // The first file of two is put back when the second is refused.
    EXPECT_EQ(problemOf([&] { appendBlocks({{dir.file("new.dat"), "x"}, {dir.file("R.dat"), "y"}}); }),
              "is a symbolic link, which is never followed; remove it");
    EXPECT_EQ(problemOf([&] { appendBlocks({{dir.file("folder"), "x"}}); }),
              "could not be opened for appending: Is a directory");
    // A FIFO without a reader neither hangs nor takes the block.
    EXPECT_EQ(problemOf([&] { appendBlocks({{dir.file("fifo"), "x"}}); }),
              "could not be opened for appending: No such device or address");
    // With a reader, it is still no plain file.
    const int reader = ::open(dir.file("fifo").c_str(), O_RDONLY | O_NONBLOCK);
    // The reader lets the open succeed, so the refusal now has to come from looking at the kind of
    // file that was opened.
    EXPECT_EQ(problemOf([&] { appendBlocks({{dir.file("fifo"), "x"}}); }),
              "is not a plain file; only a plain file is appended to");
    ::close(reader);
    // Shows in one comparison that new.dat is gone again, that the link is still a link and that
    // the file it points to has kept its text.
    EXPECT_EQ(folderState(dir.path()), before);
}

// Threads each appending their blocks, with another open of the file holding its lock for a
// while: every block arrives whole and none is lost.
TEST(AppendBlocks, ConcurrentAppendsNeverInterleave) {
    ScratchDir dir;
    const std::string path = dir.file("R.dat");
    // Creates the empty file and opens it apart from the writers. Holding the lock here makes the
    // threads pile up, so that they compete once it is released.
    const int fd = ::open(dir.write("R.dat", "").c_str(), O_RDONLY);
    ASSERT_EQ(::flock(fd, LOCK_EX), 0);
    std::vector<std::thread> writers;
    const std::size_t threads = 4, blocks = 25;
    for (std::size_t t = 0; t < threads; ++t)
        writers.emplace_back([&, t] {
            // One letter per thread, so a foreign byte inside a block shows. With the line end a
            // block is 5002 bytes.
            const std::string block = std::string(5000, static_cast<char>('a' + t)) + "\r\n";
            for (std::size_t i = 0; i < blocks; ++i) appendBlocks({{path, block}});
        });
    ::flock(fd, LOCK_UN);  // until now every writer waited
    ::close(fd);
    for (std::thread& w : writers) w.join();
    const std::string bytes = readBytes(path);
    // 4 * 25 * 5002 = 500200 bytes; a lost or torn block would change the total. It is an ASSERT
    // because the loop below steps through the bytes in whole blocks.
    ASSERT_EQ(bytes.size(), threads * blocks * 5002);
    for (std::size_t at = 0; at < bytes.size(); at += 5002) {
        // The first byte of each block says which letter to expect, since the order in which the
        // threads got their turn is open.
        EXPECT_EQ(bytes.substr(at, 5000), std::string(5000, bytes[at])) << "block at " << at;
        EXPECT_EQ(bytes.substr(at + 5000, 2), "\r\n");
    }
}

}  // namespace
}  // namespace kervano
