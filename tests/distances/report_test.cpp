#include <gtest/gtest.h>

#include "morphometry/distances/distances.h"
#include "platform/number_text.h"
#include "tests/distances/landmarks.h"
#include "tests/support/scratch_dir.h"

namespace kervano {
namespace {

using test_support::dataset;
using test_support::individual;
using test_support::readBytes;
using test_support::ScratchDir;
using test_support::triangle;

const char* const kMarker = "[KERVANO - DISTANCES AND CENTROID SIZE]";
// Three landmarks give 3 * 2 / 2 = 3 pair columns. The first heading is padded to 15 characters.
const char* const kHeader3 = "Individual     \t0 vs 1\t0 vs 2\t1 vs 2\tCS\tCentroid";
const char* const kTriangle = "\t3.0000\t4.0000\t5.0000\t4.0825\t(1.0000,1.3333)";

// The lines, each ended by CR LF.
std::string crlf(std::initializer_list<std::string> lines) {
    std::string out;
    for (const std::string& line : lines) out.append(line).append("\r\n");
    return out;
}

std::vector<T_DistancesAndCentroidSize> resultsOf(std::vector<T_Individual2> individuals) {
    return CalculateDistancesAndCentroidSize(dataset(std::move(individuals)));
}

TEST(DistancesReport, TriangleByteForByte) {
    const ScopedDecimalSeparator point('.');  // the expected texts are written with a decimal point
    ScratchDir dir;
    const std::string path = dir.file("report.dat");
    test_support::writeBytes(path, "an older report that is replaced\r\n");
    ASSERT_TRUE(WriteDistancesReport(path, resultsOf({triangle("0.1.2.3"), triangle("0.12.34.567")})));
    EXPECT_EQ(readBytes(path), crlf({kMarker, kHeader3, "1.2.3        \t3.0000\t4.0000\t5.0000\t4.0825\t(1.0000,1.3333)",
                                     "12.34.567    \t3.0000\t4.0000\t5.0000\t4.0825\t(1.0000,1.3333)"}));
}

TEST(DistancesReport, DecimalCommaInTheReport) {
    ScopedDecimalSeparator comma(',');
    ScratchDir dir;
    const std::string path = dir.file("report.dat");
    ASSERT_TRUE(WriteDistancesReport(path, resultsOf({triangle()})));
    // The comma between the coordinates stays a comma too, so the centroid (1, 4/3) reads
    // (1,0000,1,3333).
    EXPECT_EQ(readBytes(path), crlf({kMarker, kHeader3, "1.2.3        \t3,0000\t4,0000\t5,0000\t4,0825\t(1,0000,1,3333)"}));
}

TEST(DistancesReport, SingleLandmarkHasNoPairColumns) {
    const ScopedDecimalSeparator point('.');  // the expected texts are written with a decimal point
    ScratchDir dir;
    const std::string path = dir.file("report.dat");
    ASSERT_TRUE(WriteDistancesReport(path, resultsOf({individual("0.1.1.1", {{-2.5, 0.00005}})})));
    EXPECT_EQ(readBytes(path), crlf({kMarker, "Individual     \tCS\tCentroid", "1.1.1        \t0.0000\t(-2.5000,0.0001)"}));
}

TEST(DistancesReport, KeyLengths) {
    const ScopedDecimalSeparator point('.');  // the expected texts are written with a decimal point
    // Keys up to 15 characters are padded to the column; longer ones are written without padding
    // instead of stopping the report.
    struct Case { std::string key, field; };
    const std::vector<Case> cases = {
        {"0.1.1.1", "1.1.1        "},
        {"0.10.100.1000", "10.100.1000  "},
        {"0.10.1000.1000", "10.1000.1000 "},
        {"0.100.1000.1000", "100.1000.1000"},
        {"0.1000.1000.1000", "1000.1000.1000"},
        {"0.-1000.-1000.-1000", "-1000.-1000.-1000"},
    };
    ScratchDir dir;
    const std::string path = dir.file("report.dat");
    std::vector<T_Individual2> individuals;
    std::string expected = crlf({kMarker, "Individual     \t0 vs 1\tCS\tCentroid"});
    for (const Case& c : cases) {
        individuals.push_back(individual(c.key, {{0, 0}, {0, 2}}));
        expected += crlf({c.field + "\t2.0000\t1.4142\t(0.0000,1.0000)"});
    }
    ASSERT_TRUE(WriteDistancesReport(path, resultsOf(individuals)));
    EXPECT_EQ(readBytes(path), expected);
}

TEST(DistancesReport, KIsTakenFromTheFirstRecord) {
    const ScopedDecimalSeparator point('.');  // the expected texts are written with a decimal point
    ScratchDir dir;
    const std::string path = dir.file("report.dat");
    const T_Individual2 four = individual("0.1.1.2", {{0, 0}, {3, 0}, {0, 4}, {30, 40}});

    // A later record with more landmarks is written with the first k only.
    ASSERT_TRUE(WriteDistancesReport(path, resultsOf({triangle("0.1.1.1"), four})));
    EXPECT_EQ(readBytes(path), crlf({kMarker, kHeader3, "1.1.1        \t3.0000\t4.0000\t5.0000\t4.0825\t(1.0000,1.3333)",
                                     "1.1.2        \t3.0000\t4.0000\t5.0000\t42.0565\t(8.2500,11.0000)"}));

    // A later record with fewer fails the report, and the report already there stays.
    const std::string before = readBytes(path);
    EXPECT_FALSE(WriteDistancesReport(path, resultsOf({four, triangle("0.1.1.3"), four})));
    EXPECT_EQ(readBytes(path), before);
}

// Written as it is computed, one distance matrix at a time: the same bytes as the report of all
// the records, and the records without their matrices.
TEST(DistancesReport, StreamedAsComputedGivesTheSameReport) {
    ScratchDir dir;
    // This local variable hides the helper function dataset() for the rest of the test. Its
    // records differ in landmark count and span two populations.
    T_MetaPopulation dataset;
    dataset.Key = "0";
    dataset.Population = {{"0.1", {{"0.1.1", {triangle("0.1.1.1"), individual("0.1.1.2", {{0, 0}, {3, 0}, {0, 4}, {30, 40}})}}}},
                          {"0.2", {{"0.2.7", {triangle("0.2.7.3")}}}}};
    const auto all = CalculateDistancesAndCentroidSize(dataset);
    ASSERT_TRUE(WriteDistancesReport(dir.file("whole.dat"), all));
    const StreamedDistances streamed = CalculateAndWriteDistances(dir.file("streamed.dat"), dataset);
    EXPECT_TRUE(streamed.reportWritten);
    EXPECT_EQ(readBytes(dir.file("streamed.dat")), readBytes(dir.file("whole.dat")));
    ASSERT_EQ(streamed.sizes.size(), all.size());
    for (std::size_t n = 0; n < all.size(); ++n) {
        T_DistancesAndCentroidSize withoutMatrix = all[n];
        // The streamed records come back with an empty matrix and are otherwise equal, so the full
        // ones are stripped before comparing.
        withoutMatrix.Distances = Matrix();
        EXPECT_EQ(streamed.sizes[n], withoutMatrix);
    }
    // A report that fails still gives every record; one that cannot even start says why.
    const StreamedDistances intoFolder = CalculateAndWriteDistances(dir.path(), dataset);
    EXPECT_FALSE(intoFolder.reportWritten);
    EXPECT_EQ(intoFolder.failure, dir.path() + " could not be created: Is a directory");
    EXPECT_EQ(intoFolder.sizes.size(), all.size());
}

// Every failure leaves the earlier report byte for byte, no temporary file beside it, and says
// why.
TEST(DistancesReport, FailuresReturnFalseAndLeaveTheEarlierReport) {
    ScratchDir dir;
    const std::string path = dir.file("report.dat");
    const std::string earlier = "an earlier report\r\n";
    auto shortLabel = resultsOf({triangle("0.1.1.1"), triangle("0.1.1.2")});
    // One character is less than the two of the "0." that the report cuts off, and this is the
    // second record, so the failure comes after a good one.
    shortLabel[1].Label.assign(1, '0');  // shorter than its dataset prefix
    struct Case {
        const char* name;
        std::string target;
        std::vector<T_DistancesAndCentroidSize> results;
        std::string failure;
    };
    // The last two cases also carry the bad label, but their message is "could not be created":
    // the file is opened before the records are looked at. Faults in the records are reported as
    // "could not be written".
    const std::vector<Case> cases = {
        {"no records", path, {}, path + " could not be written: Subscript out of range"},
        {"a label shorter than its prefix", path, shortLabel,
         path + " could not be written: Invalid procedure call or argument"},
        {"a missing folder", dir.file("missing/report.dat"), shortLabel,
         dir.file("missing/report.dat") + " could not be created: No such file or directory"},
        {"a folder", dir.path(), shortLabel, dir.path() + " could not be created: Is a directory"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The earlier report is written anew for each case, so a case that damaged it cannot
        // affect the next.
        dir.write("report.dat", earlier);
        std::string failure;
        EXPECT_FALSE(WriteDistancesReport(c.target, c.results, &failure));
        EXPECT_EQ(failure, c.failure);
        EXPECT_EQ(readBytes(path), earlier);
        // The name list would show a leftover temporary file next to the report, also in the case
        // where the target is the folder itself.
        EXPECT_EQ(dir.names(), std::vector<std::string>{"report.dat"});
    }
}

}  // namespace
}  // namespace kervano
