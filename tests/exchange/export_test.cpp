// The exports: TPS and the CSV tables, byte for byte, and the files they are written to.
#include <gtest/gtest.h>

#include "tests/exchange/exchange_test_support.h"

namespace kervano::exchange::testing {
namespace {

T_Individual2 individual(const std::string& key, std::vector<T_Point2> points) { return {key, std::move(points)}; }

// Population 1 with two families, population 2 with one.
T_MetaPopulation landmarks() {
    T_MetaPopulation d;
    d.Key = "0";
    // The coordinates are picked for how they print: 1e-7 comes out as 1e-07, -0.0 keeps its sign
    // as -0, and 123456.789 keeps digits that a stream's default six would cut to 123457. The lone
    // specimen numbered 7 shows that ids come from the keys and not from a running count.
    d.Population = {
        {"0.1",
         {{"0.1.1", {individual("0.1.1.1", {{0.1, -2.5}, {1e-7, 3}}), individual("0.1.1.2", {{1, 1}, {2, 2}})}},
          {"0.1.2", {individual("0.1.2.1", {{-0.0, 4}, {5, 6}})}}}},
        {"0.2", {{"0.2.1", {individual("0.2.1.7", {{123456.789, 1e21}, {-1, -1}})}}}},
    };
    return d;
}

TEST(ExportTps, TheLandmarkDatasetWithTheKeysAsIds) {
    EXPECT_EQ(tpsText(landmarks()),
              "LM=2\n0.1 -2.5\n1e-07 3\nID=1.1.1\n"
              "LM=2\n1 1\n2 2\nID=1.1.2\n"
              "LM=2\n-0 4\n5 6\nID=1.2.1\n"
              "LM=2\n123456.789 1e+21\n-1 -1\nID=2.1.7\n");
}

TEST(ExportTps, ImportGivesBackTheDataset) {
    test_support::ScratchDir dir;
    const std::string tps = dir.file("d.tps"), points = dir.file("d.txt");
    writeOutputs({{tps, tpsText(landmarks())}});
    importFiles({tps}, points, {});
    KERVANO_DATA data;
    i16 kind = 0;
    data.LoadDataFile(points, kind);
    // Fatal on a mismatch, because the at(0) below needs a landmark dataset to have been loaded.
    ASSERT_EQ(kind, filekind::Points);
    // Doubles compare -0.0 and 0.0 as equal, so a sign lost on the way could pass here; the text
    // comparison that follows would show it as 0 against -0.
    EXPECT_EQ(data.store().MetaPopulation.at(0).Population, landmarks().Population);
    // And the export of what was imported is the same text again.
    EXPECT_EQ(tpsText(data.store().MetaPopulation.at(0)), tpsText(landmarks()));
}

TEST(ExportTps, AlignedConfigurationsInPlaceOfTheLandmarks) {
    const T_MetaPopulation d = landmarks();
    // Built by walking the dataset itself, so that each configuration sits at the same population,
    // family and individual position as its specimen.
    std::vector<T_MorfoPop> aligned;
    double v = 0;
    for (const auto& pop : d.Population) {
        T_MorfoPop p;
        for (const auto& fam : pop.Family) {
            T_MorfoFam f;
            for (std::size_t i = 0; i < fam.Individual.size(); ++i) {
                Matrix m(2, 2);
                // The comma orders the two assignments, so the second reads v already raised: v =
                // 0 gives the row 0 -1, the next 1 -2. As v runs on over all specimens, no two
                // rows are alike and a swapped specimen would show.
                for (int r = 0; r < 2; ++r) m(r, 0) = v++, m(r, 1) = -v;
                f.MIndiv.push_back({m});
            }
            p.MFam.push_back(f);
        }
        aligned.push_back(p);
    }
    EXPECT_EQ(tpsText(d, &aligned),
              "LM=2\n0 -1\n1 -2\nID=1.1.1\nLM=2\n2 -3\n3 -4\nID=1.1.2\nLM=2\n4 -5\n5 -6\nID=1.2.1\n"
              "LM=2\n6 -7\n7 -8\nID=2.1.7\n");
    // Leaves family 0.2.1 with one specimen but no configuration. Such a mismatch must be refused,
    // not filled from the landmarks.
    aligned[1].MFam[0].MIndiv.clear();
    EXPECT_THROW(tpsText(d, &aligned), ExchangeError);
}

T_PhenoIndiv2 values(const std::string& key, const std::vector<double>& v) {
    T_PhenoIndiv2 ind{key, {}};
    for (double x : v) ind.Phenotypes.push_back({x});
    return ind;
}

TEST(ExportCsv, OneRowPerIndividualAndColumnsNamedByWhatTheyAre) {
    T_MetaPhenoPop d;
    d.Key = "0";
    d.PhenoPop = {{"0.1", {{"0.1.1", {values("0.1.1.1", {0.5, -1.25}), values("0.1.1.2", {3})}}}},
                  {"0.12", {{"0.12.3", {values("0.12.3.45", {1e-9, 2})}}}}};
    EXPECT_EQ(valuesCsv(d, ValueKind::RelativeWarps),
              "population,family,individual,key,RW1,RW2\n"
              "1,1,1,1.1.1,0.5,-1.25\n"
              "1,1,2,1.1.2,3,NA\n"
              "12,3,45,12.3.45,1e-09,2\n");
    struct Case {
        ValueKind kind;
        std::string names;
    };
    // The same data under other kinds changes just the trait columns of the header. Centroid size
    // is the odd one: its first column is CS without a number, its second CS2.
    for (const auto& c : std::vector<Case>{{ValueKind::Uniform, "U1,U2"}, {ValueKind::CentroidSize, "CS,CS2"},
                                           {ValueKind::Values, "value1,value2"}}) {
        SCOPED_TRACE(c.names);
        const std::string text = valuesCsv(d, c.kind);
        EXPECT_EQ(text.substr(0, text.find('\n')), "population,family,individual,key," + c.names);
    }
}

TEST(ExportCsv, AxesWithTheirShares) {
    // Equal singular values: a quarter each, exactly.
    EXPECT_EQ(axesCsv(ValueKind::RelativeWarps, {2, 2, 2, 2}, 4),
              "axis,singular_value,percent,cumulative_percent\n"
              "RW1,2,25,25\nRW2,2,25,50\nRW3,2,25,75\nRW4,2,25,100\n");
    // Shares of the total of every value, for the axes that have scores.
    EXPECT_EQ(axesCsv(ValueKind::Uniform, {1, 1, 1, 1, 0, 0}, 2),
              "axis,singular_value,percent,cumulative_percent\nU1,1,25,25\nU2,1,25,50\n");
    // With a total of zero a share would be 0/0, so both percent columns hold NA while the
    // singular value is still written.
    EXPECT_EQ(axesCsv(ValueKind::Uniform, {0, 0}, 2), "axis,singular_value,percent,cumulative_percent\nU1,0,NA,NA\nU2,0,NA,NA\n");
}

// The balanced half-sib example worked by hand: population 1 families {1, 3} and {5, 7},
// population 2 families {6, 6} and {8, 12}. MS within 2 and 4, among families 16 and 16, Vb 7
// and 6, F 8 and 4; pooled MS 32 (populations), 16 (families), 3 (within), V 4, 6.5, 3, F 2 and
// 16/3, QST 4/56.
TEST(ExportCsv, ANestedAnovaRunAsATable) {
    T_MetaPhenoPop d;
    d.Key = "0";
    d.PhenoPop = {{"0.1", {{"0.1.1", {values("0.1.1.1", {1}), values("0.1.1.2", {3})}},
                           {"0.1.2", {values("0.1.2.1", {5}), values("0.1.2.2", {7})}}}},
                  {"0.2", {{"0.2.1", {values("0.2.1.1", {6}), values("0.2.1.2", {6})}},
                           {"0.2.2", {values("0.2.2.1", {8}), values("0.2.2.2", {12})}}}}};
    T_PopulationAnova populations;
    T_MetaPopAnova all;
    T_AnovaTable table;
    ASSERT_TRUE(NestedAnovaTable(d, "half", 1, populations, all, table));
    // The half-sib design takes 4 Vb / (Vb + V within): 4 * 7 / (7 + 2) is about 3.11, above 1,
    // hence TRUE in outside_0_1. These figures have no short decimal form, so the expected text is
    // made by shortestText.
    const std::string h1 = shortestText(4 * (7.0 / 9.0)), h2 = shortestText(4 * (6.0 / 10.0));
    const std::string pooled = shortestText(4 * 6.5 / 9.5);
    const std::string header =
        "design,trait,population,individuals,families,df_among_populations,df_among_families,df_within_families,"
        "ms_among_populations,ms_among_families,ms_within_families,v_among_populations,v_among_families,"
        "v_within_families,f_among_populations,f_among_families,heritability,qst,negative_component,outside_0_1\n";
    // The pooled heritability is handed in as the last member, while those of the single
    // populations are worked out from the table.
    EXPECT_EQ(anovaCsv({"half", "CS", d, table, populations, all, 4 * 6.5 / 9.5}),
              header + "half,CS,1,4,2,NA,1,2,NA,16,2,NA,7,2,NA,8," + h1 + ",NA,FALSE,TRUE\n" +
                  "half,CS,2,4,2,NA,1,2,NA,16,4,NA,6,4,NA,4," + h2 + ",NA,FALSE,TRUE\n" +
                  "half,CS,all,8,4,1,2,4,32,16,3,4,6.5,3,2," + shortestText(16.0 / 3.0) + "," + pooled + "," +
                  shortestText(4.0 / 56.0) + ",FALSE,TRUE\n");

    // One population: no pooled figures, NA rather than zeros.
    d.PhenoPop.pop_back();
    // The three result objects are passed on as the half-sib run left them; nothing is reset
    // between the two calls.
    ASSERT_TRUE(NestedAnovaTable(d, "full", 1, populations, all, table));
    // The full-sib factor is 2, so 2 * 7 / 9 is about 1.56 and still outside the range. The "all"
    // row stays, with its counts of 4 and 2, and even its two flags are NA instead of FALSE.
    EXPECT_EQ(anovaCsv({"full", "RW1", d, table, populations, all, std::nullopt}),
              header + "full,RW1,1,4,2,NA,1,2,NA,16,2,NA,7,2,NA,8," + shortestText(2 * (7.0 / 9.0)) +
                  ",NA,FALSE,TRUE\n" + "full,RW1,all,4,2,NA,NA,NA,NA,NA,NA,NA,NA,NA,NA,NA,NA,NA,NA,NA\n");
}

TEST(Outputs, WrittenWholeOrNotAtAll) {
    test_support::ScratchDir dir;
    const std::string a = dir.file("a.csv"), b = dir.file("b.csv");
    writeOutputs({{a, "one\n"}, {b, "two\n"}});
    EXPECT_EQ(test_support::readBytes(a), "one\n");
    EXPECT_EQ(test_support::readBytes(b), "two\n");
    // One that cannot be written stops them all: the others keep what they held, no temporary
    // file is left.
    EXPECT_THROW(writeOutputs({{a, "new\n"}, {dir.file("no/such/folder.csv"), "x"}}), ExchangeError);
    EXPECT_THROW(writeOutputs({{a, "new\n"}, {dir.path(), "x"}}), ExchangeError);
    // The second argument lists paths that must not be overwritten. The "/./" spells a.csv
    // differently, so comparing the path strings alone would not catch it.
    EXPECT_THROW(writeOutputs({{a, "new\n"}}, {dir.path() + "/./a.csv"}), ExchangeError);
    EXPECT_EQ(test_support::readBytes(a), "one\n");
    // The full list of names is compared, so a temporary file left by any of the refused calls
    // would show up as an extra entry.
    EXPECT_EQ(dir.names(), (std::vector<std::string>{"a.csv", "b.csv"}));
    try {
        writeOutputs({{dir.file("no/such/folder.csv"), "x"}});
    } catch (const ExchangeError& e) {
        EXPECT_EQ(std::string(e.what()), dir.file("no/such/folder.csv") +
                                             ": cannot be written (No such file or directory); choose a folder you "
                                             "may write to and a name that is not a folder");
    }
    // The folder and base name are kept and the extension gives way to the new ending; a name
    // without an extension just has it added.
    EXPECT_EQ(groupsPath("run/out.txt"), "run/out.groups.csv");
    EXPECT_EQ(axesPath("scores.csv"), "scores.axes.csv");
    EXPECT_EQ(groupsPath("out"), "out.groups.csv");
}

}  // namespace
}  // namespace kervano::exchange::testing
