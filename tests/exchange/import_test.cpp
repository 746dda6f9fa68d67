// Each importer on a fixture written for it: the points file and the keys, byte for byte.
#include <gtest/gtest.h>

#include "tests/exchange/exchange_test_support.h"

namespace kervano::exchange::testing {
namespace {

using Points = std::vector<std::string>;

struct Case {
    std::string fixture;
    ImportOptions options;
    // Compared in full, so line ends, number texts and the order of the specimens all count.
    std::string points;  // the whole points file
};

// A rule left empty is not applied, so a call with one argument groups by population alone.
ImportOptions withRules(std::string population, std::string family = "", std::string individual = "") {
    ImportOptions o;
    o.population = std::move(population);
    o.family = std::move(family);
    o.individual = std::move(individual);
    return o;
}

// The parameter is a plain function pointer, so only lambdas without captures convert to it. It
// serves the options that withRules does not cover.
ImportOptions with(void (*set)(ImportOptions&)) {
    ImportOptions o;
    set(o);
    return o;
}

// The three shapes differ from one another, so specimens written under the wrong key show up in
// the comparison. Each entry is one "x y" line exactly as it stands in the points file.
const Points kSquare1{"0 0", "1 0", "0 1"};
const Points kSquare2{"0 0", "2 0", "0 2"};
const Points kShifted{"1 1", "2 1", "1 2"};

TEST(Import, EveryFormatGivesThePointsFileOpenReads) {
    // Where a fixture is listed more than once, the rows differ only in their options. Leaving out
    // the curves cuts five points to three, and scaling by 0.5 turns "-3 4.5" into "-1.5 2.25".
    // The two patterns read A and then 1 or 2 from "Lake A fish 1" and "Lake A fish 2", so the
    // keys are the same as without a rule.
    const std::vector<Case> cases{
        // TPS: curve points after the fixed landmarks, negative coordinates as they are.
        {"tps-curves-scale-comments.tps", {},
         pointsFile({{"1.1.1", {"1 2", "-3 4.5", "5 -6", "7 8", "9 10"}},
                     {"1.1.2", {"0.25 -0.5", "2 2", "-1 -1", "3 3", "4 4"}}})},
        {"tps-curves-scale-comments.tps", with([](ImportOptions& o) { o.curves = false; }),
         pointsFile({{"1.1.1", {"1 2", "-3 4.5", "5 -6"}}, {"1.1.2", {"0.25 -0.5", "2 2", "-1 -1"}}})},
        // SCALE=0.5 and SCALE=2.
        {"tps-curves-scale-comments.tps", with([](ImportOptions& o) { o.applyScale = true; }),
         pointsFile({{"1.1.1", {"0.5 1", "-1.5 2.25", "2.5 -3", "3.5 4", "4.5 5"}},
                     {"1.1.2", {"0.5 -1", "4 4", "-2 -2", "6 6", "8 8"}}})},
        {"tps-curves-scale-comments.tps", withRules(R"(^Lake (\w+))", "", R"((\d+)$)"),
         pointsFile({{"1.1.1", {"1 2", "-3 4.5", "5 -6", "7 8", "9 10"}},
                     {"1.1.2", {"0.25 -0.5", "2 2", "-1 -1", "3 3", "4 4"}}})},
        {"tps-mixed-line-ends.tps", {}, pointsFile({{"1.1.1", {"1 2", "3 4"}}, {"1.1.2", {"5 6", "7 8"}}})},
        // NTS: the row labels are keys; the header's missing-data code matches no value.
        {"nts-wrong-header.nts", {}, pointsFile({{"1.1.1", kSquare1}, {"1.1.2", kSquare2}, {"2.1.1", kShifted}})},
        {"nts-landmark-columns.nts", {}, pointsFile({{"1.1.1", kSquare1}, {"1.1.2", kSquare2}})},
        // Morphologika: the labels group the specimens.
        {"morphologika-labels.txt", {}, pointsFile({{"1.1.1", kSquare1}, {"1.1.2", kSquare2}, {"1.1.3", kShifted}})},
        {"morphologika-labels.txt", withRules("Population", "Sire"),
         pointsFile({{"1.1.1", kSquare1}, {"1.2.1", kSquare2}, {"2.1.1", kShifted}})},
        // Tables, wide and long.
        {"wide.csv", withRules("population", "sire"),
         pointsFile({{"1.1.1", kSquare1}, {"1.1.2", kSquare2}, {"1.2.1", {"0 0", "3 0", "0 3"}}, {"2.1.1", kShifted}})},
        {"wide-blocked.tsv", {}, pointsFile({{"1.1.1", kSquare1}, {"1.1.2", kSquare2}})},
        {"long.csv", withRules("population"), pointsFile({{"1.1.1", {"0 0", "1 0", "0 1"}}, {"2.1.1", kSquare2}})},
        // Kervano's own file with LF line ends and a byte-order mark.
        {"points-lf-bom.txt", {}, pointsFile({{"1.1.1", kSquare1}, {"1.1.2", {"0.5 0", "2 0", "0 2"}}})},
    };
    for (const auto& c : cases) {
        // The population rule is part of the label because the fixture name alone does not
        // identify a case.
        SCOPED_TRACE(c.fixture + " population=" + c.options.population);
        // No case sets a format, so the choice of importer is under test along with the import
        // itself.
        const Imported r = importInputs({fixtureInput(c.fixture)}, c.options);
        EXPECT_FALSE(r.phenotypes);
        EXPECT_EQ(r.data, c.points);
    }
}

TEST(Import, TheKeysTableTracesEverySpecimenToItsKey) {
    const Imported r = importInputs({fixtureInput("morphologika-labels.txt")}, withRules("population", "sire"));
    // The line column gives the place where the specimen begins in its own file. The last column
    // is empty because no individual rule was given.
    EXPECT_EQ(r.groups,
              "key,population,family,individual,id,file,line,population_label,family_label,individual_label\n"
              "1.1.1,1,1,1,s1,morphologika-labels.txt,20,North,A,\n"
              "1.2.1,1,2,1,s2,morphologika-labels.txt,24,North,B,\n"
              "2.1.1,2,1,1,s3,morphologika-labels.txt,28,South,A,\n");
    EXPECT_EQ(r.specimens, 3u);
    // This is the number per specimen, not the total of 9 over the three specimens.
    EXPECT_EQ(r.landmarks, 3u);
    EXPECT_EQ(r.populations, 2u);
    // Families count within their population: A occurs in North and in South and makes two
    // families, which together with B of North gives 3 from only two labels.
    EXPECT_EQ(r.families, 3u);

    // Without rules the three label columns stay empty, but the id, file and line still lead back
    // to the source.
    const Imported tps = importInputs({fixtureInput("tps-curves-scale-comments.tps")});
    EXPECT_EQ(tps.groups,
              "key,population,family,individual,id,file,line,population_label,family_label,individual_label\n"
              "1.1.1,1,1,1,Lake A fish 1,tps-curves-scale-comments.tps,1,,,\n"
              "1.1.2,1,1,2,Lake A fish 2,tps-curves-scale-comments.tps,14,,,\n");
    // Ids that need quotes in CSV get them.
    const Imported quoted = importInputs({fixtureInput("wide-blocked.tsv")});
    // The id is fish "a": the field is wrapped in quotes and each inner quote is doubled. The
    // newline at the front of the search text ties the match to the start of a row.
    EXPECT_NE(quoted.groups.find("\n1.1.1,1,1,1,\"fish \"\"a\"\"\",wide-blocked.tsv,2,,,\n"), std::string::npos)
        << quoted.groups;
}

TEST(Import, KervanoPhenotypesAreRewrittenAsOpenReadsThem) {
    const Imported r = importInputs({fixtureInput("phenotypes-lf.txt")});
    EXPECT_TRUE(r.phenotypes);
    EXPECT_EQ(r.data, "[KERVANO-PHENOTYPES]\r\n1.1.1\r\n2.5\r\n-0.001\r\n1.1.2\r\n7\r\n");
    // Phenotypes yield no keys table, so callers must expect this text to be empty when the
    // phenotypes flag is set.
    EXPECT_EQ(r.groups, "");
}

TEST(Import, SeveralFilesMakeOneDataset) {
    const Imported r = importInputs({fixtureInput("wide.csv"), fixtureInput("long.csv")});
    EXPECT_EQ(r.data, pointsFile({{"1.1.1", kSquare1},
                                  {"1.1.2", kSquare2},
                                  {"1.1.3", kShifted},
                                  {"1.1.4", {"0 0", "3 0", "0 3"}},
                                  {"1.1.5", kSquare1},
                                  {"1.1.6", kSquare2}}));
    EXPECT_NE(r.groups.find("1.1.5,1,1,5,a,long.csv,2,,,\n"), std::string::npos) << r.groups;
}

// The written points file loads into the data library with the values imported.
TEST(Import, ThePointsFileLoadsIntoTheDataLibrary) {
    test_support::ScratchDir dir;
    const std::string out = dir.file("out.txt");
    importFiles({fixture("tps-curves-scale-comments.tps")}, out, {});
    KERVANO_DATA data;
    i16 kind = 0;
    data.LoadDataFile(out, kind);
    ASSERT_EQ(kind, filekind::Points);
    const auto& individuals = data.store().MetaPopulation.at(0).Population.at(0).Family.at(0).Individual;
    ASSERT_EQ(individuals.size(), 2u);
    EXPECT_EQ(individuals[0].Key, "0.1.1.1");
    EXPECT_EQ(individuals[0].Points, (std::vector<T_Point2>{{1, 2}, {-3, 4.5}, {5, -6}, {7, 8}, {9, 10}}));
    EXPECT_EQ(individuals[1].Points, (std::vector<T_Point2>{{0.25, -0.5}, {2, 2}, {-1, -1}, {3, 3}, {4, 4}}));
    // Its two curves of two points each slide nothing, and the table says so.
    EXPECT_EQ(dir.names(), (std::vector<std::string>{"out.curves.csv", "out.groups.csv", "out.txt"}));
    EXPECT_EQ(test_support::readBytes(dir.file("out.curves.csv")), "before,slider,after\n");
}

// Each CURVES= block is an open curve after the fixed landmarks: its interior points slide
// between their neighbours, its ends are fixed.
TEST(Import, TpsCurvesGiveTheCurvesTable) {
    const Imported r = importInputs({fixtureInput("tps-two-curves.tps")});
    EXPECT_EQ(r.landmarks, 9u);
    // Landmarks 1 and 2 fixed, the first curve 3 to 6, the second 7 to 9.
    EXPECT_EQ(r.curves, "before,slider,after\n3,4,5\n4,5,6\n7,8,9\n");
    ImportOptions noCurves;
    noCurves.curves = false;
    EXPECT_EQ(importInputs({fixtureInput("tps-two-curves.tps")}, noCurves).curves, "");

    test_support::ScratchDir dir;
    importFiles({fixture("tps-two-curves.tps")}, dir.file("fish.txt"), {});
    EXPECT_EQ(dir.names(), (std::vector<std::string>{"fish.curves.csv", "fish.groups.csv", "fish.txt"}));
    EXPECT_EQ(test_support::readBytes(dir.file("fish.curves.csv")), r.curves);
    // Data without curves leave no curves table.
    importFiles({fixture("tps-mixed-line-ends.tps")}, dir.file("plain.txt"), {});
    EXPECT_EQ(dir.names(), (std::vector<std::string>{"fish.curves.csv", "fish.groups.csv", "fish.txt",
                                                     "plain.groups.csv", "plain.txt"}));
}

}  // namespace
}  // namespace kervano::exchange::testing
