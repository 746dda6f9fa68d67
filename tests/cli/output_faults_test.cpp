// Faults around the files the real program writes: a full disk (a file-size limit in the
// child), a folder as the output, a read-only folder, a planted link for R.dat, a failing
// analysis, an output naming an input, and many runs at once in one folder. Each case gives the
// exit status, the messages, and every file of the folder before and after, byte for byte.
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/recording_ui.h"
#include "tests/cli/cli_harness.h"
#include "tests/support/folder_state.h"

namespace kervano::cli::testing {
namespace {

namespace fs = std::filesystem;
using test_support::FolderState;
using test_support::folderState;
using test_support::ScratchDir;

struct ChildSetting {
    std::optional<rlim_t> fileSizeLimit;  // RLIMIT_FSIZE with SIGXFSZ at its default: the program must fail the write
    bool unprivileged = false;            // run as nobody when the tests run as root
};

struct BinaryRun {
    int status = -1;
    std::string out, err;
};

std::string drain(int fd) {
    std::string text;
    char buf[4096];
    ssize_t n;
    while ((n = ::read(fd, buf, sizeof buf)) > 0) text.append(buf, static_cast<std::size_t>(n));
    ::close(fd);
    return text;
}

// Runs the program in folder (its library from libraryFolder, when given). Its output goes through
// pipes, which no file-size limit touches.
BinaryRun runIn(const std::string& folder, const std::vector<std::string>& args, const ChildSetting& setting = {},
                const std::string& program = KERVANO_CLI_PATH, const std::string& libraryFolder = "") {
    std::vector<std::string> words{program};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    // The environment, made before the fork: the child only calls what is safe after one.
    std::vector<std::string> variables;
    for (char** v = environ; *v; ++v)
        if (libraryFolder.empty() || std::string(*v).rfind("LD_LIBRARY_PATH=", 0) != 0) variables.push_back(*v);
    if (!libraryFolder.empty()) variables.push_back("LD_LIBRARY_PATH=" + libraryFolder);
    std::vector<char*> envp;
    for (std::string& v : variables) envp.push_back(v.data());
    envp.push_back(nullptr);
    int out[2], err[2];
    if (::pipe(out) != 0 || ::pipe(err) != 0) return {};
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(out[1], 1);
        ::dup2(err[1], 2);
        ::close(out[0]);
        ::close(err[0]);
        if (::chdir(folder.c_str()) != 0) ::_exit(126);
        if (setting.fileSizeLimit) {
            ::signal(SIGXFSZ, SIG_DFL);  // the program ignores it itself, so writes fail EFBIG
            const rlimit limit{*setting.fileSizeLimit, *setting.fileSizeLimit};
            ::setrlimit(RLIMIT_FSIZE, &limit);
        }
        if (setting.unprivileged && ::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(125);
        ::execve(argv[0], argv.data(), envp.data());
        ::_exit(127);
    }
    ::close(out[1]);
    ::close(err[1]);
    BinaryRun r;
    r.out = drain(out[0]);
    r.err = drain(err[0]);
    int raw = 0;
    ::waitpid(pid, &raw, 0);
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    return r;
}

const std::string kAffine = "KervanoMorphometry: Compute affine component? [Yes]\n";

// What one clean run of the relative warps on the four squares writes.
struct CleanRun {
    std::string report, loadings, reference, scores;
};
CleanRun cleanRun() {
    ScratchDir dir;
    const BinaryRun r = runIn(dir.path(), {"open", fixture("four-squares.txt"), "rwa", "--affine", "yes", "-q", "-o",
                                           "report.txt", "export-csv", "-o", "scores.csv"});
    EXPECT_EQ(r.status, 0) << r.err;
    const FolderState s = folderState(dir.path());
    return {s.at("report.txt"), s.at("R.dat"), s.at("RefConf.dat"), s.at("scores.csv")};
}

struct FaultCase {
    const char* name;
    FolderState before;  // "<folder>" makes a folder, "-> x" a link, "<read-only folder>" one nobody may write
    std::vector<std::string> args;
    ChildSetting setting;
    int status;
    std::string err;
    FolderState after;
};

// A child that drops to nobody may not reach the build or the fixtures (a clone in a private
// folder): it runs copies of the program, its library and a fixture, in a folder of their own
// that anyone may read.
class ReachableCopies {
public:
    ReachableCopies() {
        const fs::path program(KERVANO_CLI_PATH);
        const fs::path bin = fs::path(dir_.path()) / "bin", lib = fs::path(dir_.path()) / "lib";
        for (const fs::path& folder : {fs::path(dir_.path()), bin, lib}) {
            fs::create_directories(folder);
            readable(folder);
        }
        program_ = (bin / program.filename()).string();
        copy(program, program_);
        for (const auto& entry : fs::directory_iterator(program.parent_path().parent_path() / "lib"))
            if (entry.path().filename().string().rfind("libKervanoGlobal.so", 0) == 0)
                copy(entry.path(), lib / entry.path().filename());
        lib_ = lib.string();
        points_ = dir_.file("four-squares.txt");
        copy(fixture("four-squares.txt"), points_);
    }
    const std::string& program() const { return program_; }
    const std::string& libraryFolder() const { return lib_; }
    const std::string& points() const { return points_; }

private:
    // Whatever the umask of the clone, anyone may read (and run) the copies.
    static void readable(const fs::path& path) {
        using p = fs::perms;
        fs::permissions(path, p::owner_all | p::group_read | p::group_exec | p::others_read | p::others_exec);
    }
    static void copy(const fs::path& from, const fs::path& to) {
        fs::copy_file(from, to);
        readable(to);
    }
    ScratchDir dir_;
    std::string program_, lib_, points_;
};

void make(const std::string& folder, const FolderState& state) {
    for (const auto& [name, what] : state) {
        const std::string path = folder + "/" + name;
        if (what == "<folder>") {
            fs::create_directory(path);
        } else if (what == "<read-only folder>") {
            fs::create_directory(path);
            ::chmod(path.c_str(), 0555);
        } else if (what.rfind("-> ", 0) == 0) {
            fs::create_symlink(what.substr(3), path);
        } else {
            test_support::writeBytes(path, what);
        }
    }
}

TEST(OutputFaults, EveryFileIsWholeOrAsItWas) {
    const CleanRun clean = cleanRun();
    const std::string points = fixture("four-squares.txt");
    const std::vector<std::string> rwa{"open", points, "rwa", "--affine", "yes", "-q", "-o", "report.txt"};
    auto with = [](std::vector<std::string> args, const std::vector<std::string>& more) {
        args.insert(args.end(), more.begin(), more.end());
        return args;
    };
    const std::string unchanged = "; it and the phenotype data are as they were\n";
    const std::string padding(900, 'x');  // R.dat close to the limit of 1000 bytes
    const std::vector<FaultCase> cases{
        {"a full disk under the report",
         {{"report.txt", "old report\r\n"}},
         {"open", points, "dist", "-q", "-o", "report.txt"},
         {100, false},
         1,
         "kervano: dist: the report report.txt could not be written completely: File too large" + unchanged,
         {{"report.txt", "old report\r\n"}}},
        {"a full disk under R.dat: a warning, the report and scores in place, later steps run",
         {{"R.dat", padding}},
         with(rwa, {"export-csv", "-o", "scores.csv"}),
         {1000, false},
         0,
         kAffine + "kervano: rwa: warning: R.dat and RefConf.dat were not appended (R.dat could not be written "
                   "completely: File too large); the report and the scores are in place\n",
         {{"R.dat", padding}, {"report.txt", clean.report}, {"scores.csv", clean.scores}}},
        {"a folder as the report",
         {{"out", "<folder>"}},
         {"open", points, "dist", "-q", "-o", "out"},
         {},
         1,
         "kervano: dist: the report out could not be created: Is a directory" + unchanged,
         {{"out", "<folder>"}}},
        {"a read-only folder",
         {{"ro", "<read-only folder>"}},
         {"open", points, "dist", "-q", "-o", "ro/report.txt"},
         {std::nullopt, true},
         1,
         "kervano: dist: the report ro/report.txt could not be created: Permission denied" + unchanged,
         {{"ro", "<folder>"}}},
        {"a planted link for R.dat",
         {{"R.dat", "-> victim.txt"}, {"victim.txt", "not yours\r\n"}},
         rwa,
         {},
         0,
         kAffine + "kervano: rwa: warning: R.dat and RefConf.dat were not appended (R.dat is a symbolic link, "
                   "which is never followed; remove it); the report and the scores are in place\n",
         {{"R.dat", "-> victim.txt"}, {"victim.txt", "not yours\r\n"}, {"report.txt", clean.report}}},
        {"an analysis that fails keeps the report and the matrix files",
         {{"report.txt", "old report\r\n"}, {"R.dat", "old R\r\n"}, {"RefConf.dat", "old ref\r\n"}},
         {"open", points, "rwa", "-q", "-o", "report.txt"},
         {},
         1,
         // Two squares and a rectangle: only a uniform change, which the warps leave out.
         "KervanoMorphometry: Compute affine component? [No]\n"
         "kervano: rwa: the specimens differ in shape only by a uniform (affine) change, which relative warps without "
         "the affine component leave out: include it (rwa --affine yes, Yes to \"Compute affine component?\" in the "
         "window) or look at the uniform component; no report written\n",
         {{"report.txt", "old report\r\n"}, {"R.dat", "old R\r\n"}, {"RefConf.dat", "old ref\r\n"}}},
        {"a report naming the input",
         {{"points.txt", clean.report}},
         {"open", "points.txt", "rwa", "-o", "points.txt"},
         {},
         2,
         "kervano: rwa: points.txt is the input points.txt; write the output to a new name, the input stays as it is\n",
         {{"points.txt", clean.report}}},
    };
    std::optional<ReachableCopies> copies;
    for (const FaultCase& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        ::chmod(dir.path().c_str(), 0755);  // for the unprivileged run
        make(dir.path(), c.before);
        if (c.setting.unprivileged && ::geteuid() != 0 && ::access((dir.path() + "/ro").c_str(), W_OK) == 0)
            GTEST_SKIP() << "this user may write into a read-only folder";
        std::vector<std::string> args = c.args;
        std::string program = KERVANO_CLI_PATH, library;
        if (c.setting.unprivileged && ::geteuid() == 0) {
            if (!copies) copies.emplace();
            program = copies->program();
            library = copies->libraryFolder();
            for (std::string& arg : args)
                if (arg == points) arg = copies->points();
        }
        const BinaryRun r = runIn(dir.path(), args, c.setting, program, library);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(folderState(dir.path()), c.after);
        ::chmod((dir.path() + "/ro").c_str(), 0755);
    }
}

// The same steps in-process, with the disk filling after a given number of bytes of the files
// the steps write (the injected system's writes), in the current folder.
class WriteFaults : public ::testing::Test {
protected:
    // The run with writes failing after allowed bytes.
    CliRun runFailing(std::size_t allowed, const std::vector<std::string>& args) {
        FailingWrites disk(allowed);
        ScopedServices guard(nullptr, &disk);
        return runCli(args);
    }
    test_support::CurrentScratchDir dir_;
};

TEST_F(WriteFaults, TheDiskFillsPartWay) {
    const std::string sample = std::string(KERVANO_DATA_DIR) + "/sample-points.txt";
    const std::string rings = fixture("six-rings.txt");
    // Clean runs for the sizes of what is written first.
    ASSERT_EQ(runCli({"open", rings, "rwa", "-q", "-o", "r.txt"}).status, 0);
    ASSERT_EQ(runCli({"open", sample, "uniform", "-q", "-o", "u.txt"}).status, 0);
    const FolderState clean = folderState(dir_.path());
    const std::size_t rwaReport = clean.at("r.txt").size(), uniformReport = clean.at("u.txt").size();
    const std::size_t loadings = clean.at("R.dat").size();
    const std::string full = "could not be written completely: No space left on device";
    struct Case {
        const char* name;
        std::vector<std::string> args;
        std::size_t allowed;
        int status;
        std::string err;
        std::string boxes;
    };
    const std::vector<Case> cases{
        {"the distances report, 100 bytes in",
         {"open", rings, "dist", "-q", "-o", "r.txt"},
         100,
         kExitFailed,
         "kervano: dist: the report r.txt " + full + "; it and the phenotype data are as they were\n",
         ""},
        {"RefConf.dat, once R.dat is written: neither is appended",
         {"open", rings, "rwa", "-q", "-o", "r.txt", "tree"},
         rwaReport + loadings + 10,
         kExitOk,
         "kervano: rwa: warning: R.dat and RefConf.dat were not appended (RefConf.dat " + full +
             "); the report and the scores are in place\n",
         "KervanoMorphometry: Compute affine component? [No]\n"},
        {"an ANOVA block appended to a score report, 50 bytes in",
         {"open", sample, "uniform", "-q", "-o", "u.txt", "halfsib", "--index", "1", "-q", "-o", "u.txt"},
         uniformReport + 50,
         kExitFailed,
         "kervano: halfsib: no report written\n",
         "KervanoGenetics: An error has ocurred while executing the ANOVA:Path/File access error (u.txt " + full +
             ")\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every file as the clean runs left it; a step that succeeds writes the same bytes again.
        for (const auto& [name, bytes] : clean) test_support::writeBytes(dir_.file(name), bytes);
        const FolderState before = folderState(dir_.path());
        struct stat was {};
        ::stat(dir_.file("r.txt").c_str(), &was);
        const CliRun r = runFailing(c.allowed, c.args);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(r.boxes, c.boxes);
        const FolderState after = folderState(dir_.path());
        if (c.status == kExitOk) {
            struct stat now {};
            ::stat(dir_.file("r.txt").c_str(), &now);
            EXPECT_NE(now.st_ino, was.st_ino) << "the report was replaced";
            EXPECT_NE(r.out.find("(shape scores)"), std::string::npos) << "the later step ran";
        }
        EXPECT_EQ(after, before);
    }
}

// The demo writes into a folder only when it is new or empty, marked by an earlier demo, or
// holds exactly an earlier demo's files; otherwise it stops and changes nothing.
TEST(DemoFolder, OnlyANewEmptyOrEarlierDemoFolderIsWritten) {
    ScratchDir dir;
    const std::string folder = dir.file("demo");
    const std::string tail = "; nothing was changed. Name a new or empty folder\n";
    struct Case {
        const char* name;
        FolderState before;
        std::string err;
    };
    const std::vector<Case> cases{
        {"a file of the user's own", {{"notes.txt", "mine"}},
         "kervano: demo: " + folder + " holds files the demo did not write (such as notes.txt)" + tail},
        {"the user's R.dat alone", {{"R.dat", "my loadings"}},
         "kervano: demo: " + folder +
             " holds R.dat and other names the demo writes, but not all of an earlier demo's files: they may be your "
             "own" + tail},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(folder);
        fs::create_directory(folder);
        make(folder, c.before);
        const CliRun r = runCli({"demo", folder});
        EXPECT_EQ(r.status, kExitFailed);
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(folderState(folder), c.before);
    }
    const std::string file = dir.write("plain", "x");
    EXPECT_EQ(runCli({"demo", file}).err, "kervano: demo: " + file + " is not a folder; name a new or empty folder\n");

    // Sample data that cannot be loaded: no folder is made for a demo that cannot start.
    fs::remove_all(folder);
    const CliRun noData = runCli({"demo", folder, "--data", dir.file("nowhere")});
    EXPECT_EQ(noData.status, kExitFailed);
    EXPECT_EQ(noData.err, "kervano: demo: cannot load the sample data " + dir.file("nowhere") +
                              "/sample-points.txt; nothing was written (name with --data a folder that holds "
                              "sample-points.txt, or leave it out for the bundled sample)\n");
    EXPECT_FALSE(fs::exists(folder));

    // A new folder, then the same again (its marker), then one that holds a user's file beside
    // the marker: each run leaves the demo's files whole, R.dat one block, the other file as it was.
    fs::remove_all(folder);
    const std::vector<std::string> demo{"demo", folder, "--data", KERVANO_DATA_DIR};
    ASSERT_EQ(runCli(demo).status, kExitOk);
    const FolderState first = folderState(folder);
    EXPECT_EQ(first.at(".kervano-demo"), "");
    ASSERT_EQ(runCli(demo).status, kExitOk);
    test_support::writeBytes(folder + "/notes.txt", "mine");
    ASSERT_EQ(runCli(demo).status, kExitOk);
    FolderState expected = first;
    expected["notes.txt"] = "mine";
    EXPECT_TRUE(folderState(folder) == expected) << "the demo's reports differ from one run to the next";
    // An earlier demo's whole set of files without the marker (a demo from before it) is its own.
    fs::remove(folder + "/notes.txt");
    fs::remove(folder + "/.kervano-demo");
    ASSERT_EQ(runCli(demo).status, kExitOk);
    EXPECT_TRUE(folderState(folder) == first);
}

// Eight runs at a time, twenty each, appending to one R.dat and RefConf.dat and replacing one
// distances report and one relative-warps report: every block arrives whole (the matrix files
// are one run's blocks, 160 times over; each is larger than a pipe's or stdio's buffer) and each
// report is one run's whole report.
TEST(OutputFaults, ManyRunsAtOnceInOneFolder) {
    const std::string command = "'" + std::string(KERVANO_CLI_PATH) + "' open '" + fixture("six-rings.txt") +
                                "' dist -q -o distances.txt rwa -q -o report.txt >/dev/null 2>&1";
    ScratchDir one;
    ASSERT_EQ(runIn(one.path(), {"-c", command}, {}, "/bin/sh").status, 0);
    const FolderState clean = folderState(one.path());
    ASSERT_GT(clean.at("R.dat").size(), 65536u);

    ScratchDir dir;
    std::vector<pid_t> children;
    const std::string script = "for i in $(seq 20); do " + command + " || echo failed >&2; done";
    for (int p = 0; p < 8; ++p) {
        const pid_t pid = ::fork();
        if (pid == 0) {
            if (::chdir(dir.path().c_str()) != 0) ::_exit(126);
            ::execl("/bin/sh", "sh", "-c", script.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        children.push_back(pid);
    }
    for (const pid_t pid : children) {
        int raw = 0;
        ::waitpid(pid, &raw, 0);
        EXPECT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == 0);
    }
    FolderState expected = clean;
    for (const char* name : {"R.dat", "RefConf.dat"}) {
        expected[name].clear();
        for (int i = 0; i < 160; ++i) expected[name] += clean.at(name);
    }
    EXPECT_TRUE(folderState(dir.path()) == expected) << "a block or a report is torn, or a temporary file is left";
}

}  // namespace
}  // namespace kervano::cli::testing
