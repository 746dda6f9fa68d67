// Faults on the input side, through the real program: inputs that are pipes, FIFOs and standard
// input, options out of range, control bytes in data, a dataset beyond the 16-bit counts. For
// each: the exit status, what the program printed, and every file of its folder before and after.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <sys/wait.h>

#include "data/simulator.h"
#include "tests/cli/cli_harness.h"
#include "tests/support/scratch_dir.h"

namespace kervano::cli::testing {
namespace {

namespace fs = std::filesystem;
using test_support::readBytes;
using test_support::ScratchDir;

using Files = std::map<std::string, std::string>;  // name -> bytes, regular files only

// The keys are bare file names, so maps taken from different scratch folders can be compared.
// FIFOs and subfolders are skipped. Comparing two maps with == checks names and contents together:
// a file added, removed or changed by one byte makes them differ.
Files filesOf(const std::string& folder) {
    Files files;
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.is_regular_file()) files[entry.path().filename()] = readBytes(entry.path().string());
    return files;
}

// The initial -1 is no exit status a process can return, so an Outcome that was not filled in
// cannot pass for a finished run.
struct Outcome {
    int status = -1;
    std::string out, err;
};

// Runs script with bash in folder, $K naming the program; its output is captured elsewhere.
Outcome runScript(const std::string& folder, const std::string& script) {
    // The script and its captured output live in a second folder, so filesOf(folder) shows only
    // what the test and the program put there.
    ScratchDir capture;
    // A failed cd exits with 99, which no test here expects, instead of running the script in the
    // wrong folder. K is set on a line of its own before the script, which uses it as "$K".
    const std::string path = capture.write("run.sh", "cd '" + folder + "' || exit 99\nK='" + KERVANO_CLI_PATH + "'\n" + script + "\n");
    // std::system starts sh, so bash is named outright: the scripts use <(...) and $'...', which
    // plain sh need not know. With standard input on /dev/null, a run that reads it by mistake
    // meets the end of input instead of waiting; a script's own < or | overrides this.
    const std::string command = "bash '" + path + "' >'" + capture.file("out") + "' 2>'" + capture.file("err") + "' </dev/null";
    const int raw = std::system(command.c_str());
    // WEXITSTATUS means something only after a normal exit, hence the test before it. The two
    // files are read while the result is built, before capture goes out of scope.
    return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, readBytes(capture.file("out")), readBytes(capture.file("err"))};
}

// 5 000 individuals: 5 populations of 50 families of 20, far more than a first 64 KiB holds.
std::string largePhenotypes() {
    sim::SimulationSettings settings;
    settings.populations = 5;
    settings.families = 50;
    settings.individuals = 20;
    ScratchDir dir;
    sim::writePhenotypesFile(dir.file("p.txt"), sim::simulate(settings));
    return readBytes(dir.file("p.txt"));
}

// The dataset and its reference report are made once for the suite and shared as static pointers,
// since simulating and analysing 5 000 individuals for each test would be slow. SetUpTestSuite
// allocates them, TearDownTestSuite deletes them, and the tests must only read them.
struct InputFaults : ::testing::Test {
    static void SetUpTestSuite() {
        phenotypes = new std::string(largePhenotypes());
        // The half-sib report of the regular file: what every other way of reading must give.
        ScratchDir dir;
        dir.write("p.txt", *phenotypes);
        // A failed run ends the set-up here with report still null; deleting a null pointer later
        // does nothing.
        const Outcome r = runScript(dir.path(), "\"$K\" open p.txt halfsib -o h.txt -q");
        ASSERT_EQ(r.status, 0) << r.err;
        report = new std::string(readBytes(dir.file("h.txt")));
    }
    static void TearDownTestSuite() {
        delete phenotypes;
        delete report;
    }
    static std::string* phenotypes;
    static std::string* report;
};
std::string* InputFaults::phenotypes = nullptr;
std::string* InputFaults::report = nullptr;

TEST_F(InputFaults, APipeAFifoAndStandardInputReadEveryIndividual) {
    // The dataset must be larger than 65 536 bytes, or a reader that stopped after one pipe buffer
    // could still get the whole of it. The next check does the same for the report: population 5
    // comes last in the data and would be lost first.
    ASSERT_GT(phenotypes->size(), std::size_t{1} << 16);
    ASSERT_NE(report->find("[Analysis Pop#5]"), std::string::npos) << "five populations in the report:\n" << *report;
    struct Case {
        const char* name;
        std::string script;
        std::string out;
    };
    // Bash names a <(...) input /dev/fd/N with a number that can vary, so sed replaces it; the
    // status of that script is sed's, and a failed run shows in the output and the files instead.
    // Opening a FIFO waits for the other end, so its writer runs in the background, and s keeps
    // the program's status across the rm.
    const std::vector<Case> cases{
        {"a pipe", "\"$K\" open <(cat p.txt) halfsib -o h.txt -q | sed 's|^/dev/fd/[0-9]*|PIPE|'", "PIPE: phenotypes\n"},
        {"a FIFO with one writer", "mkfifo fifo && { cat p.txt >fifo & } && \"$K\" open fifo halfsib -o h.txt -q; s=$?; rm fifo; exit $s",
         "fifo: phenotypes\n"},
        {"standard input", "\"$K\" open - halfsib -o h.txt -q <p.txt", "-: phenotypes\n"},
        {"standard input from a pipe", "cat p.txt | \"$K\" open - halfsib -o h.txt -q", "-: phenotypes\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        dir.write("p.txt", *phenotypes);
        const Outcome r = runScript(dir.path(), c.script);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.err, "");
        // The report must equal the one from the regular file byte for byte, although the input
        // has another name in these runs, and p.txt must be left as it was.
        EXPECT_EQ(filesOf(dir.path()), (Files{{"p.txt", *phenotypes}, {"h.txt", *report}}));
    }
    // Every individual is in the tree, the last one too.
    ScratchDir dir;
    dir.write("p.txt", *phenotypes);
    const Outcome tree = runScript(dir.path(), "\"$K\" open <(cat p.txt) tree | grep -c '^        Individual '");
    EXPECT_EQ(tree.out, "5000\n");
}

// Nothing runs and nothing is written: the exit status 2 and the option's range.
TEST_F(InputFaults, OptionsOutOfRangeStopBeforeAnythingRuns) {
    // The options go into the script unquoted, so bash splits them and turns $'\e[2J' into a real
    // escape byte, which the message must show as \x1b. The numbers lie past what their types
    // hold: 1e400 overflows a double, and 18446744073709551616 is 2^64, one above the largest
    // seed.
    const std::vector<std::pair<std::string, std::string>> cases{
        {"rwa -o r.txt --alpha 1e400", "rwa: --alpha takes a number from -100 to 100, not '1e400' (try 'kervano rwa --help')"},
        {"rwa -o r.txt --alpha nan", "rwa: --alpha takes a number from -100 to 100, not 'nan' (try 'kervano rwa --help')"},
        {"rwa -o r.txt --alpha -inf", "rwa: --alpha takes a number from -100 to 100, not '-inf' (try 'kervano rwa --help')"},
        {"rwa -o r.txt --alpha 1.5x", "rwa: --alpha takes a number from -100 to 100, not '1.5x' (try 'kervano rwa --help')"},
        {"halfsib -o h.txt --index 1e400",
         "halfsib: --index must be a number from 1 to the number of values of the first specimen, not '1e400' (try "
         "'kervano halfsib --help')"},
        {"fullsib -o h.txt --index 99999999999999999999",
         "fullsib: --index must be a number from 1 to the number of values of the first specimen, not "
         "'99999999999999999999' (try 'kervano fullsib --help')"},
        {"rwa -o r.txt plot grid -o g.png --magnify 1e400",
         "plot: --magnify takes a number above 0, at most 1000, not '1e400' (try 'kervano plot --help')"},
        {"gmatrix -o g.txt --seed 18446744073709551616",
         "gmatrix: --seed takes a whole number from 0 to 18446744073709551615, not '18446744073709551616' (try 'kervano "
         "gmatrix --help')"},
        {"gmatrix -o g.txt --bootstrap -0",
         "gmatrix: --bootstrap takes a number of resamples from 0 to 1000000, not '-0' (try 'kervano gmatrix --help')"},
        {"plot $'\\e[2J' -o x.png",
         "plot: unknown picture '\\x1b[2J' (scores, grid, superimposition, size, genetics, genetic-axis, permutations or power-curve) (try 'kervano plot --help')"},
    };
    for (const auto& [args, message] : cases) {
        SCOPED_TRACE(args);
        ScratchDir dir;
        dir.write("p.txt", "[KERVANO-PHENOTYPES]\r\n1.1.1\r\n2.5\r\n");
        const Files before = filesOf(dir.path());
        const Outcome r = runScript(dir.path(), "\"$K\" open p.txt " + args);
        EXPECT_EQ(r.status, 2);
        // A successful open prints a line such as "p.txt: phenotypes", so empty output shows that
        // the options of the later steps were checked before even the first step ran.
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, "kervano: " + message + "\n");
        EXPECT_EQ(filesOf(dir.path()), before);
    }
}

// A file refused part-way is named at its faulty line as an editor numbers it, and loads nothing.
TEST_F(InputFaults, OpenAThenAFaultyBRefusesB) {
    ScratchDir dir;
    dir.write("a.txt", "[KERVANO-POINTS]\r\n1.1.1\r\n0 0\r\n1 0\r\n1 1\r\n0 1\r\n");
    dir.write("b.txt", "[KERVANO-POINTS]\r\n1.1.1\r\n5 5\r\n6 5\r\n6 6\r\n5 6\r\n1.1.2\r\n5;5\r\n");
    const Outcome both = runScript(dir.path(), "\"$K\" open a.txt b.txt tree");
    EXPECT_EQ(both.status, 1);
    EXPECT_EQ(both.err, "KERVANO: An error has ocurred reading line 8 of b.txt: \n  - Individual No. 1.1.2\n"
                        "  - Invalid line format [ 5;5 ]\nkervano: step 'open' failed; later steps were not run\n");
    // The step failed, so tree did not run.
    EXPECT_EQ(both.out, "a.txt: landmark points\nb.txt: not loaded\n");
}

TEST_F(InputFaults, ControlBytesOfTheDataAreEscapedInMessages) {
    struct Case {
        const char* name;
        std::string file, err;
    };
    const std::vector<Case> cases{
        {"a value line", "[KERVANO-PHENOTYPES]\r\n1.1.1\r\n\x1b[2Jgone\r\n",
         "KERVANO: An error has ocurred reading line 3 of d.txt: \n  - Individual No. 1.1.1\n"
         "  - Invalid line format [ \\x1b[2Jgone ]\n"},
        {"a point line and its individual", "[KERVANO-POINTS]\r\n1.1.1\r\n1,2\x07\r\n",
         "KERVANO: An error has ocurred reading line 3 of d.txt: \n  - Individual No. 1.1.1\n"
         "  - Invalid line format [ 1,2\\x07 ]\n"},
        {"a lone LF and a C1 control", "[KERVANO-PHENOTYPES]\r\n1.1.1\r\n2\n\xc2\x9b" "31m\r\n",
         "KERVANO: An error has ocurred reading line 3 of d.txt: \n  - Individual No. 1.1.1\n"
         "  - Invalid line format [ 2\\x0a\\xc2\\x9b31m ]\n"
         "kervano: open: d.txt has LF line ends, which open does not read (it reads CR LF); convert it with 'kervano "
         "import d.txt -o NEW.txt' and open NEW.txt\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        dir.write("d.txt", c.file);
        const Outcome r = runScript(dir.path(), "\"$K\" open d.txt");
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "d.txt: not loaded\n");
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(filesOf(dir.path()), (Files{{"d.txt", c.file}}));
    }
}

TEST_F(InputFaults, ImportReadsAPipeOnce) {
    ScratchDir dir;
    const std::string tps = readBytes(fixture("three-fish.tps"));
    dir.write("fish.tps", tps);
    const Outcome fromFile = runScript(dir.path(), "\"$K\" import fish.tps -o a.txt");
    ASSERT_EQ(fromFile.status, 0) << fromFile.err;
    // What has been read from a pipe is gone, so an import that opened its input a second time,
    // say to recognise the format first, would find the data missing. Equal output from file, pipe
    // and standard input rules that out.
    const Outcome fromPipe = runScript(dir.path(), "\"$K\" import <(cat fish.tps) -o b.txt");
    EXPECT_EQ(fromPipe.status, 0) << fromPipe.err;
    const Outcome fromStdin = runScript(dir.path(), "\"$K\" import - -o c.txt <fish.tps");
    EXPECT_EQ(fromStdin.status, 0) << fromStdin.err;
    const Files files = filesOf(dir.path());
    // The ASSERT comes first because at() throws when a name is absent.
    ASSERT_TRUE(files.count("a.txt") && files.count("b.txt") && files.count("c.txt"));
    EXPECT_EQ(files.at("b.txt"), files.at("a.txt"));
    EXPECT_EQ(files.at("c.txt"), files.at("a.txt"));
    EXPECT_EQ(files.at("fish.tps"), tps);
}

// 40 000 specimens load (no array is full), and the analyses refuse them with the count and the
// limit, writing nothing.
TEST_F(InputFaults, TheSixteenBitLimitGivesItsReason) {
    std::ostringstream points;
    points << "[KERVANO-POINTS]\r\n";
    // Two populations of 20 000 make 40 000 specimens, while each individual number stays below 32
    // 767, so only the total passes the limit. The i % 7 term moves one landmark by 0 to 0.06, so
    // the shapes are not all alike.
    for (int p = 1; p <= 2; ++p)
        for (int i = 1; i <= 20000; ++i)
            points << p << ".1." << i << "\r\n0,0\r\n1," << (i % 7) * 0.01 << "\r\n1,1\r\n0,1\r\n";
    const std::string tooMany =
        " the landmark dataset has 40000 specimens, more than the 32767 the analyses count (16-bit); analyse at most "
        "32767 at a time; no report written\n";
    for (const std::string step : {"dist", "rwa", "uniform"}) {
        SCOPED_TRACE(step);
        ScratchDir dir;
        dir.write("big.txt", points.str());
        const Files before = filesOf(dir.path());
        // The count is known only after loading, so open prints its line and the step then fails
        // with 1, not with the usage status 2.
        const Outcome r = runScript(dir.path(), "\"$K\" open big.txt " + step + " -o r.txt -q");
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "big.txt: landmark points\n");
        EXPECT_EQ(r.err, "kervano: " + step + ":" + tooMany);
        EXPECT_EQ(filesOf(dir.path()), before);
    }
    // An individual with more values than a 16-bit count holds stops the reader on "Overflow";
    // the batch says which count it was.
    std::string values = "[KERVANO-PHENOTYPES]\r\n1.2.1\r\n";
    for (int k = 0; k < 32800; ++k) values += "2\r\n";
    ScratchDir dir;
    dir.write("v.txt", values);
    const Outcome r = runScript(dir.path(), "\"$K\" open v.txt");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "v.txt: not loaded\n");
    EXPECT_EQ(r.err, "KERVANO: An error has ocurred reading line 32770 of v.txt: \n  - Individual No. 1.2.1\n"
                     "  - Overflow\n"
                     "kervano: open: v.txt: individual 1.2.1 holds 32767 values, the most a 16-bit count allows; the "
                     "file has more\n");
}

// Calls reportEscaped directly, without running the program. The helper takes its argument by
// value and throws it with its own type, so one lambda serves for a RuntimeError, a standard
// exception and a plain int.
TEST(LastResort, AnEscapedFailureIsExitOneWithItsDescription) {
    const auto escaped = [](auto thrown) {
        try {
            throw thrown;
        } catch (...) {
            std::ostringstream err;
            // std::current_exception gives the exception only while it is being handled, so the
            // call has to stay inside the catch block.
            const int status = reportEscaped(std::current_exception(), err);
            return std::pair(status, err.str());
        }
    };
    const std::string prefix = "kervano: stopped by a failure nothing else reported: ";
    EXPECT_EQ(escaped(RuntimeError(err::Overflow)), std::pair(1, prefix + "Overflow\n"));
    EXPECT_EQ(escaped(std::runtime_error("disk \x1b[2J")), std::pair(1, prefix + "disk \\x1b[2J\n"));
    // An int carries no description, so this case reaches the fallback text; the one before shows
    // that a description is escaped like the data in other messages.
    EXPECT_EQ(escaped(42), std::pair(1, prefix + "an unknown failure\n"));
}

}  // namespace
}  // namespace kervano::cli::testing
