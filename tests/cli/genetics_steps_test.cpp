// The steps of the shape genetics beyond the G matrix itself: gmatrix with covariates, marker
// genotypes, the comparison of G and a selection gradient; simulate as a step, writing what the
// simulate program writes; power, whose chunks merge into the unsplit study byte for byte; and
// their pictures.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "data/simulator.h"
#include "tests/cli/cli_harness.h"
#include "tests/support/scratch_dir.h"

namespace kervano::cli::testing {
namespace {

namespace fs = std::filesystem;
using test_support::readBytes;

// GoogleTest builds a new fixture object for each test, so dir_ gives each one its own folder. It
// is the current folder too, which is why the tests hand bare names such as g.txt to runCli and
// look for them with fs::exists.
class GeneticsSteps : public ::testing::Test {
protected:
    test_support::CurrentScratchDir dir_;
};

std::string samplePhenotypes() { return std::string(KERVANO_DATA_DIR) + "/sample-phenotypes.txt"; }

TEST_F(GeneticsSteps, GMatrixUsageErrorsOfTheNewOptions) {
    // Each pair holds the options to append and a fragment the error text must contain. c.csv is
    // not written in this test and m.csv only after the loop, so the cases naming them must be
    // refused on the options alone, before a table is read.
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases{
        {{"--intervals", "exact"}, "gmatrix: --intervals takes parametric or family, not 'exact'"},
        {{"--threads", "x"}, "gmatrix: --threads takes a number of threads from 0 (every core) to 1024, not 'x'"},
        {{"--skewers", "10"}, "gmatrix: --skewers needs --compare-g"},
        {{"--compare-g", "--skewers", "0"}, "gmatrix: --skewers takes a number from 1 to 1000000, not '0'"},
        {{"--compare-g", "--permutations", "-1"}, "gmatrix: --permutations takes a number from 0 to 1000000, not '-1'"},
        {{"--selection-gradient", "1;2"}, "gmatrix: --selection-gradient takes numbers separated by commas (\".\" decimals), not '1;2'"},
        {{"--fst", "1"}, "gmatrix: --fst takes a number from 0 to below 1, not '1'"},
        {{"--fst", "0.1", "--markers", "m.csv"}, "gmatrix: give --fst or --markers, not both"},
        {{"--simulations", "9"}, "gmatrix: --simulations needs --fst or --markers"},
        {{"--covariate-table", "c.csv"}, "gmatrix: --covariate-table needs --covariates to say which of its columns to use"},
        {{"--csv", "g.txt"}, "g.txt"},
        {{"--markers", "g.txt"}, "gmatrix: g.txt is the input g.txt"},
    };
    for (const auto& [args, message] : cases) {
        SCOPED_TRACE(message);
        // The base command is complete by itself, with an input and a report name, so the appended
        // options are the one reason for a refusal.
        std::vector<std::string> all{"open", samplePhenotypes(), "gmatrix", "-o", "g.txt"};
        all.insert(all.end(), args.begin(), args.end());
        const CliRun r = runCli(all);
        EXPECT_EQ(r.status, kExitUsage);
        EXPECT_NE(r.err.find(message), std::string::npos) << r.err;
        EXPECT_EQ(r.out, "");
    }
    // The cases share one folder and one report name, so a single check after the loop covers
    // them.
    EXPECT_FALSE(fs::exists("g.txt"));
    // A covariate the data do not have, and a marker table that does not read, fail the step.
    const CliRun unknown = runCli({"open", samplePhenotypes(), "gmatrix", "-o", "g.txt", "--covariates", "weight", "-q"});
    EXPECT_EQ(unknown.status, kExitFailed);
    EXPECT_NE(unknown.err.find("--covariates: weight is neither a value of the dataset (1 to 2)"), std::string::npos) << unknown.err;
    dir_.write("m.csv", "population,L1\n1,12\n");
    const CliRun bad = runCli({"open", samplePhenotypes(), "gmatrix", "-o", "g.txt", "--markers", "m.csv", "-q"});
    EXPECT_EQ(bad.status, kExitFailed);
    EXPECT_NE(bad.err.find("m.csv:2: locus 'L1': '12' is not a genotype"), std::string::npos) << bad.err;
}

// The sample's shape, simulated by the simulate step with two modes and weight as a covariate of
// length: gmatrix with the covariate table, FST of a marker table, G compared and a selection
// gradient, then the picture of the response.
TEST_F(GeneticsSteps, SimulatedShapeWithCovariatesMarkersComparisonAndSelection) {
    // Three 2 x 2 blocks give two shape modes; the gmatrix run below analyses as many columns,
    // 1-2.
    dir_.write("g.txt", "G\n4e-4 1e-4\n1e-4 3e-4\nE\n6e-4 0\n0 5e-4\nD\n2e-4 0\n0 1e-4\n");
    const CliRun sim = runCli({"simulate", "--prefix", "s", "--populations", "3", "--families", "10", "--individuals", "4",
                               "--landmarks", "8", "--g-matrix", "g.txt", "--population-effects", "random", "--seed", "5"});
    ASSERT_EQ(sim.status, kExitOk) << sim.err;
    EXPECT_EQ(sim.out, "wrote s-points.txt, s-phenotypes.txt, s-truth.txt, s-pedigree.csv (120 specimens)\n");
    // A table of sex by specimen, and markers of the three populations.
    std::string table = "key,sex\n", markers = "population,A,B\n";
    // The keys are population.family.individual, such as 2.3.4, and have to match the simulated
    // specimens. Individuals 1 and 3 are F, 2 and 4 are M, so sex is balanced inside each family.
    for (int p = 1; p <= 3; ++p)
        for (int f = 1; f <= 10; ++f)
            for (int i = 1; i <= 4; ++i) {
                table += std::to_string(p) + "." + std::to_string(f) + "." + std::to_string(i) + "," + (i % 2 ? "F" : "M") + "\n";
                // Five families of four give 20 marker rows per population. Locus A is 1/2 when i
                // + p > 4: for one individual in four in population 1, two in population 2 and
                // three in population 3, so allele 2 has frequency 1/8, 2/8 and 3/8. Allele 4 of
                // locus B gets the same frequencies through i <= p. The populations therefore
                // differ, which gives FST something to measure.
                if (f <= 5) markers += std::to_string(p) + "," + (i + p > 4 ? "1/2" : "1/1") + "," + (i > p ? "3/3" : "3/4") + "\n";
            }
    dir_.write("sex.csv", table);
    dir_.write("markers.csv", markers);
    // The order of the steps matters: rwa makes the scores, gmatrix analyses the first two, and
    // plot draws the response gmatrix worked out. The gradient 1,0 has one number per analysed
    // column; with dz = G beta it makes the response the first column of G.
    const CliRun r = runCli({"open", "s-points.txt", "rwa", "-o", "r.txt", "--scale", "-q", "gmatrix", "-o", "gm.txt", "--csv",
                             "gm.csv", "--columns", "1-2", "--bootstrap", "99", "--covariates", "sex", "--covariate-table", "sex.csv",
                             "--markers", "markers.csv", "--simulations", "99", "--compare-g", "--permutations", "19",
                             "--selection-gradient", "1,0", "--threads", "2", "-q", "plot", "genetic-axis", "--direction",
                             "response", "-o", "response.png"});
    ASSERT_EQ(r.status, kExitOk) << r.err << r.boxes;
    const std::string report = readBytes("gm.txt");
    // The report ends its lines in CR LF, so a fragment that starts with \r\n matches only at the
    // start of a line. The estimates are left out, as after FST =: the loop checks that the
    // sections are there, not their values.
    for (const char* line : {"\r\nCovariates: sex=M, fixed effects:", "\r\n[G compared among populations: the bent G of each]\r\n",
                             "\r\n[Response to selection: dz = G beta, G the bent G of all populations (Lande 1979)]\r\n",
                             "\r\n[QST against FST]\r\nFST = ", "Weir & Cockerham (1984) from 2 loci of markers.csv (3 populations)",
                             "The response as landmark displacements of the consensus"})
        EXPECT_NE(report.find(line), std::string::npos) << line;
    EXPECT_NE(readBytes("gm.csv").find("\ncovariate_slope,all,moment,sex=M,RW1,"), std::string::npos);
    EXPECT_TRUE(fs::exists("response.png"));
    EXPECT_NE(r.out.find("response.png: genetic-axis picture"), std::string::npos) << r.out;
}

TEST_F(GeneticsSteps, SimulateAsAStepWritesWhatTheProgramWrites) {
    const std::vector<std::string> args{"--populations", "2", "--families", "3", "--individuals", "2", "--landmarks", "5", "--seed", "9"};
    // Both runs get the same options and seed but different prefixes, so the two sets of files can
    // stand in one folder. runSimulate takes the options alone, while the command line needs the
    // step name first.
    std::vector<std::string> program{"--prefix", "p"}, step{"simulate", "--prefix", "q"};
    program.insert(program.end(), args.begin(), args.end());
    step.insert(step.end(), args.begin(), args.end());
    std::ostringstream out, err;
    ASSERT_EQ(sim::runSimulate(program, out, err), 0) << err.str();
    const CliRun r = runCli(step);
    ASSERT_EQ(r.status, kExitOk) << r.err;
    for (const char* file : {"-points.txt", "-phenotypes.txt", "-truth.txt"})
        EXPECT_EQ(readBytes(std::string("q") + file), readBytes(std::string("p") + file)) << file;
    const CliRun wrong = runCli({"simulate", "--families", "1"});
    EXPECT_EQ(wrong.status, kExitUsage);
    EXPECT_NE(wrong.err.find("simulate: --families must be 2 to 32767 (the ANOVA needs two)"), std::string::npos) << wrong.err;
    const CliRun help = runCli({"simulate", "--help"});
    EXPECT_EQ(help.status, kExitOk);
    EXPECT_EQ(help.out.rfind("Usage: kervano simulate [--prefix PATH] [options]\n", 0), 0u) << help.out;
}

TEST_F(GeneticsSteps, PowerChunksMergeIntoTheUnsplitStudyByteForByte) {
    // No --seed is given, so the unsplit run and the four chunks must fall back on the same one
    // for the bytes to agree. Two family counts with 3 replicates make 6 in all, which four chunks
    // cannot share equally.
    const std::vector<std::string> study{"--populations", "3",  "--families",  "5,8", "--individuals", "3", "--h2", "0.4",
                                         "--replicates",  "3",  "--resamples", "19",  "--simulations", "19", "-q"};
    std::vector<std::string> whole{"power", "-o", "whole.csv"};
    whole.insert(whole.end(), study.begin(), study.end());
    whole.insert(whole.end(), {"plot", "power-curve", "-o", "power.svg"});
    const CliRun w = runCli(whole);
    ASSERT_EQ(w.status, kExitOk) << w.err;
    EXPECT_TRUE(fs::exists("power.svg"));
    std::vector<std::string> merge{"power", "--merge"};
    for (int i = 1; i <= 4; ++i) {
        std::vector<std::string> chunk{"power", "-o", "c" + std::to_string(i) + ".csv", "--chunk", std::to_string(i) + "/4"};
        chunk.insert(chunk.end(), study.begin(), study.end());
        const CliRun c = runCli(chunk);
        ASSERT_EQ(c.status, kExitOk) << c.err;
        merge.push_back("c" + std::to_string(i) + ".csv");
    }
    merge.insert(merge.end(), {"-o", "merged.csv", "-q"});
    const CliRun m = runCli(merge);
    ASSERT_EQ(m.status, kExitOk) << m.err;
    EXPECT_EQ(readBytes("merged.csv"), readBytes("whole.csv"));
    // Backs up the comparison above: two files that both lacked the summary block would be equal
    // as well.
    EXPECT_NE(readBytes("whole.csv").find("\r\nsummary\r\nfamilies,rows,h2_mean,"), std::string::npos);
    // Usage errors, and a merge of chunks that are not all there.
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases{
        {{"power", "-o", "x.csv", "--families", "5"}, "power: --populations is needed (or --merge FILE...)"},
        {{"power", "-o", "x.csv", "--populations", "3", "--families", "5,1", "--individuals", "3", "--h2", "0.4", "--replicates", "2"},
         "power: --families takes numbers of families from 2 to 32767 separated by commas, not '5,1'"},
        {{"power", "-o", "x.csv", "--populations", "3", "--families", "5", "--individuals", "3", "--h2", "0.4", "--replicates", "2",
          "--chunk", "5/4"},
         "power: --chunk takes i/n with 1 <= i <= n, not '5/4'"},
        {{"power", "--merge", "-o", "x.csv"}, "power: --merge needs the chunk files to merge"},
        {{"power", "--merge", "c1.csv", "--seed", "2", "-o", "x.csv"}, "power: --merge takes the chunk files alone, not --seed"},
        {{"power", "--merge", "c1.csv", "-o", "c1.csv"}, "is the input"},
    };
    // c1.csv exists by now, left by the chunk runs, so the cases that merge it are refused for
    // their options and not for an absent file.
    for (const auto& [args, message] : cases) {
        SCOPED_TRACE(message);
        const CliRun r = runCli(args);
        EXPECT_EQ(r.status, kExitUsage);
        EXPECT_NE(r.err.find(message), std::string::npos) << r.err;
    }
    // c2.csv is in the folder but not on the command line, so the gap has to be found from the
    // files that are named. That takes reading them, hence a failed step and not a usage error.
    const CliRun partial = runCli({"power", "--merge", "c1.csv", "c3.csv", "c4.csv", "-o", "x.csv"});
    EXPECT_EQ(partial.status, kExitFailed);
    EXPECT_NE(partial.err.find("chunk 2 of 4 is missing"), std::string::npos) << partial.err;
    EXPECT_FALSE(fs::exists("x.csv"));
}

}  // namespace
}  // namespace kervano::cli::testing
