// Designs simulated before they are bred: a study split into 4 chunks and merged is the unsplit
// study byte for byte, for any number of threads; merges of chunks that do not make one study
// are refused; the summary is what the rows say, worked out here; and a design with many
// families finds a heritability and a QST above FST that one with few may miss.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

#include "tests/multivariate/multivariate_test_support.h"

namespace kervano {
namespace {

mv::PowerSettings small() {
    mv::PowerSettings s;
    s.populations = 3;
    s.families = {6, 10};
    s.individuals = 4;
    s.replicates = 5;
    s.shapeAxes = 2;
    s.seed = 12;
    s.resamples = 39;
    s.simulations = 39;
    return s;
}

std::string joined(const std::vector<std::string>& lines) {
    std::string s;
    for (const std::string& l : lines) s += l + "\r\n";
    return s;
}

TEST(Power, FourChunksMergedAreTheUnsplitStudyByteForByte) {
    const mv::PowerSettings s = small();
    ASSERT_EQ(mv::checkPowerSettings(s), "");
    const auto whole = mv::powerStudy(s, {1, 1});
    ASSERT_TRUE(whole);
    std::vector<std::pair<std::string, std::vector<std::string>>> chunks;
    std::size_t rows = 0;
    for (int i = 4; i >= 1; --i) {  // in any order
        const auto chunk = mv::powerStudy(s, {i, 4}, 1);
        ASSERT_TRUE(chunk);
        EXPECT_NE(std::find(chunk->begin(), chunk->end(), "chunk," + std::to_string(i) + ",4"), chunk->end());
        EXPECT_EQ(std::find(chunk->begin(), chunk->end(), "summary"), chunk->end());
        rows += chunk->size();
        chunks.emplace_back("chunk" + std::to_string(i) + ".csv", *chunk);
    }
    std::string problem;
    const auto merged = mv::mergePowerChunks(chunks, problem);
    ASSERT_TRUE(merged) << problem;
    EXPECT_EQ(joined(*merged), joined(*whole));
    // 2 designs x 5 replicates x 2 axes rows, each chunk with its settings and header.
    const std::size_t settings = std::find(whole->begin(), whole->end(), std::string("replicate,families,axis,h2,h2_lower,h2_upper,h2_p,"
                                                                                      "qst,qst_lower,qst_upper,qst_fst_p")) - whole->begin();
    EXPECT_EQ(rows, 4 * (settings + 2) + 20);
    // The same for two threads and for eight.
    EXPECT_EQ(joined(*mv::powerStudy(s, {1, 1}, 2)), joined(*whole));
    EXPECT_EQ(joined(*mv::powerStudy(s, {1, 1}, 8)), joined(*whole));
}

TEST(Power, MergesOfChunksThatAreNotOneStudyAreRefused) {
    const mv::PowerSettings s = small();
    std::vector<std::pair<std::string, std::vector<std::string>>> chunks;
    for (int i = 1; i <= 3; ++i) chunks.emplace_back("c" + std::to_string(i), *mv::powerStudy(s, {i, 3}));
    mv::PowerSettings other = s;
    other.seed = 13;
    std::string problem;
    const struct {
        const char* name;
        std::vector<std::pair<std::string, std::vector<std::string>>> chunks;
        const char* message;
    } cases[] = {
        {"a chunk missing", {chunks[0], chunks[2]}, "chunk 2 of 3 is missing"},
        {"a chunk twice", {chunks[0], chunks[1], chunks[1], chunks[2]}, "c2: chunk 2 of 3 again"},
        {"another study", {chunks[0], {"o2", *mv::powerStudy(other, {2, 3})}, chunks[2]},
         "o2: a chunk of another study (its settings or its number of chunks differ)"},
        {"a whole study", {{"w", *mv::powerStudy(s, {1, 1})}},
         "w: not a chunk of a power study (it has no line \"chunk,i,n\"; a whole study needs no merge)"},
        {"not a study", {{"x", {"a,b"}}}, "x: not the output of a power study"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(mv::mergePowerChunks(c.chunks, problem));
        EXPECT_EQ(problem, c.message);
    }
    EXPECT_NE(mv::checkPowerSettings(s, {4, 3}), "");
    mv::PowerSettings bad = s;
    bad.populations = 1;
    EXPECT_EQ(mv::checkPowerSettings(bad), "--populations must be 2 to 32767 (QST needs two)");
}

// The rows of a design, read here: the mean of h2 less 0.4, the share of intervals that hold 0.4,
// the share of p below 0.05.
TEST(Power, TheSummaryIsWhatTheRowsSay) {
    const mv::PowerSettings s = small();
    const std::vector<std::string> lines = *mv::powerStudy(s, {1, 1});
    std::string problem;
    const auto summary = mv::powerSummary(lines, problem);
    ASSERT_TRUE(summary) << problem;
    ASSERT_EQ(summary->size(), 2u);
    for (const mv::PowerRow& row : *summary) {
        SCOPED_TRACE(row.families);
        double sum = 0;
        int n = 0, rows = 0, covered = 0, intervals = 0, rejected = 0;
        for (const std::string& line : lines) {
            std::vector<std::string> f;
            std::stringstream in(line);
            for (std::string x; std::getline(in, x, ',');) f.push_back(x);
            if (f.size() != 11 || f[0] == "replicate" || std::stoi(f[1]) != row.families) continue;
            ++rows;
            if (f[3] != "NA") sum += std::stod(f[3]), ++n;
            if (f[4] != "NA") ++intervals, covered += std::stod(f[4]) <= 0.4 && 0.4 <= std::stod(f[5]);
            rejected += f[6] != "NA" && std::stod(f[6]) < 0.05;
        }
        EXPECT_EQ(row.replicates, rows);
        EXPECT_EQ(rows, 10);
        EXPECT_NEAR(row.h2Bias, sum / n - 0.4, 1e-15);
        EXPECT_NEAR(row.h2Coverage, static_cast<double>(covered) / intervals, 1e-15);
        EXPECT_NEAR(row.h2Power, static_cast<double>(rejected) / rows, 1e-15);
    }
}

TEST(Power, MoreFamiliesMorePower) {
    mv::PowerSettings s;
    s.populations = 8;
    s.families = {4, 40};
    s.individuals = 5;
    s.h2 = 0.5;
    s.qst = 0.5;
    s.fst = 0.05;
    s.replicates = 20;
    s.shapeAxes = 1;
    s.resamples = 99;
    s.simulations = 199;
    s.seed = 3;
    std::string problem;
    const auto summary = mv::powerSummary(*mv::powerStudy(s, {1, 1}), problem);
    ASSERT_TRUE(summary) << problem;
    const mv::PowerRow& few = (*summary)[0];
    const mv::PowerRow& many = (*summary)[1];
    EXPECT_GE(many.h2Power, 0.9);
    EXPECT_GE(many.qstFstPower, 0.9);
    EXPECT_LT(few.h2Power, many.h2Power);
    EXPECT_GE(many.h2Coverage, 0.8);
}

}  // namespace
}  // namespace kervano
