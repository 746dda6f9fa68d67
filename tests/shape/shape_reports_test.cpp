// The score reports byte for byte, and the hand-back of the scores to the data object.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "global/kervano_data.h"
#include "morphometry/shape/shape.h"
#include "platform/number_text.h"
#include "platform/recording_ui.h"
#include "tests/support/scratch_dir.h"

namespace kervano {
namespace {

// Reads in binary mode so that the \r\n pairs reach the comparison untranslated. A file that
// cannot be opened gives an empty string, which then fails against the expected text.
std::string contents(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Each value becomes a phenotype entry of its own, so the number of values is the number of score
// columns of the individual.
T_PhenoIndiv2 individual(const std::string& key, std::vector<double> values) {
    T_PhenoIndiv2 i;
    i.Key = key;
    for (double v : values) i.Phenotypes.push_back({v});
    return i;
}

// Population 0.1 with families 0.1.1 (two individuals) and 0.1.2 (one), population 0.12 with
// one family of one individual.
T_MetaPhenoPop sampleScores(int columns) {
    // Cuts the three listed values down to the requested columns: with 2, {0.123456, -12.3, 7}
    // becomes {0.123456, -12.3}. More than 3 columns would be padded with zeros.
    auto pick = [&](std::vector<double> v) {
        v.resize(static_cast<std::size_t>(columns));
        return v;
    };
    T_MetaPhenoPop s;
    s.Key = "0";
    s.Tipo = "RWA";
    T_PhenoPop p1{"0.1", {}};
    // The values probe rounding to four decimals: 0.123456 prints as 0.1235 and 0.00004 as 0.0000.
    p1.PhenoFam.push_back({"0.1.1", {individual("0.1.1.1", pick({0.123456, -12.3, 7})),
                                     individual("0.1.1.22", pick({0.5, 0.00004, -7}))}});
    // This key has 15 characters and exactly fills the padded key column; -0.00006 rounds away
    // from zero to -0.0001.
    p1.PhenoFam.push_back({"0.1.2", {individual("0.12.345.678901", pick({1234.56789, -0.00006, 0}))}});
    T_PhenoPop p2{"0.12", {}};
    // At 16 characters this key is one wider than the column, so the report must print it whole,
    // with the tab directly after it.
    p2.PhenoFam.push_back({"0.12.345", {individual("0.12.345.6789012", pick({-1, 2, 3}))}});
    s.PhenoPop = {p1, p2};
    return s;
}

struct ReportCase {
    const char* name;
    bool rwa;
    int columns;
    // For relative warps the shares come from the squares of these values, for the uniform report
    // from the values themselves.
    std::vector<double> values;  // singular values or proportions
    char separator;
    bool ok;
    std::string expected;
};

constexpr const char* kOlder = "an older and much longer report that must disappear entirely\r\n\r\n\r\n\r\n";

TEST(ShapeReports, ByteForByte) {
    const std::string body2 =
        "0.1.1.1        \t0.1235\t-12.3000\r\n"
        "0.1.1.22       \t0.5000\t0.0000\r\n"
        "0.12.345.678901\t1234.5679\t-0.0001\r\n"
        "0.12.345.6789012\t-1.0000\t2.0000\r\n";
    const std::string body2comma =
        "0.1.1.1        \t0,1235\t-12,3000\r\n"
        "0.1.1.22       \t0,5000\t0,0000\r\n"
        "0.12.345.678901\t1234,5679\t-0,0001\r\n"
        "0.12.345.6789012\t-1,0000\t2,0000\r\n";
    // Singular values 3, 2, 1 have squares 9, 4, 1 with sum 14, hence 64%, 29% and 7%; the square
    // roots of 73 and 27 give 73% and 27% the same way. In the uniform case 12.5 rounds to 12 and
    // 37.5 to 38, and the third proportion gets no column because the scores have two.
    const std::vector<ReportCase> cases{
        {"relative warps, two warps", true, 2, {std::sqrt(73.0), std::sqrt(27.0)}, '.', true,
         "[KERVANO - RWA ANALYSIS]\r\nIndividual     \tRWA 1(73%) \tRWA 2(27%) \r\n" + body2},
        {"regional separator", true, 2, {std::sqrt(73.0), std::sqrt(27.0)}, ',', true,
         "[KERVANO - RWA ANALYSIS]\r\nIndividual     \tRWA 1(73%) \tRWA 2(27%) \r\n" + body2comma},
        {"uniform, shares of all axes, halves to even", false, 2, {0.125, 0.375, 0.5}, '.', true,
         "[KERVANO - UNIFORMSHAPE ANALYSIS]\r\nIndividual     \tU 1(12%) \tU 2(38%) \r\n" + body2},
        {"relative warps, three warps", true, 3, {3, 2, 1}, '.', true,
         "[KERVANO - RWA ANALYSIS]\r\nIndividual     \tRWA 1(64%) \tRWA 2(29%) \tRWA 3(7%) \r\n"
         "0.1.1.1        \t0.1235\t-12.3000\t7.0000\r\n"
         "0.1.1.22       \t0.5000\t0.0000\t-7.0000\r\n"
         "0.12.345.678901\t1234.5679\t-0.0001\t0.0000\r\n"
         "0.12.345.6789012\t-1.0000\t2.0000\t3.0000\r\n"},
        // A report that fails leaves the one already there.
        {"relative warps, all singular values 0", true, 2, {0, 0}, '.', false, kOlder},
        {"uniform, too few proportions", false, 2, {1.0}, '.', false, kOlder},
    };
    for (const ReportCase& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingUi ui;
        FixedSystem system("/tmp/", "/tmp");
        // Declared after ui and system, so it is destroyed before the two objects it points to.
        ScopedServices guard(&ui, &system);
        ScopedDecimalSeparator sep(c.separator);
        test_support::ScratchDir dir;
        const std::string path = dir.file("report.txt");
        {
            // The inner block closes the stream, so the old text is on disk before the report
            // function opens the same path.
            std::ofstream old(path, std::ios::binary);
            old << kOlder;
        }
        const T_MetaPhenoPop scores = sampleScores(c.columns);
        const bool ok = c.rwa ? WriteRWAReport(path, scores, c.values) : WriteUniformReport(path, scores, c.values);
        EXPECT_EQ(ok, c.ok);
        EXPECT_EQ(contents(path), c.expected);
        // Holds for the failing cases too: they report through the return value alone, without a
        // message box.
        EXPECT_TRUE(ui.boxes.empty());
    }
}

TEST(ShapeReports, UnwritablePathFails) {
    RecordingUi ui;
    FixedSystem system("/tmp/", "/tmp");
    ScopedServices guard(&ui, &system);
    test_support::ScratchDir dir;
    // The subfolder is never created, and the scores and singular values are valid, so only the
    // path can cause the failure.
    EXPECT_FALSE(WriteRWAReport(dir.file("missing/report.txt"), sampleScores(2), {1, 1}));
    EXPECT_TRUE(ui.boxes.empty());
}

// Both forms replace the whole phenotype store by the scores and leave the rest; the one that
// takes the scores hands them back as they were.
TEST(StoreShapePhenotypes, ReplacesThePhenotypeStore) {
    for (const bool handBack : {false, true}) {
        SCOPED_TRACE(handBack ? "StoreAndReturnShapePhenotypes" : "StoreShapePhenotypes");
        KERVANO_DATA data;
        T_MetaData store;
        T_MetaPopulation landmarks;
        landmarks.Key = "0";
        landmarks.Population.push_back({"0.1", {{"0.1.1", {{"0.1.1.1", {{1, 2}, {3, 4}}}}}}});
        store.MetaPopulation = {landmarks};
        T_MetaPhenoPop oldPhenotypes;
        oldPhenotypes.Key = "0";
        oldPhenotypes.PhenoPop.push_back({"0.9", {}});
        // Two old entries, both with the key of the new scores, so appending or replacing just one
        // of them would break the size check below.
        store.MetaPhenoPop = {oldPhenotypes, oldPhenotypes};
        store.FileName = "points.txt";
        data.putMetaData(Variant(store));

        const T_MetaPhenoPop scores = sampleScores(2);
        if (handBack)
            EXPECT_EQ(StoreAndReturnShapePhenotypes(data, scores), scores);
        else
            StoreShapePhenotypes(data, scores);

        const T_MetaData after = data.MetaData().as<T_MetaData>();
        // Must stop the test on a mismatch, since the next line indexes the first element.
        ASSERT_EQ(after.MetaPhenoPop.size(), 1u);
        EXPECT_EQ(after.MetaPhenoPop[0], scores);
        EXPECT_EQ(after.MetaPopulation, store.MetaPopulation);
        EXPECT_EQ(after.FileName, "points.txt");
    }
}

}  // namespace
}  // namespace kervano
