// The steps that connect Kervano to users' files: import, export-tps, export-csv, the --csv
// tables of the analyses, and what open says about a file it refuses.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <sstream>

#include "global/global.h"
#include "tests/cli/cli_harness.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/regional_text.h"

namespace kervano::cli::testing {
namespace {

namespace fs = std::filesystem;
using test_support::readBytes;

// The sample holds 288 individuals of 12 landmarks in 3 populations; the counts in the rwa and
// fullsib tests below follow from these figures, so a changed sample changes those numbers too.
std::string samplePoints() { return std::string(KERVANO_DATA_DIR) + "/sample-points.txt"; }

// Each test runs in a fresh folder, which is also the current folder.
class ExchangeSteps : public ::testing::Test {
protected:
    // GoogleTest builds a new fixture object for each test, so this member gives each one its own
    // folder. Bare names such as "fish.txt" in the arguments and in readBytes both resolve there,
    // and a test that lists the folder sees just what it and the program put in it.
    test_support::CurrentScratchDir dir_;
};

// The rows of a CSV file, each split at ",".
std::vector<std::vector<std::string>> csvRows(const std::string& path) {
    std::vector<std::vector<std::string>> rows;
    std::istringstream in(readBytes(path));
    for (std::string line; std::getline(in, line);) {
        // The row is added before its fields are read, so a blank line still counts as a row, an
        // empty one, and row indices keep matching line numbers.
        rows.emplace_back();
        std::istringstream fields(line);
        // This is a plain split without quoting. An empty field in the middle is kept as "", but
        // one after the last comma is dropped: "a,,b" gives three fields and "a,b," gives two.
        // Size checks on rows therefore need a last column that is filled.
        for (std::string f; std::getline(fields, f, ',');) rows.back().push_back(f);
    }
    return rows;
}

TEST_F(ExchangeSteps, ImportWritesThePointsFileAndItsKeysThenOpenLoadsIt) {
    // The rule's group captures the letters before the underscore, so north_1 and north_2 fall
    // into population "north" and south_1 into "south". With no family rule, each population gets
    // a single family 1. The second step opens what the first one wrote within the same run.
    const CliRun r = runCli({"import", fixture("three-fish.tps"), "-o", "fish.txt", "--population", "^([a-z]+)_", "open",
                             "fish.txt", "tree"});
    ASSERT_EQ(r.status, kExitOk) << r.err << r.boxes;
    EXPECT_EQ(r.out,
              "fish.txt: 3 specimens of 4 landmarks in 2 populations and 2 families; their keys in fish.groups.csv\n"
              "fish.txt: landmark points\n"
              "Landmark data\n"
              "  Dataset 0\n"
              "    Population 0.1\n"
              "      Family 0.1.1\n"
              "        Individual 0.1.1.1: 4 points\n"
              "        Individual 0.1.1.2: 4 points\n"
              "    Population 0.2\n"
              "      Family 0.2.1\n"
              "        Individual 0.2.1.1: 4 points\n"
              "Phenotype data: none\n");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(readBytes("fish.groups.csv"),
              "key,population,family,individual,id,file,line,population_label,family_label,individual_label\n"
              "1.1.1,1,1,1,north_1," + fixture("three-fish.tps") + ",1,north,,\n"
              "1.1.2,1,1,2,north_2," + fixture("three-fish.tps") + ",13,north,,\n"
              "2.1.1,2,1,1,south_1," + fixture("three-fish.tps") + ",7,south,,\n");
}

TEST_F(ExchangeSteps, AnImportRefusedSaysWhereAndWritesNothing) {
    dir_.write("na.csv", "id,x1,y1\na,1,2\nb,NA,3\n");
    const CliRun r = runCli({"import", "na.csv", "-o", "out.txt", "tree"});
    EXPECT_EQ(r.status, kExitFailed);
    EXPECT_EQ(r.err,
              "kervano: import: na.csv: 1 landmark is missing in 1 specimen:\n"
              "  file     line   specimen   key     landmark   marked by\n"
              "  na.csv   3      'b'        1.1.2   1          'NA'\n"
              "choose what becomes of them: --estimate tps (a thin-plate spline from the complete specimens), "
              "--estimate regression (from the landmarks present, over the complete specimens) or --estimate drop "
              "(the specimens left out)\n"
              "nothing was written\n"
              "kervano: step 'import' failed; later steps were not run\n");
    // Neither out.txt nor a keys file beside it may be left behind, which backs the words "nothing
    // was written".
    EXPECT_EQ(dir_.names(), std::vector<std::string>{"na.csv"});
}

// The fresh folder holds none of the files named in these arguments. Getting the usage status, not
// the failure status, shows that the arguments are checked before a file is opened.
TEST_F(ExchangeSteps, UsageErrors) {
    struct Case {
        std::vector<std::string> args;
        std::string error;
    };
    // Some cases are less plain than they look. "inf" is refused although number parsers commonly
    // accept it, and "-999,5" because of its comma. With --csv u.csv the program also writes
    // u.axes.csv, so a report of that name collides. "./h.txt" and "h.txt" are one file spelled in
    // two ways, and the control character in the last name must be shown escaped.
    const std::vector<Case> cases{
        {{"import", "a.tps"}, "import: name the points file to write with -o OUT.txt"},
        {{"import", "-o", "a.txt"}, "import: name at least one file to import"},
        {{"import", "a.tps", "-o", "a.txt", "--format", "xls"},
         "import: --format takes tps, nts, morphologika, csv, kervano, fcsv or pts, not 'xls'"},
        {{"import", "a.tps", "-o", "a.txt", "--family", ""}, "import: --family takes a column name or a regular expression, not ''"},
        {{"import", "a.tps", "-o", "a.txt", "--replicate", ""}, "import: --replicate takes a column name or a regular expression, not ''"},
        {{"import", "a.tps", "-o", "a.txt", "--missing", "NA"},
         "import: --missing takes the number that marks a missing coordinate (-999, 9999.5), not 'NA'"},
        {{"import", "a.tps", "-o", "a.txt", "--missing", "-999,5"},
         "import: --missing takes the number that marks a missing coordinate (-999, 9999.5), not '-999,5'"},
        {{"import", "a.tps", "-o", "a.txt", "--missing", "inf"},
         "import: --missing takes the number that marks a missing coordinate (-999, 9999.5), not 'inf'"},
        {{"import", "a.tps", "-o", "a.txt", "--estimate", "mean"},
         "import: --estimate takes tps, regression or drop, not 'mean'"},
        {{"open", "a.txt", "export-tps"}, "export-tps: name the file to write with -o FILE"},
        {{"open", "a.txt", "export-csv"}, "export-csv: name the file to write with -o FILE"},
        {{"open", "a.txt", "rwa", "-o", "r.txt", "--csv", "r.txt"}, "rwa: --csv needs files of its own, not the report r.txt"},
        {{"open", "a.txt", "uniform", "-o", "u.axes.csv", "--csv", "u.csv"},
         "uniform: --csv needs files of its own, not the report u.axes.csv"},
        {{"open", "a.txt", "halfsib", "-o", "./h.txt", "--csv", "h.txt"},
         "halfsib: --csv needs files of its own, not the report ./h.txt"},
        {{"open", "a.txt", "rwa", "-o", "r\x1b.txt", "--csv", "r\x1b.txt"},
         "rwa: --csv needs files of its own, not the report r\\x1b.txt"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.error);
        const CliRun r = runCli(c.args);
        EXPECT_EQ(r.status, kExitUsage);
        // The text is searched up to "(try 'kervano ", so the message must end exactly where the
        // case says, while the command suggested after it stays free.
        EXPECT_NE(r.err.find("kervano: " + c.error + " (try 'kervano "), std::string::npos) << r.err;
        EXPECT_EQ(r.out, "");
    }
}

TEST_F(ExchangeSteps, ExportTpsWritesTheLandmarkDataWithTheKeys) {
    const CliRun r = runCli({"open", fixture("four-squares.txt"), "export-tps", "-o", "s.tps"});
    ASSERT_EQ(r.status, kExitOk) << r.err;
    EXPECT_EQ(r.out, fixture("four-squares.txt") + ": landmark points\ns.tps: the landmark data, as TPS\n");
    // The comparison is to the byte: whole numbers have no decimals, lines end in LF, and the keys
    // in the ID lines have three parts, without the dataset number that tree shows.
    EXPECT_EQ(readBytes("s.tps"),
              "LM=4\n0 0\n1 0\n1 1\n0 1\nID=1.1.1\n"
              "LM=4\n0 0\n2 0\n2 2\n0 2\nID=1.1.2\n"
              "LM=4\n0 0\n1 0\n1 2\n0 2\nID=2.1.1\n");
}

// The configurations of one specimen of a TPS file, as (x, y).
std::vector<std::pair<double, double>> specimenOf(const std::string& tps, const std::string& id) {
    std::istringstream in(tps);
    // One entry for each LM= line, in file order. The text has to begin with an LM= line, since
    // each line that is neither LM= nor ID= is added as a point to the latest entry.
    std::vector<std::vector<std::pair<double, double>>> all;
    for (std::string line; std::getline(in, line);) {
        // rfind with position 0 can match at the start of the line and nowhere else, which makes
        // it a prefix test.
        if (line.rfind("LM=", 0) == 0) {
            all.emplace_back();
        } else if (line.rfind("ID=", 0) == 0) {
            // In these files the ID line follows the coordinates it belongs to, so the latest
            // entry is complete when its id is read.
            if (line.substr(3) == id) return all.back();
        } else {
            std::istringstream xy(line);
            double x = 0, y = 0;
            xy >> x >> y;
            all.back().emplace_back(x, y);
        }
    }
    // An unknown id gives an empty vector, which a caller can tell from its size.
    return {};
}

TEST_F(ExchangeSteps, ExportTpsAlignedGivesTheConfigurationsOfTheLastFit) {
    // Opening a file fits nothing, so --aligned has no configurations to write and the step fails
    // while running; the arguments themselves are valid, hence kExitFailed and not kExitUsage.
    const CliRun none = runCli({"open", fixture("four-squares.txt"), "export-tps", "-o", "a.tps", "--aligned"});
    EXPECT_EQ(none.status, kExitFailed);
    EXPECT_NE(none.err.find("kervano: export-tps: no aligned configurations: run rwa or uniform on the landmark data "
                            "first\n"),
              std::string::npos)
        << none.err;
    // A later open stands for other data: the fit no longer does.
    const CliRun stale = runCli({"open", fixture("four-squares.txt"), "uniform", "-q", "-o", "u.txt", "open",
                                 fixture("four-squares.txt"), "export-tps", "-o", "a.tps", "--aligned"});
    EXPECT_EQ(stale.status, kExitFailed);
    // The uniform step before the second open did produce a fit, so a file here would mean that
    // the old fit had been exported under the name of the newly opened data.
    EXPECT_FALSE(fs::exists("a.tps"));

    const CliRun r = runCli({"open", fixture("four-squares.txt"), "uniform", "-q", "--scale", "-o", "u.txt",
                             "export-tps", "-o", "a.tps", "--aligned"});
    ASSERT_EQ(r.status, kExitOk) << r.err << r.boxes;
    EXPECT_NE(r.out.find("a.tps: the landmark data as the last fit aligned it, as TPS\n"), std::string::npos);
    const std::string tps = readBytes("a.tps");
    const auto one = specimenOf(tps, "1.1.1"), two = specimenOf(tps, "1.1.2"), rectangle = specimenOf(tps, "2.1.1");
    ASSERT_EQ(one.size(), 4u);
    ASSERT_EQ(rectangle.size(), 4u);
    // Both squares have one shape: aligned, they are one configuration; each is centred, and with
    // --scale of centroid size 1.
    for (std::size_t k = 0; k < 4; ++k) {
        // The squares have sides 1 and 2 in the input. Points can agree one by one only if the fit
        // has removed size as well as position and rotation, which is why the run passes --scale.
        EXPECT_NEAR(one[k].first, two[k].first, 1e-12);
        EXPECT_NEAR(one[k].second, two[k].second, 1e-12);
    }
    for (const auto* c : {&one, &rectangle}) {
        // sx and sy are the coordinate sums, zero for a centred configuration. ss is then the sum
        // of squared distances from the centroid, the square of the centroid size, so size 1 gives
        // ss = 1. The second square needs no check of its own, as it was just found equal to the
        // first.
        double sx = 0, sy = 0, ss = 0;
        for (const auto& [x, y] : *c) sx += x, sy += y, ss += x * x + y * y;
        EXPECT_NEAR(sx, 0.0, 1e-12);
        EXPECT_NEAR(sy, 0.0, 1e-12);
        EXPECT_NEAR(ss, 1.0, 1e-12);
    }
    // The unit square, centred and scaled: corners at distance 1/2 from the centre.
    for (const auto& [x, y] : one) EXPECT_NEAR(x * x + y * y, 0.25, 1e-12);
}

TEST_F(ExchangeSteps, ExportCsvNamesTheValuesByWhatTheyAre) {
    // Centroid sizes sqrt(2), sqrt(8) and sqrt(5), as the data library keeps them (4 decimals).
    const CliRun r = runCli({"open", fixture("four-squares.txt"), "dist", "-q", "-o", "d.txt", "export-csv", "-o", "cs.csv"});
    ASSERT_EQ(r.status, kExitOk) << r.err;
    EXPECT_NE(r.out.find("cs.csv: the phenotype data, one row per individual\n"), std::string::npos);
    // No phenotypes file was opened: dist leaves the centroid sizes behind as phenotype data, and
    // export-csv writes them under the name CS. The 1 by 2 rectangle, for one, has four corners at
    // squared distance 0.25 + 1 from its centre, in sum 5, and sqrt(5) is 2.2361.
    EXPECT_EQ(readBytes("cs.csv"),
              "population,family,individual,key,CS\n1,1,1,1.1.1,1.4142\n1,1,2,1.1.2,2.8284\n2,1,1,2.1.1,2.2361\n");

    const CliRun loaded = runCli({"open", fixture("phenotypes.txt"), "export-csv", "-o", "p.csv"});
    ASSERT_EQ(loaded.status, kExitOk) << loaded.err;
    // Values read from a phenotypes file have no name to go by, so their columns are numbered from
    // 1. The second individual lacks its second value, which is written as NA and not as a number.
    EXPECT_EQ(readBytes("p.csv"), "population,family,individual,key,value1,value2\n1,1,1,1.1.1,2.5,3.75\n1,1,2,1.1.2,2,NA\n");
}

TEST_F(ExchangeSteps, ScoreTablesAgreeWithTheReport) {
    const CliRun r = runCli({"open", samplePoints(), "rwa", "-q", "-o", "w.txt", "--csv", "w.csv"});
    ASSERT_EQ(r.status, kExitOk) << r.err;
    const auto scores = csvRows("w.csv");
    const auto axes = csvRows("w.axes.csv");
    ASSERT_EQ(scores.size(), 289u);  // the header and 288 individuals
    ASSERT_EQ(scores[0].size(), 4u + 18u);  // 2 (12 - 3) relative warps
    EXPECT_EQ(scores[0][4], "RW1");
    EXPECT_EQ(scores[0][21], "RW18");
    EXPECT_EQ(axes[0], (std::vector<std::string>{"axis", "singular_value", "percent", "cumulative_percent"}));
    // The header and one row for each of the 18 warps, so axes[m] is warp m, without an offset.
    ASSERT_EQ(axes.size(), 19u);
    // The last cumulative percentage must reach 100, so the axes listed account for the whole
    // variation.
    EXPECT_NEAR(std::stod(axes[18][3]), 100.0, 1e-9);

    // The report: its header's rounded percentages, its scores with 4 decimals.
    std::istringstream report(readBytes("w.txt"));
    std::string title, header, line;
    // The title line is read just to get past it; the column names with the percentages are on the
    // second line, and the scores begin on the third.
    std::getline(report, title);
    std::getline(report, header);
    for (std::size_t m = 1; m <= 18; ++m) {
        const double percent = std::stod(axes[m][2]);
        // The opening parenthesis right after the number keeps "RWA 1(" from matching the entry of
        // warp 10 or 18. The table has the unrounded percentage, so it is rounded here the way the
        // header shows it.
        EXPECT_NE(header.find("RWA " + std::to_string(m) + "(" + std::to_string(std::lround(percent)) + "%)"),
                  std::string::npos)
            << m;
    }
    // Counting starts at 1 because scores[0] is the header; the report and the table must list the
    // individuals in the same order.
    for (std::size_t row = 1; std::getline(report, line); ++row) {
        std::istringstream fields(line);
        std::string key, value;
        fields >> key;
        EXPECT_EQ(key, "0." + scores[row][3]);
        EXPECT_EQ(scores[row][3], scores[row][0] + "." + scores[row][1] + "." + scores[row][2]);
        // Columns 0 to 3 hold population, family, individual and key, so the first score is in
        // column 4 and column m belongs to RW m - 3.
        for (std::size_t m = 4; fields >> value; ++m) {
            char text[32];
            // The table keeps more digits than the report. Its value is rounded to the report's 4
            // decimals and compared as text, which also checks how the report writes it; regional
            // is applied because reports use the decimal separator of the regional settings.
            std::snprintf(text, sizeof text, "%.4f", std::stod(scores[row][m]));
            EXPECT_EQ(value, test_support::regional(text)) << key << " RW" << m - 3;
        }
    }

    const CliRun u = runCli({"open", samplePoints(), "uniform", "-q", "-o", "u.txt", "--csv", "u.csv"});
    ASSERT_EQ(u.status, kExitOk) << u.err;
    EXPECT_EQ(csvRows("u.csv")[0], (std::vector<std::string>{"population", "family", "individual", "key", "U1", "U2"}));
    const auto uniformAxes = csvRows("u.axes.csv");
    // The header and the two axes of the uniform component, U1 and U2.
    ASSERT_EQ(uniformAxes.size(), 3u);
    EXPECT_EQ(uniformAxes[2][0], "U2");
    // The singular values and their shares: w1^2 / (w1^2 + w2^2) of what the two axes hold.
    const double w1 = std::stod(uniformAxes[1][1]), w2 = std::stod(uniformAxes[2][1]);
    EXPECT_NEAR(std::stod(uniformAxes[1][2]), 100 * w1 * w1 / (w1 * w1 + w2 * w2), 1e-6);
}

TEST_F(ExchangeSteps, AnovaTablesForHalfAndFullSibDesigns) {
    const CliRun r = runCli({"open", fixture("balanced-halfsib.txt"), "halfsib", "-q", "-o", "h.txt", "--csv", "h.csv"});
    ASSERT_EQ(r.status, kExitOk) << r.err;
    const auto rows = csvRows("h.csv");
    // The header, two populations and the pooled row. In the first population the degrees of
    // freedom are 2 - 1 = 1 among and 4 - 2 = 2 within families. With 2 individuals in a family,
    // Vb = (16 - 2) / 2 = 7 and F = 16 / 2 = 8. The NA fields belong to the level among
    // populations, which a single population does not have.
    ASSERT_EQ(rows.size(), 4u);
    // Population 1 worked by hand: 4 individuals in 2 families, MS among 16, within 2, Vb 7, F 8.
    EXPECT_EQ(std::vector<std::string>(rows[1].begin(), rows[1].begin() + 16),
              (std::vector<std::string>{"half", "value1", "1", "4", "2", "NA", "1", "2", "NA", "16", "2", "NA", "7", "2",
                                        "NA", "8"}));
    // The pooled row says "all" in place of a population number, and it fills column 8, which is
    // NA in the row of population 1.
    EXPECT_EQ(rows[3][2], "all");
    EXPECT_EQ(rows[3][8], "32");  // MS among populations

    // Shape scores: the value named by the index.
    const CliRun s = runCli({"open", samplePoints(), "rwa", "-q", "-o", "w.txt", "fullsib", "-q", "-o", "f.txt",
                             "--index", "2", "--csv", "f.csv"});
    ASSERT_EQ(s.status, kExitOk) << s.err;
    // The analysis works on the scores that rwa left as phenotype data earlier in the same run, so
    // rwa has to come first. Index 2 counts from 1 and picks RW2. The numbers agree with the
    // sample: 3 populations of 96 make 288 individuals.
    const auto scoreRows = csvRows("f.csv");
    ASSERT_EQ(scoreRows.size(), 5u);  // 3 populations and the pooled row
    EXPECT_EQ(scoreRows[1][0], "full");
    EXPECT_EQ(scoreRows[1][1], "RW2");
    EXPECT_EQ(scoreRows[1][3], "96");  // 12 families of 8
    EXPECT_EQ(scoreRows[1][4], "12");
}

TEST_F(ExchangeSteps, AFileOpenRefusesGetsAHint) {
    struct Case {
        std::string name, bytes, hint;  // hint: "" for none
    };
    // The middle part shared by the hints on foreign formats; each case puts the file name and the
    // format before it and the rest of the command after it.
    const std::string convert = ", which open does not read; convert it with 'kervano import ";
    // The TPS, NTS, Morphologika and CSV samples also have LF line ends, yet their hints name the
    // format: what the file is comes before how its lines end. The last two have CR LF and no
    // format that import could be suggested for, or a proper header and key with unreadable
    // coordinates, so they get no hint.
    const std::vector<Case> cases{
        {"lf.txt", "[KERVANO-POINTS]\n1.1.1\n0 0\n",
         "lf.txt has LF line ends, which open does not read (it reads CR LF); convert it with 'kervano import lf.txt -o "
         "NEW.txt' and open NEW.txt"},
        {"bom.txt", "\xEF\xBB\xBF[KERVANO-POINTS]\r\n1.1.1\r\n0 0\r\n",
         "bom.txt starts with a byte-order mark, which open does not read; convert it with 'kervano import bom.txt -o "
         "NEW.txt' and open NEW.txt"},
        {"a.tps", "LM=1\n0 0\n", "a.tps looks like a TPS file" + convert + "a.tps -o NEW.txt' and open NEW.txt"},
        {"a.nts", "1 1 2 0\n0 0\n", "a.nts looks like an NTS file" + convert + "a.nts -o NEW.txt' and open NEW.txt"},
        {"m.txt", "[individuals]\n1\n", "m.txt looks like a Morphologika file" + convert + "m.txt -o NEW.txt' and open NEW.txt"},
        {"t.csv", "id,x1,y1\n", "t.csv looks like a CSV table" + convert + "t.csv -o NEW.txt' and open NEW.txt"},
        {"four.txt", "[KERVANO-POINTS]\r\n1.1.1.1\r\n0 0\r\n1.1.1.2\r\n0 0\r\n",
         "four.txt has keys of more than three parts (such as '1.1.1.1'), which open does not read; convert it with "
         "'kervano import four.txt -o NEW.txt' and rules that read the parts, such as --population '^([0-9]+)\\.' "
         "--family '^[0-9]+\\.([0-9]+)\\.', and open NEW.txt"},
        {"bad.txt", "[KERVANO-POINTS]\r\n1.1.1\r\nzero zero\r\n", ""},
        {"words.txt", "nothing to see\r\n", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        dir_.write(c.name, c.bytes);
        const CliRun r = runCli({"open", c.name});
        EXPECT_EQ(r.status, kExitFailed);
        EXPECT_EQ(r.out, c.name + ": not loaded\n");
        // The whole stream is compared, so a file without a hint must leave standard error empty;
        // its refusal then shows in the "not loaded" line, the box and the status.
        EXPECT_EQ(r.err, c.hint.empty() ? "" : "kervano: open: " + c.hint + "\n");
        EXPECT_NE(r.boxes, "");  // the data library's own box, as it is
    }
}

// The natural key of a sire.dam.offspring design: each specimen refused, never two merged into
// the individual of their first three parts; the import the hint names reads them.
TEST_F(ExchangeSteps, KeysOfFourPartsAreRefusedWithTheLineAndImportedByRules) {
    // Both keys begin with 1.1.1. Read by their first three parts alone, they would become one
    // individual of 8 points.
    dir_.write("four.txt", "[KERVANO-POINTS]\r\n1.1.1.1\r\n0 0\r\n1 0\r\n0 1\r\n1 1\r\n"
                           "1.1.1.2\r\n0 0\r\n2 0\r\n0 2\r\n2 2\r\n");
    const CliRun r = runCli({"open", "four.txt", "tree"});
    EXPECT_EQ(r.status, kExitFailed);
    EXPECT_EQ(r.boxes,
              "KERVANO: An error has ocurred reading line 2 of four.txt: \n  - Individual No. 1.1.1.1\n  - A key has "
              "three parts, population.family.individual (such as 1.2.3), and this one has 4: number every specimen "
              "with three parts, or convert the file with 'kervano import' and rules (--population, --family, "
              "--individual) that read its parts\n");
    const CliRun imported = runCli({"import", "four.txt", "-o", "three.txt", "--family", "^[0-9]+\\.([0-9]+)\\.",
                                    "--individual", "([0-9]+\\.[0-9]+)$", "open", "three.txt", "tree"});
    EXPECT_EQ(imported.status, kExitOk) << imported.err;
    EXPECT_NE(imported.out.find("        Individual 0.1.1.1: 4 points\n        Individual 0.1.1.2: 4 points\n"),
              std::string::npos)
        << imported.out;
}

// Phenotypes of specimens the landmark data do not have are analysed with the others: the batch
// says how many and which, in whichever order the files come, once for each new state.
TEST_F(ExchangeSteps, PhenotypesOfSpecimensWithoutLandmarksAreNamed) {
    // The landmark fixture has the keys 1.1.1, 1.1.2 and 2.1.1. Two of the four phenotype keys are
    // missing there, 3.1.1 and 3.1.2. That 2.1.1 has landmarks but no phenotypes is not part of
    // the warning.
    dir_.write("p.txt", "[KERVANO-PHENOTYPES]\r\n1.1.1\r\n2.5\r\n1.1.2\r\n3.5\r\n3.1.1\r\n4.5\r\n3.1.2\r\n5.5\r\n");
    const std::string warning =
        "individuals of the phenotype data have keys that no specimen of the landmark data has (3.1.1, 3.1.2); they "
        "are analysed with the others: check that the files describe the same specimens\n";
    const CliRun after = runCli({"open", fixture("four-squares.txt"), "p.txt"});
    EXPECT_EQ(after.status, kExitOk);
    // The message names the file after which the mismatch arose. It is a warning and leaves the
    // status at kExitOk.
    EXPECT_EQ(after.err, "kervano: open: warning: after p.txt, 2 " + warning);
    const CliRun before = runCli({"open", "p.txt", fixture("four-squares.txt"), "p.txt"});
    EXPECT_EQ(before.status, kExitOk);
    // The first p.txt says nothing, as there are no landmarks to compare with yet; the landmark
    // file brings the mismatch about and is the one named. Opening p.txt again leaves the same two
    // keys unmatched, so there is no second warning.
    EXPECT_EQ(before.err, "kervano: open: warning: after " + fixture("four-squares.txt") + ", 2 " + warning);
    // Every key of the phenotype data a specimen's: nothing to say.
    EXPECT_EQ(runCli({"open", fixture("four-squares.txt"), fixture("phenotypes.txt")}).err, "");
}

TEST_F(ExchangeSteps, OpeningOverlappingKeysWarns) {
    const CliRun points = runCli({"open", fixture("four-squares.txt"), fixture("four-squares.txt")});
    EXPECT_EQ(points.status, kExitOk);
    // Opened twice, the file repeats its three keys, but the warning names just the first. The
    // comparison is exact, so one line for each key would fail.
    EXPECT_EQ(points.err, "kervano: open: warning: " + fixture("four-squares.txt") +
                              " has the key 1.1.1 of data opened before it, and the reader added its landmarks to that "
                              "individual's; give the individuals of each file keys of their own\n");
    // Traits of the same individuals in several phenotypes files are the usual way to add them,
    // and landmarks and phenotypes of the same individuals are no overlap.
    EXPECT_EQ(runCli({"open", fixture("phenotypes.txt"), fixture("balanced-halfsib.txt")}).err, "");
    EXPECT_EQ(runCli({"open", fixture("four-squares.txt"), fixture("phenotypes.txt")}).err, "");
}

// An output naming a file opened or imported before it, by any name (a hard link is the same
// device and inode), is a usage error: nothing runs and nothing is written.
TEST_F(ExchangeSteps, NoOutputReplacesAnInput) {
    const std::string copy = dir_.write("points.txt", readBytes(fixture("four-squares.txt")));
    // The link has another name in the folder but the same device and inode, so comparing paths as
    // text would not find that alias.txt is the input.
    std::filesystem::create_hard_link(copy, dir_.file("alias.txt"));
    struct Case {
        std::vector<std::string> tail;
        std::string message;
    };
    const std::vector<Case> cases{
        {{"export-tps", "-o", "points.txt"}, "export-tps: points.txt is the input points.txt"},
        {{"dist", "-q", "-o", "d.txt", "export-csv", "-o", "./points.txt"}, "export-csv: ./points.txt is the input points.txt"},
        {{"uniform", "-q", "-o", "u.txt", "--csv", "points.txt"}, "uniform: points.txt is the input points.txt"},
        {{"import", "points.txt", "-o", "points.txt"}, "import: points.txt is the input points.txt"},
        {{"dist", "-q", "-o", "alias.txt"}, "dist: alias.txt is the input points.txt"},
        {{"rwa", "-q", "-o", dir_.file("alias.txt")}, "rwa: " + dir_.file("alias.txt") + " is the input points.txt"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        // Each run opens points.txt first, which makes it an input before the steps in the tail
        // name their outputs. The message quotes the output as it was typed and the input as open
        // was given it.
        std::vector<std::string> args{"open", "points.txt"};
        args.insert(args.end(), c.tail.begin(), c.tail.end());
        const CliRun r = runCli(args);
        EXPECT_EQ(r.status, kExitUsage);
        EXPECT_EQ(r.err, "kervano: " + c.message + "; write the output to a new name, the input stays as it is\n");
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(readBytes(copy), readBytes(fixture("four-squares.txt")));
        // In the second case dist comes before the refused export-csv, and d.txt would be here if
        // it had run. Its absence shows that the outputs of the whole command line are checked
        // before the first step starts.
        EXPECT_EQ(dir_.names(), (std::vector<std::string>{"alias.txt", "points.txt"}));
    }
    // A name with a control character is quoted escaped, as in every message.
    dir_.write("p\x1b[2J.txt", readBytes(fixture("four-squares.txt")));
    EXPECT_EQ(runCli({"open", "p\x1b[2J.txt", "dist", "-q", "-o", "p\x1b[2J.txt"}).err,
              "kervano: dist: p\\x1b[2J.txt is the input p\\x1b[2J.txt; write the output to a new name, the input "
              "stays as it is\n");
    // Removed so that the folder listings in the loop below hold just the files they name.
    fs::remove(dir_.file("p\x1b[2J.txt"));
    // Nor may rwa write over the matrix files it appends to afterwards.
    dir_.write("R.dat", "old loadings\r\n");
    // RefConf.dat does not exist in this folder while R.dat does, and both are refused, so the
    // check also works by name, for a file that rwa has yet to create.
    for (const auto& [option, name] : std::vector<std::pair<std::string, std::string>>{
             {"-o", "R.dat"}, {"--csv", "./RefConf.dat"}, {"-o", "./R.dat"}}) {
        SCOPED_TRACE(option + " " + name);
        const std::string matrixFile = name.find("RefConf") != std::string::npos ? "RefConf.dat" : "R.dat";
        std::vector<std::string> args{"open", "points.txt", "rwa", "-q", option, name};
        // In the --csv case the report gets an ordinary name, which leaves the CSV name as the one
        // thing to object to.
        if (option == "--csv") args.insert(args.end(), {"-o", "w.txt"});
        const CliRun r = runCli(args);
        EXPECT_EQ(r.status, kExitUsage);
        EXPECT_EQ(r.err, "kervano: rwa: " + name + " is " + matrixFile +
                             ", which rwa appends its matrices to; write the output to a new name\n");
        // rwa appends to this file when it runs, so unchanged bytes show that it was stopped
        // before it did any work.
        EXPECT_EQ(readBytes(dir_.file("R.dat")), "old loadings\r\n");
        EXPECT_EQ(dir_.names(), (std::vector<std::string>{"R.dat", "alias.txt", "points.txt"}));
    }
    // A file written first and opened after is no input yet: import then open is the usual way.
    EXPECT_EQ(runCli({"import", fixture("three-fish.tps"), "-o", "fish.txt", "open", "fish.txt"}).status, kExitOk);
}

// The bundled sample through export-tps and import: the points file import writes is the one it
// wrote before (its numbers in shortest form: the sample's "20.9160" is "20.916"), it loads the
// same values as the sample, and the relative warps report is the same to the byte.
TEST_F(ExchangeSteps, TheSampleRoundTrips) {
    ASSERT_EQ(runCli({"import", samplePoints(), "-o", "p0.txt"}).status, kExitOk);
    // The TPS file carries the grouping in nothing but its ID lines. No rule is passed to import,
    // so it has to recover population, family and individual from keys such as 1.1.1 by itself.
    ASSERT_EQ(runCli({"open", samplePoints(), "export-tps", "-o", "s.tps", "import", "s.tps", "-o", "p1.txt"}).status,
              kExitOk);
    EXPECT_EQ(readBytes("p1.txt"), readBytes("p0.txt"));
    ASSERT_EQ(runCli({"open", "p1.txt", "export-tps", "-o", "again.tps"}).status, kExitOk);
    // A second export adds no further change to the numbers, so the conversion is stable after one
    // pass.
    EXPECT_EQ(readBytes("again.tps"), readBytes("s.tps"));

    // Two separate objects, each loading one file, since points loaded on top of others would be
    // added to them. The stores are compared with ==, so the coordinates must be equal exactly,
    // not within a tolerance.
    KERVANO_DATA sample, imported;
    i16 kind = 0;
    sample.LoadDataFile(samplePoints(), kind);
    imported.LoadDataFile("p1.txt", kind);
    EXPECT_EQ(imported.store().MetaPopulation, sample.store().MetaPopulation);

    ASSERT_EQ(runCli({"open", samplePoints(), "rwa", "-q", "-o", "w0.txt"}).status, kExitOk);
    ASSERT_EQ(runCli({"open", "p1.txt", "rwa", "-q", "-o", "w1.txt"}).status, kExitOk);
    // Equal bytes also mean that the report does not depend on the name of the file opened. R.dat
    // and RefConf.dat are left out of the comparison, because both runs append to them in this
    // folder.
    EXPECT_EQ(readBytes("w1.txt"), readBytes("w0.txt"));
}

}  // namespace
}  // namespace kervano::cli::testing
