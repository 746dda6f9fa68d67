// The 16-bit limits and the first-match filing into stores that already hold data.
#include <gtest/gtest.h>

#include "global/reader_common.h"
#include "global/tree_building.h"
#include "tests/global/test_support.h"

namespace kervano::testing {
namespace {

// Numbers and failures both end up as one string, so a single comparison covers either outcome.
TEST(IndividualNumbers, AreSixteenBitIntegers) {
    struct Case {
        std::string line;
        std::string result;  // "p f i" or the failure's description
    };
    // 1.2E2.3 splits into 1, 2E2 and 3, and the exponent makes the middle number 200. An empty
    // part, as in .2.3, is a type mismatch, while 1.2 has no third part and fails on the
    // subscript.
    const std::vector<Case> cases{
        {"1.2.3", "1 2 3"},
        {"01.002.3", "1 2 3"},
        {" 1. 2 .3 ", "1 2 3"},
        {"-32768.32767.0", "-32768 32767 0"},
        {"32768.1.1", "Overflow"},
        {"1.-32769.1", "Overflow"},
        {"1.1.99999999999999999999", "Overflow"},
        {"a1.2.3", "Type mismatch"},
        {".2.3", "Type mismatch"},
        {"1.2E2.3", "1 200 3"},
        {"1.2", "Subscript out of range"},
    };
    std::vector<std::string_view> parts;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        splitAt(c.line, '.', parts);
        std::string got;
        try {
            const IndividualNumbers n = individualNumbers(parts);
            got = std::to_string(n.p) + " " + std::to_string(n.f) + " " + std::to_string(n.i);
        } catch (const RuntimeError& e) {
            got = e.description;
        }
        EXPECT_EQ(got, c.result);
    }
}

struct Limits : DataFixture {
    TempDir dir;
};

TEST_F(Limits, AnIndividualHoldsAtMost32767Points) {
    std::vector<std::string> lines{"[KERVANO-POINTS]", "1.1.1"};
    // 32768 points are one more than an i16 can count. Each x is its own index, so the last point
    // kept tells where filing stopped.
    for (int k = 0; k < 32768; ++k) lines.push_back(std::to_string(k) + ",1");
    const std::string path = dir.write("many_points.txt", crlf(lines));
    i16 kind = 0;
    T_MetaData partial;
    TextReader in(path);
    data.LoadDataStream(&in, path, kind, false, &partial);
    EXPECT_EQ(kind, filekind::Unknown);
    EXPECT_EQ(ui.boxes, std::vector<RecordedBox>{errorBox(readerError(32770, path, "1.1.1", "Overflow"))});
    EXPECT_EQ(data.store(), T_MetaData{});  // refused whole
    const auto& points = partial.MetaPopulation[0].Population[0].Family[0].Individual[0].Points;
    ASSERT_EQ(points.size(), 32767u);
    EXPECT_EQ(points.back(), (T_Point2{32766.0, 1.0}));
}

TEST_F(Limits, ADatasetHoldsAtMost32767Populations) {
    std::vector<std::string> lines{"[KERVANO-POINTS]"};
    // Each number from -32768 to -1 fits 16 bits, so the overflow can come only from the count of
    // populations.
    for (int p = -32768; p < 0; ++p) {
        lines.push_back(std::to_string(p) + ".1.1");
        lines.push_back("1,1");
    }
    const std::string path = dir.write("many_populations.txt", crlf(lines));
    i16 kind = 0;
    T_MetaData partial;
    TextReader in(path);
    data.LoadDataStream(&in, path, kind, false, &partial);
    EXPECT_EQ(kind, filekind::Unknown);
    EXPECT_EQ(ui.boxes, (std::vector<RecordedBox>{fewPointsBox(), errorBox(readerError(65537, path, "-1.1.1", "Overflow"))}));
    EXPECT_EQ(data.store(), T_MetaData{});  // refused whole
    const auto& pops = partial.MetaPopulation[0].Population;
    ASSERT_EQ(pops.size(), 32767u);
    EXPECT_EQ(pops.back().Key, "0.-2");
}

TEST(AppendLimits, PhenotypesAndPointsStopAt32767) {
    T_PhenoIndiv2 pheno;
    // Starting one below the limit lets the first append succeed and the second throw; the
    // unchanged size shows that the refused value was not added.
    pheno.Phenotypes.resize(32766);
    appendPhenotype(pheno, 1.0);
    EXPECT_EQ(pheno.Phenotypes.size(), 32767u);
    EXPECT_THROW(appendPhenotype(pheno, 2.0), RuntimeError);
    EXPECT_EQ(pheno.Phenotypes.size(), 32767u);
    T_Individual2 ind;
    ind.Points.resize(32767);
    EXPECT_THROW(appendPoint(ind, 1.0, 2.0), RuntimeError);
}

TEST_F(Limits, FilingTakesTheFirstMatchOfDuplicateKeys) {
    // A store put whole: duplicate populations, families and individuals.
    T_MetaData store;
    T_Population dup{"0.1", {{"0.1.1", {{"0.1.1.1", {}}, {"0.1.1.1", {}}}}, {"0.1.1", {}}}};
    store.MetaPopulation.push_back({"", "9", {{"0.2", {{"0.2.1", {{"0.2.1.1", {}}}}}}, dup, dup}});
    data.putMetaData(Variant(store));
    EXPECT_EQ(load(fixture("points_two_of_five.txt")), 1);
    const auto& d = data.store().MetaPopulation[0];
    EXPECT_EQ(d.Key, "0");
    // The file's five points for 1.1.1 go to the first copy at each level. 1.1.2 has no match
    // there and is added to the end of that same family; the later copies stay empty.
    EXPECT_EQ(summary(d), "P 0.2|F 0.2.1|I 0.2.1.1 0|"
                          "P 0.1|F 0.1.1|I 0.1.1.1 5|I 0.1.1.1 0|I 0.1.1.2 5|F 0.1.1|"
                          "P 0.1|F 0.1.1|I 0.1.1.1 0|I 0.1.1.1 0|F 0.1.1|");
}

TEST(TreeBuilder, AddsMissingLevelsWholeAndRemembersThem) {
    T_MetaPhenoPop d;
    PhenotypeTreeBuilder tree(d, 0);
    // Population 2 is asked for first and stays first: levels keep the order in which they were
    // added, not that of their numbers.
    appendPhenotype(tree.individual(2, 1, 1), 1.0);
    appendPhenotype(tree.individual(1, 1, 1), 2.0);
    appendPhenotype(tree.individual(2, 1, 2), 3.0);
    appendPhenotype(tree.individual(2, 3, 1), 4.0);
    appendPhenotype(tree.individual(2, 1, 1), 5.0);
    appendPhenotype(tree.individual(2, 1, 1), 6.0);
    EXPECT_EQ(summary(d), "P 0.2|F 0.2.1|I 0.2.1.1 3|I 0.2.1.2 1|F 0.2.3|I 0.2.3.1 1|P 0.1|F 0.1.1|I 0.1.1.1 1|");
    EXPECT_EQ(d.PhenoPop[0].PhenoFam[0].PhenoIndiv[0].Phenotypes,
              (std::vector<T_Phenotype>{{1.0}, {5.0}, {6.0}}));
}

}  // namespace
}  // namespace kervano::testing
