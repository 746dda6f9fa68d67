// Replicate measurements: the keys a replicate rule gives, the columns it adds to the groups table,
// and the table read back beside its points file.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "tests/exchange/exchange_test_support.h"

namespace kervano::exchange::testing {
namespace {

// A table of specimens: id, pop, fam, ind, rep, then one landmark (the row number).
Input table(const std::vector<std::vector<std::string>>& rows) {
    std::string text = "id,pop,fam,ind,rep,x1,y1\n";
    for (std::size_t r = 0; r < rows.size(); ++r) {
        for (const std::string& field : rows[r]) text += field + ",";
        text += std::to_string(r + 1) + ",0\n";
    }
    return {"t.csv", text};
}

// "key=row" for each specimen of the points file, in its order.
std::string keysOf(const std::string& points) {
    std::istringstream in(points);
    std::string line, out, key;
    std::getline(in, line);
    while (std::getline(in, line)) {
        // getline splits at the LF, so the CR of the points file's line ends is still there and
        // has to go before the text is compared. pop_back needs a line that is not empty, which
        // holds while each line ends in CR LF.
        line.pop_back();
        // A key has no space and a landmark line has one, which tells them apart. With one
        // landmark a specimen, 1.1.3 followed by 4 0 gives 1.1.3=4; a second landmark would repeat
        // the key.
        if (line.find(' ') == std::string::npos)
            key = line;
        else
            out += (out.empty() ? "" : " ") + key + "=" + line.substr(0, line.find(' '));
    }
    return out;
}

// "key:replicate_of" of every row of a groups table written with replicates.
std::string individualsOf(const std::string& groups) {
    std::istringstream in(groups);
    std::string line, out;
    std::getline(in, line);
    EXPECT_EQ(line, "key,population,family,individual,id,file,line,population_label,family_label,individual_label,"
                    "replicate_of,replicate_label");
    while (std::getline(in, line)) {
        std::vector<std::string> fields;
        std::istringstream cells(line);
        // A plain split at commas, which does not honour quotes. getline yields nothing after a
        // final comma, so a row with an empty replicate_label counts 11 fields and fails the check
        // below.
        for (std::string f; std::getline(cells, f, ',');) fields.push_back(f);
        EXPECT_EQ(fields.size(), 12u) << line;
        // EXPECT_EQ reports and goes on, so the size is tested again before cells 10 and 11 are
        // read. Individual 1 with label r2 at key 1.1.3 gives 1.1.3:1r2.
        if (fields.size() == 12u) out += (out.empty() ? "" : " ") + fields[0] + ":" + fields[10] + fields[11];
    }
    return out;
}

TEST(Replicates, EachMeasurementIsASpecimenAndTheTableSaysWhichIndividualItMeasures) {
    struct Case {
        std::string what;
        std::vector<std::vector<std::string>> rows;  // id, pop, fam, ind, rep
        std::string individual;
        std::string keys;         // key=row, in the order written
        std::string individuals;  // key:individual and replicate label, in the same order
        std::size_t measured;
    };
    // In the first case rows 1, 2, 4 and 5 share family 1.1, so row 4, the second measurement of
    // i1, gets key 1.1.3 and individual 1, while row 3 opens population 2. In the second case the
    // ids name the individual, whose number survives in replicate_of: 1.1.5 measured twice takes
    // the keys 1.1.1 and 1.1.2, both with individual 5. Either way three individuals are measured.
    const std::vector<Case> cases{
        {"an individual rule: measurements numbered in their family in order of first appearance",
         {{"a", "A", "x", "i1", "r1"},
          {"b", "A", "x", "i2", "r1"},
          {"c", "B", "x", "i1", "r1"},
          {"d", "A", "x", "i1", "r2"},
          {"e", "A", "x", "i2", "r2"}},
         "ind", "1.1.1=1 1.1.2=2 1.1.3=4 1.1.4=5 2.1.1=3", "1.1.1:1r1 1.1.2:2r1 1.1.3:1r2 1.1.4:2r2 2.1.1:1r1", 3},
        {"ids that are the individual's key",
         {{"1.1.5", "", "", "", "r1"}, {"1.1.5", "", "", "", "r2"}, {"1.2.2", "", "", "", "r1"}, {"1.1.3", "", "", "", "r1"}},
         "", "1.1.1=1 1.1.2=2 1.1.3=4 1.2.1=3", "1.1.1:5r1 1.1.2:5r2 1.1.3:3r1 1.2.1:2r1", 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ImportOptions o;
        // With the three rules left unset, the ids themselves have to say which individual is
        // measured.
        if (!c.individual.empty()) {
            o.population = "pop";
            o.family = "fam";
            o.individual = c.individual;
        }
        o.replicate = "rep";
        const Imported r = importInputs({table(c.rows)}, o);
        EXPECT_EQ(keysOf(r.data), c.keys);
        EXPECT_EQ(individualsOf(r.groups), c.individuals);
        EXPECT_EQ(r.specimens, c.rows.size());
        EXPECT_EQ(r.individuals, c.measured);
    }
    // Without the rule the table keeps its columns, and nobody counts individuals.
    ImportOptions plain;
    plain.individual = "ind";
    const Imported r = importInputs({table({{"a", "", "", "i1", ""}, {"b", "", "", "i2", ""}})}, plain);
    EXPECT_EQ(r.groups.substr(0, r.groups.find('\n')),
              "key,population,family,individual,id,file,line,population_label,family_label,individual_label");
    EXPECT_EQ(r.individuals, 0u);
}

TEST(Replicates, TheRulesRefusals) {
    ImportOptions noIndividual;
    noIndividual.replicate = "rep";
    EXPECT_EQ(refusalOf({table({{"a", "", "", "", "r1"}, {"b", "", "", "", "r2"}})}, noIndividual),
              "t.csv: --replicate needs the individual each specimen measures: add an --individual rule, or give every "
              "specimen an id that is its individual's key P.F.I");
    // Keeps the replicate rule and adds the individual rule, so the next two refusals come from
    // the labels.
    ImportOptions both = noIndividual;
    both.individual = "ind";
    EXPECT_EQ(refusalOf({table({{"a", "", "", "i1", "r1"}, {"b", "", "", "i1", "r1"}})}, both),
              "t.csv:3: specimen 'b' has the key 1.1.1 of specimen 'a' (t.csv:2); both are replicate 'r1' of individual "
              "1: give each measurement of an individual its own --replicate label");
    // A label is demanded even of an individual measured once.
    EXPECT_EQ(refusalOf({table({{"a", "", "", "i1", ""}})}, both),
              "t.csv:2: specimen 'a' has an empty 'rep' for --replicate; fill it in");
}

TEST(Replicates, TheGroupsTableReadsBackAsTheRecord) {
    ImportOptions o;
    o.individual = "ind";
    o.replicate = "rep";
    // The id with a comma comes in quoted, so the groups table has to quote it again and the
    // reader has to honour the quotes, or the columns after it would shift. c is the second
    // measurement of i1, hence 1.1.3 maps to 1, and i3 at 1.1.4 maps to 3.
    const Imported r = importInputs(
        {table({{"a", "", "", "i1", "r1"}, {"b", "", "", "i2", "r1"}, {"c", "", "", "i1", "r2"}, {"\"d,x\"", "", "", "i3", "r1"}})},
        o);
    const auto record = replicatesOf({"out.groups.csv", r.groups});
    ASSERT_TRUE(record);
    EXPECT_EQ(record->source, "out.groups.csv");
    EXPECT_EQ(record->individualOf,
              (std::map<std::string, std::string>{{"1.1.1", "1"}, {"1.1.2", "2"}, {"1.1.3", "1"}, {"1.1.4", "3"}}));

    // A table without replicates gives none; keys are read as the data library reads them.
    EXPECT_FALSE(replicatesOf({"g.csv", "key,population,family,individual\n1.1.1,1,1,1\n"}));
    EXPECT_FALSE(replicatesOf({"g.csv", ""}));
    // The byte order mark, the CR LF line ends and the blank line are passed over. The key 01.1.2
    // is stored as 1.1.2, while the individual stays text, so A need not be a number.
    const auto written = replicatesOf({"g.csv", "\xEF\xBB\xBFkey,replicate_of\r\n01.1.2,A\r\n\r\n1.1.3,B\r\n"});
    ASSERT_TRUE(written);
    EXPECT_EQ(written->individualOf, (std::map<std::string, std::string>{{"1.1.2", "A"}, {"1.1.3", "B"}}));
}

TEST(Replicates, TheTablesRefusals) {
    const std::vector<std::pair<std::string, std::string>> cases{
        {"replicate_of,x\n1,2\n", "g.csv:1: a table of replicates needs the column key, the specimen of every row; add it"},
        {"key,replicate_of\n1.1\n", "g.csv:2: the row has 1 fields; key and replicate_of need 2 (the header's columns); "
                                    "complete it"},
        {"key,replicate_of\nfish 3,1\n", "g.csv:2: 'fish 3' is no key P.F.I; correct the column key"},
        {"key,replicate_of\n1.1.40000,1\n", "g.csv:2: '1.1.40000' is no key P.F.I; correct the column key"},
        {"key,replicate_of\n1.1.1,\n", "g.csv:2: specimen 1.1.1 has an empty replicate_of; give the individual it measures"},
        {"key,replicate_of\n1.1.1,1\n1.1.2,1\n1.01.1,2\n",
         "g.csv:4: specimen 1.1.1 again (first on line 2); give each specimen one row"},
        {"key,replicate_of\n\"1.1.1,1\n", "g.csv:2: a quoted field is not closed on its line; close the quote (a field may "
                                         "not hold a line end)"},
    };
    for (const auto& [text, message] : cases) {
        SCOPED_TRACE(text);
        try {
            replicatesOf({"g.csv", text});
            ADD_FAILURE() << "not refused";
        } catch (const ExchangeError& e) {
            EXPECT_EQ(e.what(), message);
        }
    }
}

TEST(Replicates, BesideThePointsFile) {
    test_support::ScratchDir dir;
    const std::string points = dir.write("fish.txt", "[KERVANO-POINTS]\r\n");
    EXPECT_FALSE(replicatesBeside(points)) << "no table beside it";
    std::filesystem::create_directory(dir.file("fish.groups.csv"));
    EXPECT_FALSE(replicatesBeside(points)) << "a folder is no table";
    // The folder has to go first, as the table is written under the same name.
    std::filesystem::remove(dir.file("fish.groups.csv"));
    dir.write("fish.groups.csv", "key,replicate_of\n1.1.1,1\n");
    const auto record = replicatesBeside(points);
    ASSERT_TRUE(record);
    EXPECT_EQ(record->source, dir.file("fish.groups.csv"));
    EXPECT_EQ(record->individualOf.size(), 1u);
    EXPECT_FALSE(replicatesBeside("-")) << "standard input has nothing beside it";
}

}  // namespace
}  // namespace kervano::exchange::testing
