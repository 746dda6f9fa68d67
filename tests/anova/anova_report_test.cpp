// The report files, byte for byte: CR LF line ends, tabs after every field, "Scientific"
// numbers with the user's decimal separator.
#include <gtest/gtest.h>

#include <filesystem>

#include "genetics/anova/anova.h"
#include "platform/number_text.h"
#include "platform/recording_ui.h"
#include "tests/anova/anova_test_support.h"

namespace kervano {
namespace {

using testing::Column;
using testing::datasetOf;
using testing::readBytes;
using testing::ScratchDir;

// Population 1 has family means 2 and 6 around 4. Within families the squares sum to 2 + 2 = 4 on
// 2 degrees of freedom, so Verr is 2; among families they sum to 2 * 4 + 2 * 4 = 16 on 1, so F is
// 16 / 2 = 8 and Vb is (16 - 2) / 2 = 7 with two individuals per family. The heritability is 4 * 7
// / (7 + 2) = 3.11 for half sibs. Population 2, with means 6 and 10, gives 4, 4, 6 and 2.40 in the
// same way.
const Column kBalanced = {{{1, 3}, {5, 7}}, {{6, 6}, {8, 12}}};

// The body of the balanced example's report (after its header line), written out by hand.
const std::string kBalancedBody =
    "[Analysis Pop#1]\r\n"
    "heritability = 3.11E+00\tF1 = 8.00E+00\tVb1 =  7.00E+00\tVerr1 = 2.00E+00\t\r\n"
    "[Analysis Pop#2]\r\n"
    "heritability = 2.40E+00\tF2 = 4.00E+00\tVb2 =  6.00E+00\tVerr2 = 4.00E+00\t\r\n"
    "\r\n"
    "\r\n"
    "[MetaPop Analysis]\r\n"
    "QST = 7.14E-02\t\r\n"
    "F among Pop = 2.00E+00\t\r\n"
    "F among Fam =  5.33E+00\t\r\n"
    "V among Pop = 4.00E+00\t\r\n"
    "V among Fam within Pop = 6.50E+00\t\r\n"
    "V within families  = 3.00E+00\t\r\n";

// GoogleTest makes a new fixture for each test, so every test starts with its own folder, no
// report and an empty list of boxes.
class AnovaReport : public ::testing::Test {
protected:
    // Every call writes to the same path. A test that calls it twice therefore also sees whether
    // the second run replaced the first report or was added to it.
    bool analyse(const T_MetaPhenoPop& d, const std::string& design, i16 position = 1) {
        return NestedAnova(path, d, design, position);
    }
    ScratchDir dir;
    // Initialised from dir, so it has to stay declared after it: members are initialised in the
    // order of declaration.
    std::string path = dir.file("anova.dat");
    RecordingUi ui;
    FixedSystem system{"/tmp/", "/tmp"};
    // Declared last, so it is destroyed first, while the ui and system it points to still exist.
    ScopedServices guard{&ui, &system};
};

TEST_F(AnovaReport, BalancedExampleByteForByte) {
    const ScopedDecimalSeparator point('.');  // the expected texts are written with a decimal point
    ASSERT_TRUE(analyse(datasetOf(kBalanced), "half"));
    EXPECT_EQ(readBytes(path), "[KERVANO - halfsib design RESULTS]\r\n" + kBalancedBody);
    EXPECT_TRUE(ui.boxes.empty());
}

TEST_F(AnovaReport, ReplacesAnEarlierReport) {
    const ScopedDecimalSeparator point('.');  // the expected texts are written with a decimal point
    // The old text is longer than the new report, so a file overwritten in place without being cut
    // would show a tail of x's.
    testing::writeBytes(path, "an earlier, longer report\r\nwith lines that must all go\r\n" + std::string(2000, 'x'));
    ASSERT_TRUE(analyse(datasetOf(kBalanced), "half"));
    EXPECT_EQ(readBytes(path), "[KERVANO - halfsib design RESULTS]\r\n" + kBalancedBody);
}

// The full-sib factor is 2 where the half-sib one is 4: the heritabilities halve to 14/9 and 1.2,
// and QST becomes 4 / (4 + 4 * 6.5) = 4/30. The variances and F ratios keep their values, and the
// comma has to appear in every number.
TEST_F(AnovaReport, FullSibDesignAndCommaDecimalSeparator) {
    ScopedDecimalSeparator comma(',');
    ASSERT_TRUE(analyse(datasetOf(kBalanced), "full"));
    EXPECT_EQ(readBytes(path),
              "[KERVANO - fullsib design RESULTS]\r\n"
              "[Analysis Pop#1]\r\n"
              "heritability = 1,56E+00\tF1 = 8,00E+00\tVb1 =  7,00E+00\tVerr1 = 2,00E+00\t\r\n"
              "[Analysis Pop#2]\r\n"
              "heritability = 1,20E+00\tF2 = 4,00E+00\tVb2 =  6,00E+00\tVerr2 = 4,00E+00\t\r\n"
              "\r\n"
              "\r\n"
              "[MetaPop Analysis]\r\n"
              "QST = 1,33E-01\t\r\n"
              "F among Pop = 2,00E+00\t\r\n"
              "F among Fam =  5,33E+00\t\r\n"
              "V among Pop = 4,00E+00\t\r\n"
              "V among Fam within Pop = 6,50E+00\t\r\n"
              "V within families  = 3,00E+00\t\r\n");
}

// Both populations have mean 4, so the mean square among them is 0. Its variance component is then
// (0 - 3 - 2 * 6.5) / 4 = -4 and QST is -4 / (-4 + 8 * 6.5) = -0.0833. Negative components are
// reported as they come, not raised to zero.
TEST_F(AnovaReport, NegativeComponentsAndASinglePopulation) {
    const ScopedDecimalSeparator point('.');  // the expected texts are written with a decimal point
    ASSERT_TRUE(analyse(datasetOf(Column{{{1, 3}, {5, 7}}, {{2, 2}, {4, 8}}}), "half"));
    const std::string twoPops = readBytes(path);
    EXPECT_NE(twoPops.find("QST = -8.33E-02\t\r\n"), std::string::npos);
    EXPECT_NE(twoPops.find("V among Pop = -4.00E+00\t\r\n"), std::string::npos);
    EXPECT_NE(twoPops.find("F among Pop = 0.00E+00\t\r\n"), std::string::npos);

    // One population leaves nothing to compare among populations. The section is still written,
    // with zeros, and this run replaces the report of the two populations.
    ASSERT_TRUE(analyse(datasetOf(Column{{{1, 3}, {5, 7}}}), "half"));
    EXPECT_EQ(readBytes(path),
              "[KERVANO - halfsib design RESULTS]\r\n"
              "[Analysis Pop#1]\r\n"
              "heritability = 3.11E+00\tF1 = 8.00E+00\tVb1 =  7.00E+00\tVerr1 = 2.00E+00\t\r\n"
              "\r\n"
              "\r\n"
              "[MetaPop Analysis]\r\n"
              "QST = 0.00E+00\t\r\n"
              "F among Pop = 0.00E+00\t\r\n"
              "F among Fam =  0.00E+00\t\r\n"
              "V among Pop = 0.00E+00\t\r\n"
              "V among Fam within Pop = 0.00E+00\t\r\n"
              "V within families  = 0.00E+00\t\r\n");
}

TEST_F(AnovaReport, ScoreDatasetsAppendOneBlockPerColumn) {
    const ScopedDecimalSeparator point('.');  // the expected texts are written with a decimal point
    // Column 2 doubles column 1: variances four times as large, ratios the same.
    testing::Values values;
    for (const auto& pop : kBalanced) {
        values.emplace_back();
        for (const auto& fam : pop) {
            values.back().emplace_back();
            // Each individual carries both columns, and the position passed to the run selects one
            // of them.
            for (double v : fam) values.back().back().push_back({v, 2 * v});
        }
    }
    const T_MetaPhenoPop scores = datasetOf(values, "RWA");
    ASSERT_TRUE(analyse(scores, "half", 1));
    EXPECT_EQ(readBytes(path), "\r\n\r\n[KERVANO - halfsib design RESULTS]  RW1\r\n" + kBalancedBody);
    // The second run goes to the same file and must leave the first block as it was. Its label RW2
    // takes the number from the position, and doubled values give Vb 4 * 7 = 28 and Verr 4 * 2 = 8
    // beside an unchanged F of 8.
    ASSERT_TRUE(analyse(scores, "full", 2));
    EXPECT_EQ(readBytes(path),
              "\r\n\r\n[KERVANO - halfsib design RESULTS]  RW1\r\n" + kBalancedBody +
                  "\r\n\r\n[KERVANO - fullsib design RESULTS]  RW2\r\n"
                  "[Analysis Pop#1]\r\n"
                  "heritability = 1.56E+00\tF1 = 8.00E+00\tVb1 =  2.80E+01\tVerr1 = 8.00E+00\t\r\n"
                  "[Analysis Pop#2]\r\n"
                  "heritability = 1.20E+00\tF2 = 4.00E+00\tVb2 =  2.40E+01\tVerr2 = 1.60E+01\t\r\n"
                  "\r\n"
                  "\r\n"
                  "[MetaPop Analysis]\r\n"
                  "QST = 1.33E-01\t\r\n"
                  "F among Pop = 2.00E+00\t\r\n"
                  "F among Fam =  5.33E+00\t\r\n"
                  "V among Pop = 1.60E+01\t\r\n"
                  "V among Fam within Pop = 2.60E+01\t\r\n"
                  "V within families  = 1.20E+01\t\r\n");
    EXPECT_TRUE(ui.boxes.empty());
}

TEST_F(AnovaReport, ScoreBlockAppendsAfterEarlierContent) {
    const ScopedDecimalSeparator point('.');  // the expected texts are written with a decimal point
    testing::writeBytes(path, "earlier block\r\n");
    // The two empty lines belong to the new block and are written whatever stands before them, as
    // they are in a file that did not exist.
    ASSERT_TRUE(analyse(datasetOf(kBalanced, "RWA"), "half", 1));
    EXPECT_EQ(readBytes(path), "earlier block\r\n\r\n\r\n[KERVANO - halfsib design RESULTS]  RW1\r\n" + kBalancedBody);
}

// Calls the two writers directly with finished records, without a dataset or a calculation. Unlike
// a whole run, a writer reports a failure by its return value alone and leaves any message to its
// caller.
TEST(AnovaReportWriters, WriteWhatTheyAreGivenAndFailQuietly) {
    const ScopedDecimalSeparator point('.');  // the expected texts are written with a decimal point
    ScratchDir dir;
    RecordingUi ui;
    FixedSystem system("/tmp/", "/tmp");
    ScopedServices guard(&ui, &system);
    // Filled by position, so the order of the fields matters: Verr, Vb, FRatio and Heritability
    // here, with one entry per population, and in the next record the variances within families,
    // among families and among populations, then the two F ratios and QST.
    T_PopulationAnova pa{{2, 4}, {7, 6}, {8, 4}, {28.0 / 9, 2.4}};
    const T_MetaPopAnova ma{3, 6.5, 4, 16.0 / 3, 2, 4.0 / 56};
    const std::string path = dir.file("w.dat");
    ASSERT_TRUE(blnWriteAnovaReport(path, pa, ma, "half"));
    EXPECT_EQ(readBytes(path), "[KERVANO - halfsib design RESULTS]\r\n" + kBalancedBody);
    // The appending writer adds to the file just written by the other one. The 3 serves only as
    // the number in the label, since no columns are involved.
    ASSERT_TRUE(blnWriteRwAnovaReport(path, pa, ma, "half", 3));
    EXPECT_EQ(readBytes(path), "[KERVANO - halfsib design RESULTS]\r\n" + kBalancedBody +
                                   "\r\n\r\n[KERVANO - halfsib design RESULTS]  RW3\r\n" + kBalancedBody);

    // Failures give false, show nothing, and leave the file as it was.
    const std::string before = readBytes(path);
    EXPECT_FALSE(blnWriteAnovaReport(dir.file("no/such/folder.dat"), pa, ma, "half"));
    EXPECT_FALSE(blnWriteRwAnovaReport(dir.file("no/such/folder.dat"), pa, ma, "half", 1));
    EXPECT_FALSE(blnWriteAnovaReport(path, pa, ma, "quarter"));
    T_PopulationAnova ragged = pa;
    // Vb now has one entry where the other lists have two, so there is no full line to write for
    // population 2.
    ragged.Vb.pop_back();
    EXPECT_FALSE(blnWriteRwAnovaReport(path, ragged, ma, "half", 1));
    T_MetaPopAnova notFinite = ma;
    notFinite.QST = std::numeric_limits<double>::quiet_NaN();
    EXPECT_FALSE(blnWriteAnovaReport(path, pa, notFinite, "half"));
    EXPECT_FALSE(blnWriteRwAnovaReport(path, pa, notFinite, "half", 1));
    // One comparison covers the four refused calls on this path: the unknown design, the uneven
    // lists and the NaN given to each writer. Refusal has to come before the file is opened for
    // replacing, or its content would be gone.
    EXPECT_EQ(readBytes(path), before);
    EXPECT_TRUE(ui.boxes.empty());

    // On Linux this device opens normally and fails each write for lack of space, which reaches
    // the error path after a successful open. Systems without it skip the check.
    if (std::filesystem::exists("/dev/full")) {
        // A device that takes no bytes: the write fails when the file is flushed.
        EXPECT_FALSE(blnWriteAnovaReport("/dev/full", pa, ma, "half"));
        EXPECT_FALSE(blnWriteRwAnovaReport("/dev/full", pa, ma, "half", 1));
        // Cleaning up after the failed write must not have deleted the path itself.
        EXPECT_TRUE(std::filesystem::exists("/dev/full"));
    }
}

}  // namespace
}  // namespace kervano
