// The landmark-points reader, driven through LoadDataFile: the tree built, the kind reported
// and the whole list of message boxes, for one quirk per fixture file.
#include <gtest/gtest.h>

#include <cstring>

#include "global/phenotypes_reader.h"
#include "global/points_reader.h"
#include "global/reader_common.h"
#include "platform/number_text.h"
#include "tests/global/test_support.h"

namespace kervano::testing {
namespace {

struct PointsCase {
    std::string file;
    i16 kind;                        // what intFiletype reports
    std::string tree;                // summary of dataset 0 after a file read to its end
    // Expected boxes; "$" in a text stands for the file name as messages show it.
    std::vector<RecordedBox> boxes;
};

// The boxes are taken by value, so the static table keeps its marks; an accepted file is compared
// through here twice. The search restarts after each replacement, so the name put in must not
// contain a $ itself or the loop would not end.
std::vector<RecordedBox> withName(std::vector<RecordedBox> boxes, const std::string& path) {
    for (auto& b : boxes)
        for (std::size_t at; (at = b.text.find('$')) != std::string::npos;) b.text.replace(at, 1, messageName(path));
    return boxes;
}

// Builds the message with $ in place of the path, because the table is set up before the fixture's
// path is at hand; withName fills it in.
std::string err(long long line, const std::string& individual, const std::string& what) {
    return readerError(line, "$", individual, what);
}

const std::vector<PointsCase>& pointsCases() {
    static const std::vector<PointsCase> cases{
        {"points_two_of_five.txt", 1, "P 0.1|F 0.1.1|I 0.1.1.1 5|I 0.1.1.2 5|", {}},
        {"points_three_each.txt", 1, "P 0.1|F 0.1.1|I 0.1.1.1 3|I 0.1.1.2 3|I 0.1.1.3 3|", {fewPointsBox()}},
        {"points_single_three.txt", 1, "P 0.1|F 0.1.1|I 0.1.1.1 3|", {}},
        // The last specimen is counted too: 4 points where 5 are expected, at the last line.
        {"points_5_5_4.txt", -1, "",
         {errorBox(err(18, "1.1.3", "INCORRECT NUMBER OF POINTS"))}},
        // Only two individuals, and blank lines after the last: N is the file's last line.
        {"points_5_3_then_blank.txt", -1, "",
         {errorBox(err(13, "2.1.1", "INCORRECT NUMBER OF POINTS"))}},
        {"points_last_without_points.txt", -1, "",
         {errorBox(err(12, "1.1.3", "INCORRECT NUMBER OF POINTS"))}},
        {"points_5_4_5.txt", -1, "",
         {errorBox(err(13, "1.1.2", "INCORRECT NUMBER OF POINTS"))}},
        {"points_semicolon.txt", -1, "",
         {errorBox(err(8, "1.1.2", "Invalid line format [ 1.5;2.5 ]"))}},
        {"points_separators_valid.txt", 1, "P 0.1|F 0.1.1|I 0.1.1.1 4|", {}},
        {"points_two_spaces.txt", -1, "", {errorBox(err(3, "1.1.1", "Invalid line format [ 1.5  2.5 ]"))}},
        {"points_trailing_space.txt", -1, "", {errorBox(err(3, "1.1.1", "Invalid line format [ 1.5 2.5  ]"))}},
        {"points_tab_indented.txt", 1, "P 0.1|F 0.1.2|I 0.1.2.3 4|", {}},
        {"points_blank_after_individual.txt", 1, "P 0.1|F 0.1.2|I 0.1.2.3 4|", {}},
        // A fourth part would give several specimens one key; a key given twice would join them.
        {"points_fourth_part.txt", -1, "", {errorBox(err(2, "1.2.3.9", longKey(4)))}},
        {"points_four_part_keys.txt", -1, "", {errorBox(err(2, "1.1.1.1", longKey(4)))}},
        {"points_key_again.txt", -1, "", {errorBox(err(12, "1.1.1", keyAgain("1.1.1", 2)))}},
        {"points_individual_trailing_space.txt", -1, "", {errorBox(err(2, "", "Invalid line format [ 1.2.3  ]"))}},
        {"points_leading_zero.txt", -1, "", {errorBox(err(7, "01.2.3", keyAgain("1.2.3", 2)))}},
        {"points_marker_only.txt", 1, "", {}},
        {"points_before_individual.txt", -1, "",
         {errorBox(err(4, "", "INCORRECT NUMBER OF POINTS"))}},
        {"points_no_individual.txt", 1, "P 0.0|F 0.0.0|I 0.0.0.0 3|", {}},
        {"points_number_overflow.txt", -1, "",
         {errorBox(err(7, "40000.1.1", "Overflow"))}},
        {"points_first_part_text.txt", -1, "", {errorBox(err(2, "a1.2.3", "Type mismatch"))}},
        {"points_coordinate_overflow.txt", -1, "",
         {errorBox(err(4, "1.1.1", "Overflow"))}},
        {"points_lower_case_marker.txt", 1, "P 0.1|F 0.1.1|I 0.1.1.1 4|", {}},
        {"points_lone_carriage_returns.txt", 1, "P 0.1|F 0.1.1|I 0.1.1.1 4|", {}},
        {"points_negative_numbers.txt", 1, "P 0.-1|F 0.-1.2|I 0.-1.2.-3 2|", {}},
        {"points_families.txt", 1,
         "P 0.1|F 0.1.1|I 0.1.1.1 4|I 0.1.1.2 4|F 0.1.2|I 0.1.2.1 4|P 0.2|F 0.2.1|I 0.2.1.1 4|F 0.2.2|I 0.2.2.1 4|"
         "F 0.2.3|I 0.2.3.1 4|P 0.3|F 0.3.1|I 0.3.1.1 4|",
         {}},
    };
    return cases;
}

struct PointsReader : DataFixture {};

TEST_F(PointsReader, EachFixtureBuildsItsTreeAndShowsItsBoxes) {
    for (const auto& c : pointsCases()) {
        SCOPED_TRACE(c.file);
        KERVANO_DATA fresh;
        ui.boxes.clear();
        const std::string path = fixture(c.file);
        i16 kind = 99;
        EXPECT_FALSE(fresh.LoadDataFile(path, kind));
        EXPECT_EQ(kind, c.kind);
        // The whole list is compared before the refused files branch off, so an extra, missing or
        // misplaced box fails for both outcomes.
        EXPECT_EQ(ui.boxes, withName(c.boxes, path));
        // A refused file leaves the store as it was: here, empty.
        if (c.kind != 1) {
            EXPECT_EQ(fresh.store(), T_MetaData{});
            continue;
        }
        // Reached with kind 1 only. The row for points_marker_only.txt shows that a file without
        // points still makes dataset 0, with an empty tree.
        ASSERT_EQ(fresh.store().MetaPopulation.size(), 1u);
        EXPECT_EQ(fresh.store().MetaPopulation[0].Key, "0");
        EXPECT_EQ(fresh.store().MetaPopulation[0].File, "");
        EXPECT_EQ(summary(fresh.store().MetaPopulation[0]), c.tree);
        EXPECT_EQ(ui.boxes, withName(c.boxes, path));
        EXPECT_TRUE(fresh.store().MetaPhenoPop.empty());
    }
}

TEST_F(PointsReader, CoordinatesAreStoredAsWrittenInFileOrder) {
    EXPECT_EQ(load(fixture("points_separators_valid.txt")), 1);
    const auto& points = data.store().MetaPopulation[0].Population[0].Family[0].Individual[0].Points;
    const std::vector<T_Point2> expected{{1.5, 2.5}, {3.5, 4.5}, {5.5, 6.5}, {7.5, 8.5}};
    EXPECT_EQ(points, expected);

    // A store of its own puts the negative individual at index 0 of every level; in data it would
    // come after the population already there.
    KERVANO_DATA negative;
    i16 kind = 0;
    negative.LoadDataFile(fixture("points_negative_numbers.txt"), kind);
    const std::vector<T_Point2> negatives{{-1.5, 25.0}, {3.0, -4.0}};
    EXPECT_EQ(negative.store().MetaPopulation[0].Population[0].Family[0].Individual[0].Points, negatives);
}

TEST_F(PointsReader, TwoFilesMergeAndTheSameFileTwiceDoublesThePoints) {
    const std::string path = fixture("points_two_of_five.txt");
    EXPECT_EQ(load(path), 1);
    EXPECT_EQ(load(path), 1);
    EXPECT_EQ(summary(data.store().MetaPopulation[0]), "P 0.1|F 0.1.1|I 0.1.1.1 10|I 0.1.1.2 10|");
    const auto& first = data.store().MetaPopulation[0].Population[0].Family[0].Individual[0].Points;
    // Index 5 is where the second copy begins, so equality with index 0 shows it was appended
    // behind the first, with index 4 still the first copy's last point.
    EXPECT_EQ(first[0], first[5]);
    EXPECT_EQ(first[4], (T_Point2{5.5, 15.25}));

    EXPECT_EQ(load(fixture("points_families.txt")), 1);
    // points_families.txt names six families, and 1.1 among them is already in the store, so the
    // total is 6 rather than 7.
    EXPECT_EQ(data.PopFamiliesNumber(), 6);
    // Individuals now hold 14 points or 4, yet no box appears: the number of points is compared
    // within a file, not with what the store held.
    EXPECT_TRUE(ui.boxes.empty());
}

TEST_F(PointsReader, ReadsTheSameWithACommaAsTheUsersDecimalSeparator) {
    // A comma is now both the user's decimal mark and a separator between coordinates; the reader
    // must go on splitting at it, or the four points would not come out.
    ScopedDecimalSeparator comma(',');
    EXPECT_EQ(load(fixture("points_separators_valid.txt")), 1);
    const auto& points = data.store().MetaPopulation[0].Population[0].Family[0].Individual[0].Points;
    ASSERT_EQ(points.size(), 4u);
    EXPECT_EQ(points[2], (T_Point2{5.5, 6.5}));
}

// The line tests on their own, for forms a fixture would only repeat.
TEST(PointsLineTests, IndividualAndPointLines) {
    struct Case {
        std::string line;
        bool individual;
        bool point;
    };
    const std::vector<Case> cases{
        {"1.2.3", true, false},      {"1.2.3.9", true, false},   {"01.2.3", true, false},
        {"1.2", false, false},       {"1.2.", false, false},     {"1.2.3a", false, false},
        {"x1.2.3", true, false},      {"1..2.3", false, false},   {"1.2 .3", false, true},     {"x.1.2", false, false},
        {"1.5,2.5", false, true},    {"1.5, 2.5", false, true},  {"1.5 2.5", false, true},
        {"1.5\t2.5", false, true},   {"1.5,2.5,3", false, true}, {"1.5,,2.5", false, false},
        {",1.5,2.5", false, false},  {"1.5", false, false},      {"1.5;2.5", false, false},
        {"1.5 ,2.5", false, true},   {"1.5\t2.5 3", false, false}, {"1e3,-2.5E-2", false, true},
    };
    std::vector<std::string_view> parts;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(IsIndividualLine(c.line, parts), c.individual);
        EXPECT_EQ(IsPointsLine(c.line, parts), c.point);
    }
}

TEST(PointsLineTests, CleaningRemovesOnlyOuterTabs) {
    EXPECT_EQ(cleanPointsLine("\t\t1.2.3\t"), "1.2.3");
    EXPECT_EQ(cleanPointsLine("\t1.5\t2.5\t"), "1.5\t2.5");
    // The outermost character decides: a space at either end shields the tabs behind it, so this
    // line comes back unchanged.
    EXPECT_EQ(cleanPointsLine(" \t1.5 2.5\t "), " \t1.5 2.5\t ");
    EXPECT_EQ(cleanPointsLine("\t\t"), "");
    EXPECT_EQ(cleanPointsLine("   "), "   ");
}

}  // namespace
}  // namespace kervano::testing

namespace kervano::testing {
namespace {

// Lines in their plainest form are read in one pass; what the general tests make of every such
// line must be what that pass gives, and lines in any other form must be left to the tests.
TEST(PlainLines, PointLinesReadInOnePassAsTheTestsReadThem) {
    // Digits on one side of the stop are enough, as in 5.,.5, and a minus is accepted, but not the
    // plus or the exponent of the next list.
    const std::vector<std::string> plain{"1.5,2.5",    "1.5 2.5",     "-24.3910,100.7310", "0,-0",
                                         "5.,.5",      "-.5 7",       "007,8",             "123456.789,0.0001"};
    // False means only that the line is not in its plainest form: 1.5, 2.5 is still a point for
    // the general tests and 1.2.3 an individual.
    const std::vector<std::string> other{"1.5, 2.5",   "1.5 ,2.5",   "1.5  2.5",  "1.5,2.5,3", "1.5 2.5 3",
                                         "\t1.5,2.5",  "1.5,2.5\t",  "1.5;2.5",   "1e3,2",     "+1,2",
                                         "1.5,",       ",2.5",       "1.5",       "1.2.3",     "1.5,2.5 ",
                                         " 1.5,2.5",   "1.5\t2.5",   "1.5,2.5\n", "1..5,2",    "1.5,-",
                                         "12345678901234567890,1"};
    std::vector<std::string_view> parts;
    for (const std::string& line : plain) {
        SCOPED_TRACE(line);
        double x = 1, y = 1;
        ASSERT_TRUE(plainPointLine(line, x, y));
        const std::string_view cleaned = cleanPointsLine(line);
        EXPECT_EQ(cleaned, line);
        EXPECT_FALSE(IsIndividualLine(cleaned, parts));
        // The parts must come from this call, after IsIndividualLine has used the same vector,
        // because the coordinates below are taken from them.
        ASSERT_TRUE(IsPointsLine(cleaned, parts));
        ASSERT_EQ(parts.size(), 2u);
        const double gx = decimalValue(trimSpaces(parts[0])), gy = decimalValue(trimSpaces(parts[1]));
        // Bytes are compared because == takes 0 and -0 as equal; for 0,-0 the sign of y must
        // survive as well.
        EXPECT_EQ(std::memcmp(&x, &gx, sizeof x), 0);
        EXPECT_EQ(std::memcmp(&y, &gy, sizeof y), 0);
    }
    for (const std::string& line : other) {
        SCOPED_TRACE(line);
        double x = 1, y = 1;
        EXPECT_FALSE(plainPointLine(line, x, y));
    }
}

TEST(PlainLines, IndividualLinesReadInOnePassAsTheTestsReadThem) {
    struct Case {
        std::string line;
        IndividualNumbers numbers;
    };
    const std::vector<Case> plain{{"1.2.3", {1, 2, 3}}, {"01.002.0003", {1, 2, 3}}, {"32767.0.32767", {32767, 0, 32767}}};
    // 32768.1.1 is left to the general path, where individualNumbers throws Overflow. -1.2.3 is
    // left as well, although negative numbers are valid there.
    const std::vector<std::string> other{"32768.1.1", "1.2",     "1.2.3.4", "1.2.3 ", " 1.2.3", "-1.2.3",
                                         "123456.1.1", "a1.2.3", "1..3",    "1.2.",   ".1.2",   "1,2.3"};
    std::vector<std::string_view> parts;
    for (const Case& c : plain) {
        SCOPED_TRACE(c.line);
        IndividualNumbers n;
        ASSERT_TRUE(plainIndividualLine(c.line, n));
        EXPECT_EQ(cleanPointsLine(c.line), c.line);
        ASSERT_TRUE(IsIndividualLine(c.line, parts));
        // The numbers are taken out at once, because the next line test refills parts.
        const IndividualNumbers general = individualNumbers(parts);
        ASSERT_TRUE(IsPhenoIndividualLine(c.line, parts));
        const IndividualNumbers pheno = individualNumbers(parts);
        // One pass has to agree with the line tests of both readers and with the numbers written
        // in the table, since agreement between the parsers alone could hide a shared mistake.
        for (const IndividualNumbers& g : {general, pheno, c.numbers}) {
            EXPECT_EQ(n.p, g.p);
            EXPECT_EQ(n.f, g.f);
            EXPECT_EQ(n.i, g.i);
        }
    }
    for (const std::string& line : other) {
        SCOPED_TRACE(line);
        IndividualNumbers n;
        EXPECT_FALSE(plainIndividualLine(line, n));
    }
}

}  // namespace
}  // namespace kervano::testing
