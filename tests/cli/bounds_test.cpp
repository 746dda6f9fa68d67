// Inputs that once made the program run without end, each run by the real program under a CPU,
// memory and alarm bound (tests/support/bounded_run.h): it must end on its own, with the status
// and the message a user can act on, within the bounds.
#include <gtest/gtest.h>

#include <string>

#include "tests/cli/cli_harness.h"
#include "tests/support/bounded_run.h"
#include "tests/support/scratch_dir.h"

namespace kervano::cli::testing {
namespace {

using test_support::BoundedRun;
using test_support::runBounded;
using test_support::ScratchDir;

// The bound every run here is held to: far above what the work needs, far below a runaway. A build
// with AddressSanitizer keeps freed blocks in its quarantine (256 MB by default) beside its shadow
// memory, so its runs stand higher than the program's own needs.
#if defined(__SANITIZE_ADDRESS__)
constexpr long kPeakKb = 1024 * 1024;
#else
constexpr long kPeakKb = 400 * 1024;
#endif

BoundedRun kervano(const std::vector<std::string>& args, const std::string& folder = {}) {
    std::vector<std::string> argv{KERVANO_CLI_PATH};
    argv.insert(argv.end(), args.begin(), args.end());
    return runBounded(argv, {}, folder);
}

// A grouping rule that backtracks without end in a matcher that tries every way (two ways for
// each of 988 letters) is matched in time linear in the id.
TEST(Bounds, AGroupingRuleThatWouldBacktrackForEverIsMatchedInLinearTime) {
    const ScratchDir dir;
    const std::string a(988, 'a');
    const std::string table = dir.write("ids.csv", "id,x1,y1,x2,y2,x3,y3\n" + a + "_1,0,0,1,0,0,1\n" +
                                                       a.substr(1) + "b_2,0,0,2,0,0,2\n");
    const BoundedRun run = kervano({"import", table, "-o", dir.file("out.txt"), "--population", "^(?:a|a)*_([0-9])$"});
    ASSERT_TRUE(run.exited) << run.how();
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.err.find(table + ":3: specimen '" + a.substr(0, 60) +
                           "...': its id does not match --population '^(?:a|a)*_([0-9])$'"),
              std::string::npos)
        << run.err;
    EXPECT_LT(run.peakKb, kPeakKb);

    // The same rule on ids it matches gives their labels.
    dir.write("ids.csv", "id,x1,y1,x2,y2,x3,y3\n" + a + "_1,0,0,1,0,0,1\n" + a + "_2,0,0,2,0,0,2\n");
    const BoundedRun good = kervano({"import", table, "-o", dir.file("out.txt"), "--population", "^(?:a|a)*_([0-9])$"});
    ASSERT_TRUE(good.exited) << good.how();
    EXPECT_EQ(good.exitCode, 0) << good.err;
    const std::string groups = test_support::readBytes(dir.file("out.groups.csv"));
    EXPECT_NE(groups.find("\n1.1.1,1,1,1,"), std::string::npos) << groups;
    EXPECT_NE(groups.find(",2,1,,\n2.1.1,2,1,1,"), std::string::npos) << groups;
    EXPECT_NE(groups.find(",3,2,,\n"), std::string::npos) << groups;
}

// An input without end (a device, a pipe) is read up to a stated bound and refused there: a file
// option, an import and the data files alike.
TEST(Bounds, AnInputWithoutEndIsRefusedAtItsStatedBound) {
    struct Case {
        std::vector<std::string> argv;
        int status;
        std::string message;
    };
    const ScratchDir dir;
    const std::vector<Case> cases{
        {{KERVANO_SIMULATE_PATH, "--g-matrix", "/dev/zero", "--prefix", dir.file("sim")}, 2,
         "simulate: --g-matrix: /dev/zero:1: a line longer than 1 MB, the longest --g-matrix reads; check that this "
         "is the file you meant\n"},
        {{KERVANO_CLI_PATH, "import", "/dev/zero", "-o", dir.file("out.txt")}, 1,
         "kervano: import: /dev/zero:1: a line longer than 64 MB, the longest import reads; check that this is the "
         "file you meant\nnothing was written\n"},
        {{KERVANO_CLI_PATH, "open", "/dev/zero"}, 1, "KERVANO: Incorrect file or format not supported by KERVANO.\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.argv[1] + " " + c.argv[2]);
        const BoundedRun run = runBounded(c.argv, {}, dir.path());
        ASSERT_TRUE(run.exited) << run.how();
        EXPECT_EQ(run.exitCode, c.status);
        EXPECT_EQ(run.err.substr(0, c.message.size()), c.message) << run.err;
        EXPECT_LT(run.peakKb, kPeakKb);
    }
    EXPECT_EQ(dir.names(), std::vector<std::string>{});
}

// A report written to a device or a pipe is never read back: not for a pane the batch does not
// show, not to print it. What reaches standard output is the report once.
TEST(Bounds, AReportToADeviceOrAPipeIsNeverReadBack) {
    const ScratchDir dir;
    const std::string phenotypes = std::string(KERVANO_DATA_DIR) + "/sample-phenotypes.txt";
    const std::string points = std::string(KERVANO_DATA_DIR) + "/sample-points.txt";

    const BoundedRun full = kervano({"open", phenotypes, "halfsib", "-q", "-o", "/dev/full"}, dir.path());
    ASSERT_TRUE(full.exited) << full.how();
    EXPECT_EQ(full.exitCode, 1);
    EXPECT_NE(full.err.find("/dev/full could not be written completely: No space left on device"), std::string::npos)
        << full.err;
    EXPECT_LT(full.peakKb, kPeakKb);

    const BoundedRun gmatrix =
        kervano({"open", phenotypes, "gmatrix", "-q", "-o", "/dev/stdout", "--bootstrap", "10"}, dir.path());
    ASSERT_TRUE(gmatrix.exited) << gmatrix.how();
    EXPECT_EQ(gmatrix.exitCode, 0) << gmatrix.err;
    const BoundedRun gmatrixFile =
        kervano({"open", phenotypes, "gmatrix", "-q", "-o", dir.file("g.txt"), "--bootstrap", "10"}, dir.path());
    ASSERT_EQ(gmatrixFile.exitCode, 0) << gmatrixFile.err;
    EXPECT_EQ(gmatrix.out, phenotypes + ": phenotypes\n" + test_support::readBytes(dir.file("g.txt")));
    EXPECT_LT(gmatrix.peakKb, kPeakKb);

    // Without -q the report is printed; written to standard output already, it is not printed again.
    const BoundedRun dist = kervano({"open", points, "dist", "-o", "/dev/stdout"}, dir.path());
    ASSERT_TRUE(dist.exited) << dist.how();
    EXPECT_EQ(dist.exitCode, 0) << dist.err;
    const BoundedRun distFile = kervano({"open", points, "dist", "-o", dir.file("d.txt")}, dir.path());
    ASSERT_EQ(distFile.exitCode, 0) << distFile.err;
    const std::string report = test_support::readBytes(dir.file("d.txt"));
    const std::string opened = points + ": landmark points\n";
    EXPECT_EQ(static_cast<std::size_t>(dist.outBytes), opened.size() + report.size());
    EXPECT_EQ(dist.out.substr(0, opened.size() + 4096), opened + report.substr(0, 4096));
    EXPECT_LT(dist.peakKb, kPeakKb);
}

}  // namespace
}  // namespace kervano::cli::testing
