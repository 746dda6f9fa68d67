// The tables of the specimens the genetics reads: marker genotypes into the counts FST is made
// from, covariates by specimen key, and every refusal naming the file and line.
#include <gtest/gtest.h>

#include "tests/exchange/exchange_test_support.h"

namespace kervano::exchange {
namespace {

using testing::fixtureInput;

// markers chooses the reader. An empty result means that the table was accepted; an exception of
// another type passes through and fails the test.
std::string refusal(const Input& input, bool markers) {
    try {
        if (markers) readMarkerTable(input);
        else readCovariateTable(input);
    } catch (const ExchangeError& e) {
        return e.what();
    }
    return "";
}

TEST(MarkerTable, CountsTheAllelesAndHeterozygotesOfEveryPopulation) {
    const mv::MarkerData m = readMarkerTable(fixtureInput("markers.csv"));
    EXPECT_EQ(m.file, "markers.csv");
    EXPECT_EQ(m.loci, (std::vector<std::string>{"Lsa1", "Lsa2", "Lsb7"}));
    EXPECT_EQ(m.populations, (std::vector<std::string>{"1", "2", "3"}));
    // Lsa1: alleles in order of first appearance 120, 124, 128.
    EXPECT_EQ(m.alleles[0], (std::vector<std::string>{"120", "124", "128"}));
    // copies and heterozygotes are indexed by population, then by allele in the order of
    // m.alleles. The copies of a population add up to twice its typed specimens: 3 + 3 + 0 is 6
    // for the three typed in population 1. There 120 has one copy from 120/124 and two from
    // 120/120.
    const mv::LocusSample& a = m.samples[0];
    EXPECT_EQ(a.typed, (std::vector<int>{3, 2, 1}));
    EXPECT_EQ(a.copies[0], (std::vector<int>{3, 3, 0}));  // 120/124, 124/124, 120/120
    // The one heterozygote, 120/124, counts once for each of its two alleles; the homozygotes
    // count for neither.
    EXPECT_EQ(a.heterozygotes[0], (std::vector<int>{1, 1, 0}));
    EXPECT_EQ(a.copies[1], (std::vector<int>{1, 0, 3}));
    EXPECT_EQ(a.copies[2], (std::vector<int>{0, 1, 1}));
    // Lsa2 and Lsb7 with a "-", an NA and an empty field untyped.
    EXPECT_EQ(m.samples[1].typed, (std::vector<int>{3, 1, 1}));
    // Population 3 has nobody typed at Lsb7 and still keeps its place with a 0, so the indices
    // agree across loci.
    EXPECT_EQ(m.samples[2].typed, (std::vector<int>{2, 2, 0}));
    EXPECT_EQ(m.samples[2].heterozygotes[1], (std::vector<int>{1, 1}));
}

TEST(MarkerTable, RefusalsNameTheFileAndLine) {
    const struct {
        const char* text;
        const char* message;
    } cases[] = {
        {"", "m.csv: the table is empty"},
        {"population,L1\n", "m.csv:1: the table has a header and no rows"},
        {"pop,L1\n1,1/2\n", "m.csv:1: the first column is 'pop'; a marker table starts with the column \"population\" (or \"key\")"},
        {"population\n1\n", "m.csv:1: the header names no locus"},
        {"population,L1,L1\n1,1/2,1/1\n", "m.csv:1: the locus 'L1' is named twice"},
        {"population,L1\n1,1/2,3\n", "m.csv:2: 3 fields where the header (line 1) has 2; check for a missing or an extra separator"},
        {"population,L1\nnorth,1/2\n", "m.csv:2: the population 'north' is neither a number from 1 to 32 767 nor a specimen key P.F.I"},
        {"population,L1\n1,12\n", "m.csv:2: locus 'L1': '12' is not a genotype; write its two alleles as 120/124 or A/T, or NA when it was not typed"},
        {"population,L1\n1,0/12\n", "m.csv:2: locus 'L1': '0/12' has one allele missing; write NA when the locus was not typed"},
        {"population,L1\n1,1/2/3\n", "m.csv:2: locus 'L1': '1/2/3' is not a genotype; write its two alleles as 120/124 or A/T, or NA when it was not typed"},
        {"population,L1\n1,\"1/2\n", "m.csv:2: a quoted field is not closed on its line; close the quote (a field may not hold a line end)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(refusal({"m.csv", c.text}, true), c.message);
    }
    // More than 255 alleles at a locus, and a table beyond the size bound.
    std::string many = "population,L1\n";
    for (int a = 1; a <= 130; ++a) many += "1," + std::to_string(2 * a) + "/" + std::to_string(2 * a + 1) + "\n";
    EXPECT_EQ(refusal({"m.csv", many}, true), "m.csv:129: locus 'L1': more than 255 alleles");
    // One byte over the bound, and the refusal speaks of the size, not of the blank content.
    EXPECT_EQ(refusal({"m.csv", std::string(kMostTableBytes + 1, ' ')}, true), "m.csv: the table holds more than 256 MiB; split it");
}

TEST(CovariateTable, RowsByKeyOrByTheirNumbers) {
    const mv::CovariateTable t = readCovariateTable(fixtureInput("covariates.tsv"));
    EXPECT_EQ(t.columns, (std::vector<std::string>{"CS", "sex"}));
    ASSERT_EQ(t.rows.size(), 3u);
    EXPECT_EQ(t.rows[1].key, "1.1.2");
    EXPECT_EQ(t.rows[1].line, 3);
    // The cells leave out the key column and stay text, so a number and a letter code can stand
    // side by side.
    EXPECT_EQ(t.rows[1].cells, (std::vector<std::string>{"13.25", "M"}));
    // Without a key column the three number columns make the key, and 2, 01, 3 gives 2.1.3 with
    // the leading zero gone. They are not covariates, so age alone is left in columns.
    const mv::CovariateTable n = readCovariateTable({"c.csv", "population,family,individual,age\n2,01,3,40\n"});
    EXPECT_EQ(n.rows.front().key, "2.1.3");
    EXPECT_EQ(n.columns, std::vector<std::string>{"age"});
    // A key must have three parts, and a repeated one is refused with both of its lines. The
    // unnamed column is counted from 1 with the key included, so it is column 2.
    const struct {
        const char* text;
        const char* message;
    } cases[] = {
        {"id,CS\n1.1.1,3\n", "c.csv:1: no column \"key\" (P.F.I) nor the columns \"population\", \"family\" and \"individual\" name the specimens; add one"},
        {"key,CS\n1.1,3\n", "c.csv:2: the key '1.1' is not P.F.I (three numbers from 1)"},
        {"key,CS\n1.1.1,3\n1.1.1,4\n", "c.csv:3: specimen 1.1.1 again (first on line 2)"},
        {"key,,x\n1.1.1,3,4\n", "c.csv:1: column 2 has no name; name it"},
        {"population,family,individual\nA,1,1\n", "c.csv:2: population 'A' is not a number from 1 to 32 767"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(refusal({"c.csv", c.text}, false), c.message);
    }
}

}  // namespace
}  // namespace kervano::exchange
