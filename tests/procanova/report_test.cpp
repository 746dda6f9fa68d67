// The report and the CSV: the whole report of the hand-worked replicate design (every number
// worked out by hand, tables_test.cpp), with "." and with "," as the decimal separator; the flags;
// the CSV's rows; the files written together or not at all.
#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <sstream>

#include "tests/procanova/procanova_test_support.h"
#include "tests/support/scratch_dir.h"

namespace kervano {
namespace {

using namespace procanova_test;
using test_support::readBytes;
using test_support::ScratchDir;

// Runs the analysis that the hand-design tests share; each of them creates its Fixture before
// calling this. The labels run parallel to the specimens in dataset order, and handDesign builds
// both in the same loop, so that order must be kept. In family 1.1 they read A, B, A, B, so
// replicates have to be paired by label and not by being neighbours. The four families with two
// labels each give 8 individuals for 16 specimens.
ProcAnovaResults handResults() {
    const HandDesign h = handDesign();
    ProcAnovaOptions o;
    // With no permutations nothing random enters the tables, and the permutation p and Z columns
    // must read NA.
    o.permutations = 0;
    o.individualLabels = h.labels;
    return ProcrustesAnova(h.dataset, o);
}

// The last line gets its CR LF too, so a report that lacks the final line end does not match. An
// empty string in the list becomes a blank line.
std::string crlf(const std::vector<std::string>& lines) {
    std::string s;
    for (const std::string& l : lines) s += l + "\r\n";
    return s;
}

// The iteration count is a parameter because it comes from the fit and cannot be worked out by
// hand; the wording follows it, with the singular for 1.
std::string expectedHandReport(int iterations) {
    // The design is balanced, so each coefficient is the number of specimens in one unit: 2 per
    // individual, 4 per family, 8 per population. They depend on the design alone, which is why
    // both tables end with the same three lines.
    const std::string coefficients[] = {
        "E(MS population) = residual + 2.00E+00 individual + 4.00E+00 family + 8.00E+00 population",
        "E(MS family) = residual + 2.00E+00 individual + 4.00E+00 family",
        "E(MS individual) = residual + 2.00E+00 individual"};
    // For centroid size the population means are 15.75 and 28.75 about a grand mean of 22.25, so
    // SS = 16 * 6.5^2 = 676. F = 676 / 42.5 = 15.9, and the component is (676 - 42.5) / 8 = 79.19.
    // Repeatability is 11.5 / (11.5 + 1.5) = 0.8846. The shares are rounded one by one, so the
    // printed ones add up to 100.1%. Every shape is the same square, hence the zero sums and the
    // NA entries of the shape table.
    return crlf({"[KERVANO - PROCRUSTES ANOVA]",
                 "Dataset: 0",
                 "Data: 2 populations, 4 families, 8 individuals, 16 specimens (replicate measurements)",
                 "Landmarks: 4; Procrustes fit in " + std::to_string(iterations) +
                     (iterations == 1 ? " iteration" : " iterations") + ", not scaled after alignment",
                 "Shape: squared Procrustes distances over the 8 coordinates, about the mean of the aligned configurations",
                 "Centroid size: of the configurations as loaded, before the fit",
                 "Goodall's F: both degrees of freedom times 4 (2k - 4) for shape, as they are for centroid size",
                 "Error terms: population against family, family against individual, individual against residual "
                 "(the replicates: measurement error)",
                 "Permutations: none",
                 "Components: from the mean squares with the coefficients of the unbalanced nested design; share: of "
                 "their sum, a negative component counted as 0",
                 "",
                 "[Flags: 1]",
                 "- shape: the specimens do not vary: no F, test or share",
                 "",
                 "[Shape]",
                 "term\tSS\tdf\tMS\tF\tp Goodall\tp permutation\tZ\tcomponent\tshare",
                 "population\t0.00E+00\t1\t0.00E+00\tNA\tNA\tNA\tNA\t0.00E+00\tNA",
                 "family\t0.00E+00\t2\t0.00E+00\tNA\tNA\tNA\tNA\t0.00E+00\tNA",
                 "individual\t0.00E+00\t4\t0.00E+00\tNA\tNA\tNA\tNA\t0.00E+00\tNA",
                 "residual\t0.00E+00\t8\t0.00E+00\tNA\tNA\tNA\tNA\t0.00E+00\tNA",
                 "total\t0.00E+00\t15",
                 "Measurement error: 0.00E+00, NA of the components (the residual: the variance among the replicates "
                 "of an individual)",
                 "Repeatability: NA (the individual component over the individual and residual components)",
                 coefficients[0], coefficients[1], coefficients[2],
                 "",
                 "[Centroid size]",
                 "term\tSS\tdf\tMS\tF\tp Goodall\tp permutation\tZ\tcomponent\tshare",
                 "population\t6.76E+02\t1\t6.76E+02\t1.59E+01\t5.75E-02\tNA\tNA\t7.92E+01\t81.9%",
                 "family\t8.50E+01\t2\t4.25E+01\t1.73E+00\t2.87E-01\tNA\tNA\t4.50E+00\t4.7%",
                 "individual\t9.80E+01\t4\t2.45E+01\t1.63E+01\t6.46E-04\tNA\tNA\t1.15E+01\t11.9%",
                 "residual\t1.20E+01\t8\t1.50E+00\tNA\tNA\tNA\tNA\t1.50E+00\t1.6%",
                 "total\t8.71E+02\t15",
                 "Measurement error: 1.50E+00, 1.6% of the components (the residual: the variance among the replicates "
                 "of an individual)",
                 "Repeatability: 0.8846 (the individual component over the individual and residual components)",
                 coefficients[0], coefficients[1], coefficients[2]});
}

TEST(ProcAnovaReport, TheWholeReportOfTheHandDesign) {
    const ScopedDecimalSeparator point('.');  // the expected texts are written with a decimal point
    Fixture fx;
    const ProcAnovaResults r = handResults();
    // The count is taken from the result itself, so this test pins how the iterations are
    // reported, not how many the fit needs.
    const std::string expected = expectedHandReport(r.iterations);
    EXPECT_EQ(procAnovaReport(r), expected);
    // The only "." of the report are decimal separators.
    ScopedDecimalSeparator comma(',');
    // The same results are formatted again under the other separator, so 2.00E+00 must become
    // 2,00E+00 and nothing else may differ.
    std::string withComma = expected;
    std::replace(withComma.begin(), withComma.end(), '.', ',');
    EXPECT_EQ(procAnovaReport(r), withComma);
}

// A record made by hand: a negative component, permutations of which some left no variation,
// and a test without Z.
TEST(ProcAnovaReport, Flags) {
    const ScopedDecimalSeparator point('.');  // the expected texts are written with a decimal point
    // The record is filled in directly and no fit is run, which allows cases that the hand design
    // does not produce.
    ProcAnovaResults r;
    r.dataset = "fish.txt";
    r.landmarks = 5;
    // Each individual has a single specimen, so the tables below have no individual line and the
    // residual is the error term of the families: df 30 - 6 = 24.
    r.specimens = r.individuals = 30;
    r.families = 6;
    r.populations = 2;
    r.iterations = 1;
    r.permutations = 999;
    r.seed = 42;
    // Both variables get the same lines and tests, so the three flags of one table must appear
    // twice, told apart by the variable's name.
    auto table = [](ProcAnovaVariable v) {
        ProcAnovaTable t;
        t.variable = v;
        t.coordinates = v == ProcAnovaVariable::Shape ? 10 : 1;
        // With 5 landmarks 2k - 4 = 6, the factor that the Goodall line of the report must show.
        t.goodallFactor = v == ProcAnovaVariable::Shape ? 6 : 1;
        // The F values follow from the mean squares: 0.5 / 2.0 = 0.25 and 2.0 / (4/3) = 1.5. The
        // population component of -0.0125 goes with a share of 0, and the empty Z of the family
        // line must print as NA.
        t.lines = {{ProcAnovaTerm::Population, 0.5, 1, 0.5, 0.25, 0.6, 0.65, -0.3, -0.0125, 0.0},
                   {ProcAnovaTerm::Family, 8.0, 4, 2.0, 1.5, 0.2, 0.2125, {}, 0.1, 0.25},
                   {ProcAnovaTerm::Residual, 32.0, 24, 1.0 + 1.0 / 3.0, {}, {}, {}, {}, 0.3, 0.75}};
        t.totalSS = 40.5;
        t.totalDf = 29;
        // A row holds the coefficients of one expected mean square, the population's first; the
        // family row has no population entry, so its equation stops at the family term.
        t.coefficients = {{6.0, 5.0}, {{}, 5.0}};
        PermutationTest pop{ProcAnovaTerm::Population, ProcAnovaTerm::Family, 0.25, 999, {0.5, 2.0}, 0, 649, 0.65, -0.3};
        // The 3 here and the missing Z each raise a flag for the family test; the population test
        // has 0 and a Z, so it raises neither.
        PermutationTest fam{ProcAnovaTerm::Family, ProcAnovaTerm::Residual, 1.5, 999, {1.0}, 3, 212, 0.2125, {}};
        t.tests = {pop, fam};
        return t;
    };
    r.shape = table(ProcAnovaVariable::Shape);
    r.centroidSize = table(ProcAnovaVariable::CentroidSize);
    std::istringstream in(procAnovaReport(r));
    std::vector<std::string> lines;
    // getline splits at the LF, so the last character cut off here is the CR.
    for (std::string line; std::getline(in, line);) lines.push_back(line.substr(0, line.size() - 1));
    const auto at = std::find(lines.begin(), lines.end(), "[Flags: 6]");
    // The search must succeed before the iterator is advanced below.
    ASSERT_NE(at, lines.end());
    const std::vector<std::string> expected = {
        "- shape, population: the component is negative (-1.25E-02): its share counted as 0",
        "- shape, family: 3 permutations leave no variation in the residual line: F* infinite, counted as at least F",
        "- shape, family: no Z: F or some F* is 0 or infinite, or ln F* does not vary",
        "- centroid size, population: the component is negative (-1.25E-02): its share counted as 0",
        "- centroid size, family: 3 permutations leave no variation in the residual line: F* infinite, counted as at least F",
        "- centroid size, family: no Z: F or some F* is 0 or infinite, or ln F* does not vary"};
    // Comparing the six lines as one block fixes their order as well: shape before centroid size,
    // and population before family.
    EXPECT_EQ(std::vector<std::string>(at + 1, at + 7), expected);
    EXPECT_NE(std::find(lines.begin(), lines.end(), "Permutations: 999 per test, seed 42"), lines.end());
    EXPECT_NE(std::find(lines.begin(), lines.end(), "Goodall's F: both degrees of freedom times 6 (2k - 4) for shape, "
                                                    "as they are for centroid size"),
              lines.end());
    // Permutation p and Z are printed with four decimals, while Goodall's p keeps the exponent
    // form; the negative component is marked in its own cell too.
    EXPECT_NE(std::find(lines.begin(), lines.end(),
                        "population\t5.00E-01\t1\t5.00E-01\t2.50E-01\t6.00E-01\t0.6500\t-0.3000\t-1.25E-02 (negative)\t0.0%"),
              lines.end());
    EXPECT_NE(std::find(lines.begin(), lines.end(), "family\t8.00E+00\t4\t2.00E+00\t1.50E+00\t2.00E-01\t0.2125\tNA\t1.00E-01\t25.0%"),
              lines.end());
    // The terms run from the residual outwards, so the 5 of the family comes before the 6 of the
    // population although the row stores them the other way round.
    EXPECT_NE(std::find(lines.begin(), lines.end(), "E(MS population) = residual + 5.00E+00 family + 6.00E+00 population"),
              lines.end());
    EXPECT_NE(std::find(lines.begin(), lines.end(), "E(MS family) = residual + 5.00E+00 family"), lines.end());
}

// Splits at every comma without regard to quotes, so a number written with a decimal comma would
// fall into two fields and upset the count of 11 checked by the caller. Empty text gives no rows.
std::vector<std::vector<std::string>> csvRows(const std::string& text) {
    std::vector<std::vector<std::string>> rows;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find("\r\n", start);
        // ASSERT_NE cannot be used in a function that returns a value, so the failure is recorded
        // here and the loop is left by hand.
        EXPECT_NE(end, std::string::npos) << "a line without CR LF";
        if (end == std::string::npos) break;
        std::vector<std::string> fields;
        std::stringstream line(text.substr(start, end - start));
        for (std::string f; std::getline(line, f, ',');) fields.push_back(f);
        rows.push_back(fields);
        start = end + 2;
    }
    return rows;
}

// from_chars ignores the locale and takes only "." as the decimal point. The whole field must be
// consumed: "12,5" would stop at the comma and fail, and "NA" fails and returns 0.
double number(const std::string& text) {
    double x = 0;
    const auto r = std::from_chars(text.data(), text.data() + text.size(), x);
    EXPECT_TRUE(r.ec == std::errc() && r.ptr == text.data() + text.size()) << text;
    return x;
}

TEST(ProcAnovaReport, CsvHasOneRowPerLineOfEachTable) {
    Fixture fx;
    ScopedDecimalSeparator comma(',');  // the CSV keeps "."
    const auto rows = csvRows(procAnovaCsv(handResults()));
    // One header and four terms for each of the two variables.
    ASSERT_EQ(rows.size(), 9u);
    EXPECT_EQ(rows[0], (std::vector<std::string>{"variable", "term", "SS", "df", "MS", "F", "p_goodall", "p_permutation", "Z",
                                                 "component", "share"}));
    const char* terms[] = {"population", "family", "individual", "residual"};
    for (std::size_t i = 1; i < rows.size(); ++i) {
        SCOPED_TRACE(i);
        ASSERT_EQ(rows[i].size(), 11u);
        EXPECT_EQ(rows[i][0], i <= 4 ? "shape" : "centroid_size");
        // Rows 1 to 4 are shape and 5 to 8 centroid size; row 6, for example, gives (6 - 1) % 4 =
        // 1, family.
        EXPECT_EQ(rows[i][1], terms[(i - 1) % 4]);
        EXPECT_EQ(rows[i][7], "NA");  // no permutations
        EXPECT_EQ(rows[i][8], "NA");
    }
    // Shape does not vary: sums of squares 0, no F, no share.
    EXPECT_EQ(rows[1][2], "0");
    EXPECT_EQ(rows[1][5], "NA");
    EXPECT_EQ(rows[1][10], "NA");
    // Centroid size, by hand.
    struct Expected {
        double SS;
        // Kept as text because the degrees of freedom must appear as plain whole numbers, not
        // merely be close in value.
        const char* df;
        double MS, F, component, share;
    };
    // The sum of the four components: 79.1875 + 4.5 + 11.5 + 1.5.
    const double sum = 96.6875;
    // Each component is the mean square less the one below it, divided by the specimens per unit:
    // (676 - 42.5) / 8, (42.5 - 24.5) / 4 and (24.5 - 1.5) / 2. The residual's F of 0 is only a
    // filler, since the loop expects NA there.
    const Expected expected[] = {{676, "1", 676, 676 / 42.5, 79.1875, 79.1875 / sum},
                                 {85, "2", 42.5, 42.5 / 24.5, 4.5, 4.5 / sum},
                                 {98, "4", 24.5, 24.5 / 1.5, 11.5, 11.5 / sum},
                                 {12, "8", 1.5, 0, 1.5, 1.5 / sum}};
    for (std::size_t l = 0; l < 4; ++l) {
        const std::vector<std::string>& row = rows[5 + l];
        SCOPED_TRACE(row[1]);
        EXPECT_NEAR(number(row[2]), expected[l].SS, 1e-11);
        EXPECT_EQ(row[3], expected[l].df);
        EXPECT_NEAR(number(row[4]), expected[l].MS, 1e-11);
        if (l < 3) {
            EXPECT_NEAR(number(row[5]), expected[l].F, 1e-12);
        } else {
            EXPECT_EQ(row[5], "NA");
        }
        EXPECT_NEAR(number(row[9]), expected[l].component, 1e-11);
        EXPECT_NEAR(number(row[10]), expected[l].share, 1e-13);
    }
    // Goodall's p of the populations, with F = 676 / 42.5 on 1 and 2 degrees of freedom. For these
    // the tail has a closed form, 1 - sqrt(F / (F + 2)) = 0.0575.
    EXPECT_NEAR(number(rows[5][6]), 0.05750073632726216, 1e-12);
}

TEST(ProcAnovaReport, FilesAreWrittenTogetherOrNotAtAll) {
    Fixture fx;
    const ProcAnovaResults r = handResults();
    ScratchDir dir;
    const std::string report = dir.file("anova.txt"), csv = dir.file("anova.csv");
    std::string failure;
    ASSERT_TRUE(WriteProcAnovaFiles(report, csv, r, &failure)) << failure;
    EXPECT_EQ(readBytes(report), procAnovaReport(r));
    EXPECT_EQ(readBytes(csv), procAnovaCsv(r));

    // The CSV cannot be made: neither file changes.
    test_support::writeBytes(report, "earlier report");
    // The report's own path is writable and only the CSV's folder is absent, so the old report
    // survives only if it is not replaced before the CSV is known to be possible.
    EXPECT_FALSE(WriteProcAnovaFiles(report, dir.file("missing/anova.csv"), r, &failure));
    // rfind with position 0 tests for a prefix, which leaves the rest of the message free.
    EXPECT_EQ(failure.rfind(dir.file("missing/anova.csv") + " could not be created", 0), 0u) << failure;
    EXPECT_EQ(readBytes(report), "earlier report");

    // Without a CSV, only the report.
    const std::string alone = dir.file("alone.txt");
    ASSERT_TRUE(WriteProcAnovaFiles(alone, "", r, &failure));
    EXPECT_EQ(readBytes(alone), procAnovaReport(r));
    // The full listing also shows that neither the failed call nor the successful ones left any
    // extra file behind.
    EXPECT_EQ(dir.names(), (std::vector<std::string>{"alone.txt", "anova.csv", "anova.txt"}));
}

}  // namespace
}  // namespace kervano
