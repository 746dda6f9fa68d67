// The phenotypes reader, driven through LoadDataFile, one quirk per fixture file.
#include <gtest/gtest.h>

#include "global/phenotypes_reader.h"
#include "platform/number_text.h"
#include "tests/global/test_support.h"

namespace kervano::testing {
namespace {

// One row per fixture file. A refused file has kind -1 with tree and values left empty, and its
// last three fields give the one box expected; an accepted file has kind 2 and no box.
struct PhenoCase {
    std::string file;
    i16 kind;
    std::string tree;             // of a file read to its end
    std::vector<double> values;  // every value of dataset 0 in dataset order
    long long errorLine;         // as an editor numbers it; 0 when no error box is expected
    std::string individual;
    std::string description;
};

// The summary counts values per individual without showing them, so this flat list is what catches
// a wrong value or a wrong order.
std::vector<double> allValues(const T_MetaPhenoPop& d) {
    std::vector<double> v;
    for (const auto& p : d.PhenoPop)
        for (const auto& f : p.PhenoFam)
            for (const auto& i : f.PhenoIndiv)
                for (const auto& x : i.Phenotypes) v.push_back(x.Value);
    return v;
}

const std::vector<PhenoCase>& phenoCases() {
    static const std::vector<PhenoCase> cases{
        {"pheno_basic.txt", 2, "P 0.1|F 0.1.1|I 0.1.1.1 2|I 0.1.1.2 1|", {2.5, 3.75, 2.0}, 0, "", ""},
        {"pheno_trailing_empty_line.txt", -1, "", {}, 7,
         "1.1.2", "Invalid line format [  ]"},
        {"pheno_decimal_comma.txt", -1, "", {}, 3, "1.1.1", "Invalid line format [ 12,5 ]"},
        {"pheno_spaces_around_value.txt", 2, "P 0.1|F 0.1.1|I 0.1.1.1 1|", {12.5}, 0, "", ""},
        {"pheno_indented_individual.txt", 2, "P 0.1|F 0.1.2|I 0.1.2.3 1|", {4.5}, 0, "", ""},
        {"pheno_individual_trailing_space.txt", -1, "", {}, 2, "", "Invalid line format [ 1.2.3  ]"},
        {"pheno_uneven_counts.txt", 2, "P 0.1|F 0.1.1|I 0.1.1.1 3|I 0.1.1.2 5|", {1, 2, 3, 4, 5, 6, 7, 8}, 0, "", ""},
        {"pheno_value_before_individual.txt", -1, "", {}, 2, "", "Subscript out of range"},
        {"pheno_number_overflow.txt", -1, "", {}, 4, "1.40000.1", "Overflow"},
        {"pheno_lower_case_marker.txt", 2, "P 0.1|F 0.1.1|I 0.1.1.1 1|", {2.5}, 0, "", ""},
        {"pheno_ambiguous_line.txt", 2, "P 0.1|F 0.1.234|I 0.1.234.567 1|", {7.25}, 0, "", ""},
        {"pheno_individual_without_values.txt", 2, "P 0.1|F 0.1.1|I 0.1.1.2 1|", {2.5}, 0, "", ""},
        {"pheno_four_part_keys.txt", -1, "", {}, 2, "1.1.1.1", longKey(4)},
        {"pheno_key_again.txt", -1, "", {}, 6, "1. 1. 1", keyAgain("1.1.1", 2)},
    };
    return cases;
}

struct PhenotypesReader : DataFixture {};

TEST_F(PhenotypesReader, EachFixtureBuildsItsTreeAndShowsItsBoxes) {
    for (const auto& c : phenoCases()) {
        SCOPED_TRACE(c.file);
        // A new store per row keeps one file's values from joining another's under the same keys;
        // the fixture's ui is shared, so its boxes are cleared instead.
        KERVANO_DATA fresh;
        ui.boxes.clear();
        const std::string path = fixture(c.file);
        // 99 is not a kind in the table, so a LoadDataFile that left kind unset would fail the
        // check.
        i16 kind = 99;
        // The return value is false for accepted and refused files alike; the outcome is told by
        // kind.
        EXPECT_FALSE(fresh.LoadDataFile(path, kind));
        EXPECT_EQ(kind, c.kind);
        // A refused file leaves the store as it was: here, empty.
        ASSERT_EQ(fresh.store().MetaPhenoPop.size(), c.kind == 2 ? 1u : 0u);
        // A refused file leaves no dataset 0, so this branch must end before the index below.
        if (c.kind != 2) {
            EXPECT_EQ(fresh.store(), T_MetaData{});
            EXPECT_EQ(ui.boxes, std::vector<RecordedBox>{errorBox(readerError(c.errorLine, path, c.individual, c.description))});
            continue;
        }
        const auto& d = fresh.store().MetaPhenoPop[0];
        EXPECT_EQ(d.Key, "0");
        EXPECT_EQ(d.Tipo, "");
        EXPECT_EQ(d.File, "");
        EXPECT_EQ(summary(d), c.tree);
        EXPECT_EQ(allValues(d), c.values);
        std::vector<RecordedBox> expected;
        if (c.errorLine) expected.push_back(errorBox(readerError(c.errorLine, path, c.individual, c.description)));
        EXPECT_EQ(ui.boxes, expected);
        EXPECT_TRUE(fresh.store().MetaPopulation.empty());
    }
}

TEST_F(PhenotypesReader, ACommaAsTheUsersDecimalSeparatorStillReadsAFullStop) {
    // Both loads run under the comma, since the object lives to the end of the test.
    ScopedDecimalSeparator comma(',');
    EXPECT_EQ(load(fixture("pheno_spaces_around_value.txt")), 2);
    EXPECT_EQ(allValues(data.store().MetaPhenoPop[0]), std::vector<double>{12.5});
    // A decimal comma is still no value, whatever the setting.
    const std::string path = fixture("pheno_decimal_comma.txt");
    EXPECT_EQ(load(path), -1);
    EXPECT_EQ(ui.boxes, std::vector<RecordedBox>{errorBox(readerError(3, path, "1.1.1", "Invalid line format [ 12,5 ]"))});
}

TEST_F(PhenotypesReader, LoadingTwiceAppendsEveryValueAgain) {
    const std::string path = fixture("pheno_basic.txt");
    EXPECT_EQ(load(path), 2);
    EXPECT_EQ(load(path), 2);
    // The second load appends behind the first within each individual, so 1.1.1 holds 2.5, 3.75
    // twice before 1.1.2 holds 2.0 twice. A key met again is refused only inside one file, not
    // across loads.
    EXPECT_EQ(allValues(data.store().MetaPhenoPop[0]), (std::vector<double>{2.5, 3.75, 2.5, 3.75, 2.0, 2.0}));
    EXPECT_EQ(data.PhenoPopFamiliesNumber(), 1);
}

TEST_F(PhenotypesReader, AScoreDatasetKeepsItsTreeAndLosesItsTipo) {
    T_MetaPhenoPop scores;
    scores.Key = "0";
    scores.Tipo = "RWA";
    scores.File = "scores";
    // The score 9.0 sits under the same key as the file's 1.1.1, so the load appends to it instead
    // of opening a new individual.
    scores.PhenoPop.push_back({"0.1", {{"0.1.1", {{"0.1.1.1", {{9.0}}}}}}});
    data.InitiallizeMetaPhenoPop(Variant(scores));
    EXPECT_EQ(load(fixture("pheno_basic.txt")), 2);
    const auto& d = data.store().MetaPhenoPop[0];
    EXPECT_EQ(d.Tipo, "");
    EXPECT_EQ(d.File, "scores");
    EXPECT_EQ(allValues(d), (std::vector<double>{9.0, 2.5, 3.75, 2.0}));
}

TEST(PhenotypesLineTests, IndividualAndValueLines) {
    struct Case {
        std::string line;
        bool individual;
        bool value;
    };
    // A space after the third part spoils an individual line, though spaces around a value do no
    // harm. Three parts decide for an individual even where the text could be a grouped number, as
    // in 1.234.567.
    const std::vector<Case> cases{
        {"1.2.3", true, false},    {"  1.2.3", true, false},  {"1.2.3 ", false, false}, {"1. 2.3", true, false},
        {"\t1.2.3", true, false},  {"1,2.3.4", false, false}, {"1.234.567", true, false}, {"12.5", false, true},
        {"  12.5  ", false, true}, {"12,5", false, false},    {"", false, false},       {"-3E2", false, true},
        {"1.5;", false, false},    {"\t12.5", false, false},
    };
    std::vector<std::string_view> parts;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(IsPhenoIndividualLine(c.line, parts), c.individual);
        EXPECT_EQ(IsPhenotypeLine(c.line), c.value);
    }
}

}  // namespace
}  // namespace kervano::testing
