// Missing landmarks through the batch: import stops and lists them, or estimates them or leaves
// their specimens out and says so; open finds the table beside the points file; every report of
// the data made from them says in its header what was estimated, and nothing else changes.
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/cli/cli_harness.h"
#include "tests/support/scratch_dir.h"

namespace kervano::cli::testing {
namespace {

namespace fs = std::filesystem;
using test_support::readBytes;

// A half-sib design of 2 populations x 4 families x 3 individuals, 6 landmarks: landmark 3 of
// 1.1.2 is NA, landmark 5 of 1.2.3 is -999 -999, landmark 1 of 2.3.1 has an NA x.
std::string broken() { return fixture("broken-halfsib.tps"); }

const std::string kSaid = "Missing landmarks: 3 landmarks in 3 specimens estimated by thin-plate spline (tps)";

class MissingLandmarkSteps : public ::testing::Test {
protected:
    test_support::CurrentScratchDir dir_;
};

TEST_F(MissingLandmarkSteps, ImportStopsWithoutAChoiceAndWritesNothing) {
    const CliRun r = runCli({"import", broken(), "-o", "b.txt", "--missing", "-999"});
    EXPECT_EQ(r.status, kExitFailed);
    EXPECT_EQ(r.err.rfind("kervano: import: " + broken() + ": 3 landmarks are missing in 3 specimens:\n", 0), 0u) << r.err;
    for (const std::string row : {"   12     '1.1.2'    1.1.2   3          'NA'\n",
                                  "   46     '1.2.3'    1.2.3   5          --missing -999\n",
                                  "   146    '2.3.1'    2.3.1   1          'NA'\n"})
        EXPECT_NE(r.err.find(row), std::string::npos) << row << r.err;
    EXPECT_TRUE(dir_.names().empty());
    // Without --missing, -999 is a coordinate.
    EXPECT_NE(runCli({"import", broken(), "-o", "b.txt"}).err.find("2 landmarks are missing in 2 specimens:"),
              std::string::npos);
}

TEST_F(MissingLandmarkSteps, ImportEstimatesAndListsEveryEstimate) {
    const CliRun r = runCli({"import", broken(), "-o", "b.txt", "--missing", "-999", "--estimate", "tps"});
    ASSERT_EQ(r.status, kExitOk) << r.err;
    EXPECT_EQ(r.out,
              "b.txt: 24 specimens of 6 landmarks in 2 populations and 8 families; their keys in b.groups.csv\n"
              "b.txt: " + kSaid + "; each in b.missing.csv\n");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(dir_.names(), (std::vector<std::string>{"b.groups.csv", "b.missing.csv", "b.txt"}));
    const std::string table = readBytes("b.missing.csv");
    EXPECT_EQ(table.rfind("key,landmark,method,x,y\n1.1.2,3,tps,", 0), 0u) << table;
    EXPECT_NE(table.find("\n1.2.3,5,tps,"), std::string::npos) << table;
    EXPECT_NE(table.find("\n2.3.1,1,tps,"), std::string::npos) << table;
}

TEST_F(MissingLandmarkSteps, ImportListsTheSpecimensLeftOutWithTheirFamily) {
    const CliRun r = runCli({"import", broken(), "-o", "c.txt", "--missing", "-999", "--estimate", "drop", "open", "c.txt"});
    ASSERT_EQ(r.status, kExitOk) << r.err;
    EXPECT_EQ(r.out,
              "c.txt: 21 specimens of 6 landmarks in 2 populations and 8 families; their keys in c.groups.csv\n"
              "c.txt: Missing landmarks: 3 specimens with 3 landmarks missing left out (drop); each in c.missing.csv\n"
              "  left out: 1.1.2 ('1.1.2', " + broken() + ":9) of family 1.1, which keeps 2 specimens; missing landmark 3\n"
              "  left out: 1.2.3 ('1.2.3', " + broken() + ":41) of family 1.2, which keeps 2 specimens; missing landmark 5\n"
              "  left out: 2.3.1 ('2.3.1', " + broken() + ":145) of family 2.3, which keeps 2 specimens; missing landmark 1\n"
              "c.txt: landmark points\n"
              "c.txt: Missing landmarks: 3 specimens with 3 landmarks missing left out (drop), as c.missing.csv lists them\n");
    EXPECT_EQ(readBytes("c.missing.csv"), "key,landmark,method,x,y\n1.1.2,3,drop,NA,NA\n1.2.3,5,drop,NA,NA\n2.3.1,1,drop,NA,NA\n");
}

// import --estimate tps, then rwa and halfsib (and every other report of the data, the animal
// model's on the design written as a pedigree): each report
// is the one the same points file gives without the table, with the line that says what was
// estimated at its head (for the half-sib block, after its empty lines).
TEST_F(MissingLandmarkSteps, EveryReportSaysWhatWasEstimatedAndNothingElseChanges) {
    ASSERT_EQ(runCli({"import", broken(), "-o", "b.txt", "--missing", "-999", "--estimate", "tps"}).status, kExitOk);
    // The half-sib design as a pedigree: the sire of family P.F, the dams unknown.
    std::string pedigree = "id,sire,dam\n";
    for (int p = 1; p <= 2; ++p)
        for (int f = 1; f <= 4; ++f)
            for (int i = 1; i <= 3; ++i)
                pedigree += std::to_string(p) + "." + std::to_string(f) + "." + std::to_string(i) + ",S" +
                            std::to_string(p) + "." + std::to_string(f) + ",0\n";
    test_support::writeBytes("ped.csv", pedigree);
    const auto analyse = [](const std::string& suffix) {
        return runCli({"open", "b.txt", "dist", "-o", "d" + suffix, "-q", "rwa", "-o", "r" + suffix, "--affine", "no", "-q",
                       "halfsib", "-o", "h" + suffix, "-q", "fullsib", "-o", "f" + suffix, "-q", "gmatrix", "-o",
                       "g" + suffix, "-q", "animal", "-o", "n" + suffix, "--pedigree", "ped.csv", "--columns", "1-2", "-q",
                       "uniform", "-o", "u" + suffix, "-q", "procanova", "-o", "a" + suffix, "-q", "--permutations", "19"});
    };
    const CliRun with = analyse("1.txt");
    ASSERT_EQ(with.status, kExitOk) << with.err;
    EXPECT_EQ(with.out, "b.txt: landmark points\nb.txt: " + kSaid + ", as b.missing.csv lists them\n");
    fs::rename("b.missing.csv", "elsewhere.csv");
    const CliRun without = analyse("2.txt");
    ASSERT_EQ(without.status, kExitOk) << without.err;
    EXPECT_EQ(without.out, "b.txt: landmark points\n");

    const std::string line = kSaid + "\r\n";
    for (const char* report : {"d", "r", "u", "a"}) {
        SCOPED_TRACE(report);
        EXPECT_EQ(readBytes(std::string(report) + "1.txt"), line + readBytes(std::string(report) + "2.txt"));
    }
    // The animal model's report names the relative warp report of its displacements, when it has
    // them.
    std::string animal = readBytes("n2.txt");
    const std::string named = "From the relative warps of r2.txt";
    if (const std::size_t at = animal.find(named); at != std::string::npos)
        animal.replace(at, named.size(), "From the relative warps of r1.txt");
    EXPECT_EQ(readBytes("n1.txt"), line + animal);
    for (const char* report : {"h", "f"}) {
        SCOPED_TRACE(report);
        const std::string plain = readBytes(std::string(report) + "2.txt");
        const std::string blocks = "\r\n\r\n";  // score reports collect blocks
        ASSERT_EQ(plain.rfind(blocks, 0), 0u);
        EXPECT_EQ(readBytes(std::string(report) + "1.txt"), blocks + line + plain.substr(blocks.size()));
    }
    // The G matrix report names the relative warp report it reads: only its head is compared.
    EXPECT_EQ(readBytes("g1.txt").rfind(line + "[KERVANO - G matrix", 0), 0u);
    EXPECT_EQ(readBytes("g2.txt").rfind("[KERVANO - G matrix", 0), 0u);
    // Phenotypes from a file are no data made from the landmarks.
    const CliRun phenotypes = runCli({"open", "b.txt", fixture("balanced-halfsib.txt"), "halfsib", "-o", "p.txt", "-q"});
    ASSERT_EQ(phenotypes.status, kExitOk) << phenotypes.err;
    EXPECT_EQ(readBytes("p.txt").find("Missing landmarks"), std::string::npos);
}

TEST_F(MissingLandmarkSteps, ATableThatDoesNotDescribeThePointsFileIsLeftOutWithAWarning) {
    ASSERT_EQ(runCli({"import", broken(), "-o", "b.txt", "--missing", "-999", "--estimate", "tps"}).status, kExitOk);
    test_support::writeBytes("b.missing.csv", "key,landmark,method,x,y\n1.1.2,3,tps,1,2\n");
    const CliRun r = runCli({"open", "b.txt", "rwa", "-o", "r.txt", "--affine", "no", "-q"});
    ASSERT_EQ(r.status, kExitOk) << r.err;
    EXPECT_NE(r.err.find("kervano: open: warning: b.missing.csv:2: landmark 3 of 1.1.2 is (1, 2) here but ("),
              std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("; the reports will not say which landmarks were estimated\n"), std::string::npos) << r.err;
    EXPECT_EQ(readBytes("r.txt").find("Missing landmarks"), std::string::npos);
}

TEST_F(MissingLandmarkSteps, TheTableIsAnOutputNoEarlierInputMayBe) {
    test_support::writeBytes("b.missing.csv", "id,x1,y1\na,1,2\n");
    const CliRun r = runCli({"open", "b.missing.csv", "import", broken(), "-o", "b.txt"});
    EXPECT_EQ(r.status, kExitUsage);
    EXPECT_NE(r.err.find("b.missing.csv"), std::string::npos) << r.err;
}

}  // namespace
}  // namespace kervano::cli::testing
