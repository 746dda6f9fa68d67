// The curves table: what is read from users' files, every refusal with its file and line, the
// text written, the table of TPS curves and the curves its rows chain into.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "morphometry/semilandmarks/semilandmarks.h"
#include "tests/support/scratch_dir.h"

namespace kervano::semilandmarks {
namespace {

std::string refusalOf(const std::string& text, const std::string& name = "t.csv") {
    try {
        readCurvesTable(text, name);
    } catch (const SemilandmarkError& e) {
        return e.what();
    }
    return "";
}

const std::string kHeader = "before,slider,after\n";

TEST(CurvesTable, ReadsTheTableAsUsersKeepIt) {
    // A byte-order mark, CR LF and lone CR line ends, blank lines, blanks around the numbers, a
    // header in other case and in quotes, no line end at the end.
    const CurvesTable t =
        readCurvesTable("\xEF\xBB\xBF\"Before\", SLIDER ,after\r\n\r\n 1 , 2,3\r4,5,6\n\n  \n7,8,1", "t.csv");
    EXPECT_EQ(t.file, "t.csv");
    EXPECT_EQ(t.rows, (std::vector<CurveRow>{{1, 2, 3, 3}, {4, 5, 6, 4}, {7, 8, 1, 7}}));
    // A table of the header alone slides nothing, but is a table.
    EXPECT_TRUE(readCurvesTable(kHeader, "t.csv").rows.empty());
}

TEST(CurvesTable, ToldFromDataByItsHeader) {
    EXPECT_TRUE(isCurvesTable("before,slider,after\n1,2,3\n"));
    EXPECT_TRUE(isCurvesTable("\xEF\xBB\xBF\r\n  \r\nBefore , Slider , After"));
    EXPECT_FALSE(isCurvesTable("[KERVANO-POINTS]\r\n1.1.1\r\n"));
    EXPECT_FALSE(isCurvesTable("LM=3\n1 2\n"));
    EXPECT_FALSE(isCurvesTable("before,slider\n"));
    EXPECT_FALSE(isCurvesTable(""));
    EXPECT_FALSE(isCurvesTable("\n\n"));
}

TEST(CurvesTable, RefusalsNameTheFileAndTheLine) {
    const std::string noNumber = " is not a landmark number (a whole number from 1)";
    const std::vector<std::pair<std::string, std::string>> cases{
        {"", "t.csv: the file is empty; a curves table starts with the line before,slider,after"},
        {"\n \n\r\n", "t.csv: the file is empty; a curves table starts with the line before,slider,after"},
        {"a,b,c\n1,2,3\n",
         "t.csv:1: the header is 'a,b,c', not before,slider,after; a curves table starts with that line, then one row "
         "per sliding landmark"},
        {"before,slider\n",
         "t.csv:1: the header is 'before,slider', not before,slider,after; a curves table starts with "
         "that line, then one row per sliding landmark"},
        {"\nbefore;slider;after\n",
         "t.csv:2: the header is 'before;slider;after', not before,slider,after; separate the "
         "columns with commas"},
        {"before\tslider\tafter\n",
         "t.csv:1: the header is 'before\tslider\tafter', not before,slider,after; separate "
         "the columns with commas"},
        {kHeader + "1,2\n", "t.csv:2: '1,2' is not a row before,slider,after of three landmark numbers"},
        {kHeader + "1,2,3,\n", "t.csv:2: '1,2,3,' is not a row before,slider,after of three landmark numbers"},
        {kHeader + "1,2,3\n1;2;3\n", "t.csv:3: '1;2;3' is not a row before,slider,after of three landmark numbers"},
        {kHeader + "1,x,3\n", "t.csv:2: the slider 'x'" + noNumber},
        {kHeader + "1,2,3.0\n", "t.csv:2: the after '3.0'" + noNumber},
        {kHeader + "-1,2,3\n", "t.csv:2: the before '-1'" + noNumber},
        {kHeader + "1,,3\n", "t.csv:2: the slider '' is empty; give a landmark number (from 1)"},
        {kHeader + "0,2,3\n", "t.csv:2: the before '0' is not a landmark number: they start at 1"},
        {kHeader + "1,2,32768\n",
         "t.csv:2: the after '32768' is beyond 32 767, the most landmarks a configuration holds"},
        {kHeader + "1,2,99999999999999999999999\n",
         "t.csv:2: the after '99999999999999999999999' is beyond 32 767, the most landmarks a configuration holds"},
        // A point named twice as a slider, the line of each named.
        {kHeader + "1,2,3\n\n2,3,4\n4,2,5\n",
         "t.csv:5: landmark 2 slides again (first on line 2); name each sliding landmark once"},
        // A slider as its own neighbour, on either side.
        {kHeader + "2,2,3\n", "t.csv:2: landmark 2 is its own neighbour; a slider slides between two other landmarks"},
        {kHeader + "1,2,3\n2,3,3\n",
         "t.csv:3: landmark 3 is its own neighbour; a slider slides between two other landmarks"},
        {kHeader + "4,2,4\n",
         "t.csv:2: both neighbours of landmark 2 are landmark 4, which leaves it no direction to slide in; name the "
         "landmarks on either side of it"},
        {kHeader + "1,2," + std::string(300, ' ') + "3\n",
         "t.csv:2: a line of more than 256 characters, where a row is three landmark numbers; check that this is a "
         "curves table"},
        // Nothing of the file reaches the terminal as a control sequence.
        {"\x1b[31mred\n",
         "t.csv:1: the header is '\\x1b[31mred', not before,slider,after; a curves table starts with "
         "that line, then one row per sliding landmark"},
    };
    for (const auto& [text, message] : cases) {
        SCOPED_TRACE(text.substr(0, 40));
        EXPECT_EQ(refusalOf(text), message);
    }
    EXPECT_EQ(refusalOf("x\n", "bad\x07name.csv"),
              "bad\\x07name.csv:1: the header is 'x', not before,slider,after; a curves table starts with that line, "
              "then one row per sliding landmark");
}

TEST(CurvesTable, InputsBeyondTheBoundsAreRefused) {
    EXPECT_EQ(
        refusalOf(kHeader + std::string(kMaxCurvesFileBytes, '\n')),
        "t.csv: more than 4 MiB, far more than a curves table of 32 767 rows; check that this is the curves table");
    // As many rows as a configuration holds landmarks, and one more.
    std::string rows = kHeader;
    for (int p = 1; p <= 32767; ++p)
        rows +=
            std::to_string(p % 32767 + 1) + "," + std::to_string(p) + "," + std::to_string((p + 1) % 32767 + 1) + "\n";
    EXPECT_EQ(readCurvesTable(rows, "t.csv").rows.size(), 32767u);
    EXPECT_EQ(refusalOf(rows + "1,2,3\n"),
              "t.csv:32769: more than 32 767 rows, more sliders than a configuration holds landmarks");
}

TEST(CurvesTable, FilesAreReadOnceAndNamedInTheirMessages) {
    test_support::ScratchDir dir;
    const std::string good = dir.write("fish.curves.csv", kHeader + "3,4,5\n4,5,6\n");
    EXPECT_EQ(readCurvesFile(good).rows, (std::vector<CurveRow>{{3, 4, 5, 2}, {4, 5, 6, 3}}));
    EXPECT_EQ(readCurvesFile(good).file, good);
    const std::string bad = dir.write("bad.csv", kHeader + "3,3,5\n");
    const auto refusal = [](const std::string& path) {
        try {
            readCurvesFile(path);
        } catch (const SemilandmarkError& e) {
            return std::string(e.what());
        }
        return std::string();
    };
    EXPECT_EQ(refusal(bad), bad + ":2: landmark 3 is its own neighbour; a slider slides between two other landmarks");
    EXPECT_EQ(refusal(dir.file("none.csv")),
              dir.file("none.csv") + ": cannot be opened; check the name and that you may read it");
    EXPECT_EQ(refusal(dir.path()), dir.path() + ": cannot be opened; check the name and that you may read it");
    // A file far beyond the bound is not read to its end.
    const std::string huge = dir.write("huge.csv", kHeader + std::string(kMaxCurvesFileBytes + (1 << 20), '\n'));
    EXPECT_EQ(
        refusal(huge),
        huge + ": more than 4 MiB, far more than a curves table of 32 767 rows; check that this is the curves table");
}

TEST(CurvesTable, CheckedAgainstTheLandmarksOfTheData) {
    const CurvesTable t = readCurvesTable(kHeader + "1,2,3\n\n29,30,31\n", "t.csv");
    EXPECT_NO_THROW(checkCurves(t, 31));
    try {
        checkCurves(t, 30);
        ADD_FAILURE() << "a landmark beyond the data";
    } catch (const SemilandmarkError& e) {
        EXPECT_STREQ(
            e.what(),
            "t.csv:4: landmark 31 is beyond the 30 landmarks of the data; check that the table belongs to these "
            "data");
    }
    // A table built in code passes the reader's checks too.
    CurvesTable built{"built.csv", {{1, 2, 3, 2}, {2, 3, 4, 3}, {5, 3, 6, 4}}};
    try {
        checkCurves(built, 10);
        ADD_FAILURE() << "a slider named twice";
    } catch (const SemilandmarkError& e) {
        EXPECT_STREQ(e.what(),
                     "built.csv:4: landmark 3 slides again (first on line 3); name each sliding landmark once");
    }
}

TEST(CurvesTable, WrittenAsItIsRead) {
    const std::string text = kHeader + "1,2,3\n2,3,4\n12,11,10\n";
    const CurvesTable t = readCurvesTable(text, "t.csv");
    EXPECT_EQ(curvesTableText(t), text);
    EXPECT_EQ(readCurvesTable(curvesTableText(t), "t.csv").rows, t.rows);
    EXPECT_EQ(curvesTableText(CurvesTable{}), kHeader);
}

TEST(CurvesTable, OpenCurvesAfterTheFixedLandmarks) {
    // Three fixed landmarks, then curves of 4, 1, 2 and 3 points: 4..7, 8, 9..10 and 11..13.
    const CurvesTable t = tableOfOpenCurves(3, {4, 1, 2, 3}, "OUT.curves.csv");
    EXPECT_EQ(t.file, "OUT.curves.csv");
    EXPECT_EQ(t.rows, (std::vector<CurveRow>{{4, 5, 6, 2}, {5, 6, 7, 3}, {11, 12, 13, 4}}));
    // The lines are those of the written table.
    EXPECT_EQ(readCurvesTable(curvesTableText(t), "OUT.curves.csv").rows, t.rows);
    EXPECT_TRUE(tableOfOpenCurves(5, {}, "").rows.empty());
    EXPECT_THROW(tableOfOpenCurves(32000, {800}, ""), SemilandmarkError);
}

TEST(CurvesTable, RowsChainIntoCurves) {
    struct Case {
        std::string rows;
        std::vector<std::vector<int>> points;
        std::vector<bool> closed;
        std::vector<long> lines;
    };
    const std::vector<Case> cases{
        // One open curve from fixed 1 to fixed 5, and a one-row curve 6-7-8.
        {"1,2,3\n2,3,4\n3,4,5\n6,7,8\n", {{1, 2, 3, 4, 5}, {6, 7, 8}}, {false, false}, {2, 5}},
        // The same curve listed backwards: it still starts at a fixed end, and at its first row in the file.
        {"3,4,5\n2,3,4\n1,2,3\n", {{1, 2, 3, 4, 5}}, {false}, {4}},
        // A closed curve: the first slider's before is the last point.
        {"4,1,2\n1,2,3\n2,3,4\n3,4,1\n", {{1, 2, 3, 4}}, {true}, {2}},
        // Two open curves sharing the fixed landmark 4, and a closed one after them.
        {"1,2,4\n4,5,6\n9,7,8\n7,8,9\n8,9,7\n", {{1, 2, 4}, {4, 5, 6}, {7, 8, 9}}, {false, false, true}, {2, 3, 4}},
        // Rows whose neighbours do not name each other are curves of their own.
        {"1,2,5\n3,4,2\n", {{1, 2, 5}, {3, 4, 2}}, {false, false}, {2, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rows);
        const std::vector<Curve> curves = curvesOf(readCurvesTable(kHeader + c.rows, "t.csv"));
        ASSERT_EQ(curves.size(), c.points.size());
        for (std::size_t i = 0; i < curves.size(); ++i) {
            EXPECT_EQ(curves[i].points, c.points[i]);
            EXPECT_EQ(curves[i].closed, c.closed[i]);
            EXPECT_EQ(curves[i].line, c.lines[i]);
        }
    }
}

TEST(CurvesTable, CriteriaAsTheBatchWritesThem) {
    EXPECT_EQ(parseCriterion("bending-energy"), SlideCriterion::BendingEnergy);
    EXPECT_EQ(parseCriterion("procrustes"), SlideCriterion::Procrustes);
    EXPECT_EQ(parseCriterion("Procrustes"), std::nullopt);
    EXPECT_EQ(parseCriterion(""), std::nullopt);
    EXPECT_EQ(criterionName(SlideCriterion::BendingEnergy), "bending energy");
    EXPECT_EQ(criterionName(SlideCriterion::Procrustes), "Procrustes distance");
}

}  // namespace
}  // namespace kervano::semilandmarks
