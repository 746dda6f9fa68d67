/*
 * Runs whole command lines through runCli and checks the exit status and the text that comes back
 * on three channels: out, err and boxes, the message boxes. A command line is a chain of steps,
 * such as open followed by tree, which work on the data loaded so far. The tests follow that chain
 * through its outcomes: refused before the first step, answered with help, run to the end, or
 * stopped at a step that fails. Expected output names each file exactly as it was passed, so it is
 * built from the same fixture() paths as the arguments.
 */
#include <gtest/gtest.h>

#include "tests/cli/cli_harness.h"

namespace kervano::cli::testing {
namespace {

TEST(CliUsage, BadCommandLinesExitWithTwoBeforeRunningAnything) {
    struct Case {
        std::vector<std::string> args;
        std::string errorPart;
    };
    // An empty argument list counts as a usage error too, so its usage text is looked for in err,
    // while --help prints to out.
    const std::vector<Case> cases{
        {{}, "Usage: kervano"},
        {{"frobnicate"}, "unknown step 'frobnicate'"},
        {{"open"}, "open: name at least one data file"},
        {{"tree", "extra"}, "tree: unexpected argument 'extra'"},
        {{"rwa", "--alpha", "1"}, "rwa: name the report file with -o FILE"},
        {{"demo", "a", "b"}, "demo: unexpected argument 'b'"},
        // An empty name is no file: refused with the reason, not taken for a cancelled dialog.
        {{"open", fixture("phenotypes.txt"), "halfsib", "-o", ""},
         "halfsib: -o '' names no file; give -o the name of the file to write"},
        {{"rwa", "-o", "r.txt", "--csv", ""}, "rwa: --csv '' names no file; give --csv the name of the file to write"},
        {{"demo", "x", "--data", ""}, "demo: --data '' names no folder; give it the folder of the data, or leave it out"},
        // The second step is wrong: nothing may have been loaded or printed.
        {{"open", fixture("four-squares.txt"), "tree", "--bogus"}, "tree: unknown option --bogus"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.errorPart);
        const CliRun r = runCli(c.args);
        EXPECT_EQ(r.status, kExitUsage);
        EXPECT_NE(r.err.find(c.errorPart), std::string::npos) << r.err;
        // In the last case open is valid and would print "landmark points" for its file, so an
        // empty out shows that the whole line is checked before the first step runs.
        EXPECT_EQ(r.out, "");
    }
}

TEST(CliUsage, HelpForTheProgramAndForEveryStep) {
    const CliRun all = runCli({"--help"});
    EXPECT_EQ(all.status, kExitOk);
    EXPECT_NE(all.out.find("Usage: kervano STEP"), std::string::npos);
    for (const char* step : {"open", "tree"}) {
        SCOPED_TRACE(step);
        const CliRun r = runCli({step, "--help"});
        EXPECT_EQ(r.status, kExitOk);
        EXPECT_NE(r.out.find(std::string("Usage: kervano ")), std::string::npos);
        // The two leading spaces tie the match to an indented entry, since the bare word could
        // also turn up in running text.
        EXPECT_NE(all.out.find(std::string("  ") + step), std::string::npos) << "overview lists " << step;
    }
}

TEST(CliOpenTree, LoadsBothKindsAndPrintsTheTrees) {
    const CliRun r = runCli({"open", fixture("four-squares.txt"), fixture("phenotypes.txt"), "tree"});
    EXPECT_EQ(r.status, kExitOk) << r.err << r.boxes;
    EXPECT_EQ(r.boxes, "");
    const std::string expected = fixture("four-squares.txt") + ": landmark points\n" + fixture("phenotypes.txt") +
                                 ": phenotypes\n"
                                 "Landmark data\n"
                                 "  Dataset 0\n"
                                 "    Population 0.1\n"
                                 "      Family 0.1.1\n"
                                 "        Individual 0.1.1.1: 4 points\n"
                                 "        Individual 0.1.1.2: 4 points\n"
                                 "    Population 0.2\n"
                                 "      Family 0.2.1\n"
                                 "        Individual 0.2.1.1: 4 points\n"
                                 "Phenotype data\n"
                                 "  Dataset 0\n"
                                 "    Population 0.1\n"
                                 "      Family 0.1.1\n"
                                 "        Individual 0.1.1.1: 2 values\n"
                                 "        Individual 0.1.1.2: 1 value\n";
    EXPECT_EQ(r.out, expected);
}

TEST(CliOpenTree, AFileThatFailsToLoadFailsTheStepAndShowsItsMessage) {
    const CliRun r = runCli({"open", fixture("four-squares.txt"), fixture("distances-marker.txt"),
                             fixture("no-such-file.txt"), "tree"});
    EXPECT_EQ(r.status, kExitFailed);
    // The third file is still tried after the second fails, and no tree follows the three lines.
    EXPECT_EQ(r.out, fixture("four-squares.txt") + ": landmark points\n" + fixture("distances-marker.txt") +
                         ": not loaded\n" + fixture("no-such-file.txt") + ": not loaded\n");
    // One box for each of the two files that failed.
    EXPECT_EQ(r.boxes,
              "KERVANO: Incorrect file or format not supported by KERVANO.\n"
              "KERVANO: Incorrect file or format not supported by KERVANO.\n");
    EXPECT_NE(r.err.find("step 'open' failed; later steps were not run"), std::string::npos);
}

}  // namespace
}  // namespace kervano::cli::testing
