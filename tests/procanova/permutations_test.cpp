// The restricted permutation tests: every permuted F is the F of the definitions on the grouping
// the permutation makes (reproduced here from its seed), the permutations are uniform over the
// restricted arrangements (the p of a small design against its exact p by enumeration), the
// result is the same to the bit for any number of threads, and effects are found.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numeric>

#include "morphometry/procanova/permutation_stream.h"
#include "morphometry/procanova/permutation_tests.h"
#include "tests/procanova/procanova_test_support.h"

namespace kervano {
namespace {

using namespace procanova_test;
using Keys = std::vector<std::vector<std::string>>;

ProcAnovaResults analysed(const T_MetaPopulation& d, int permutations, std::uint64_t seed = 7, unsigned threads = 0,
                          std::vector<std::string> labels = {}) {
    ProcAnovaOptions o;
    o.permutations = permutations;
    o.seed = seed;
    o.threads = threads;
    o.individualLabels = std::move(labels);
    return ProcrustesAnova(d, o);
}

// The distinct keys of a level in order of first appearance, among the specimens of `among`.
std::vector<std::string> distinct(const std::vector<std::string>& keys, const std::vector<std::size_t>& among) {
    std::vector<std::string> out;
    for (std::size_t s : among)
        if (std::find(out.begin(), out.end(), keys[s]) == out.end()) out.push_back(keys[s]);
    return out;
}
std::vector<std::size_t> specimensWith(const std::vector<std::string>& keys, const std::string& key,
                                       const std::vector<std::size_t>& among) {
    std::vector<std::size_t> out;
    for (std::size_t s : among)
        if (keys[s] == key) out.push_back(s);
    return out;
}

// The grouping permutation i of the test of level makes: within each unit of the level above
// (the dataset for the populations) that holds two units of the level or more, the units of the
// level below (specimens below the last level) are shuffled by the permutation's stream and dealt
// out in order, each unit of the level receiving as many as it had.
Keys permutedKeys(const Keys& keys, int level, std::uint64_t seed) {
    const std::size_t n = keys[0].size(), L = keys.size();
    std::vector<std::size_t> all(n);
    std::iota(all.begin(), all.end(), 0);
    procanova::PermutationStream stream(seed);
    Keys out = keys;
    std::vector<std::vector<std::size_t>> blocks;
    if (level == 0)
        blocks.push_back(all);
    else
        for (const std::string& b : distinct(keys[static_cast<std::size_t>(level) - 1], all))
            blocks.push_back(specimensWith(keys[static_cast<std::size_t>(level) - 1], b, all));
    for (const std::vector<std::size_t>& block : blocks) {
        const std::vector<std::string> units = distinct(keys[static_cast<std::size_t>(level)], block);
        if (units.size() < 2) continue;
        std::vector<std::vector<std::size_t>> exchanged;  // each: the specimens of one moving unit
        std::vector<int> counts;
        for (const std::string& u : units) {
            const std::vector<std::size_t> inside = specimensWith(keys[static_cast<std::size_t>(level)], u, block);
            if (static_cast<std::size_t>(level) + 1 == L) {
                for (std::size_t s : inside) exchanged.push_back({s});
                counts.push_back(static_cast<int>(inside.size()));
            } else {
                const std::vector<std::string> children = distinct(keys[static_cast<std::size_t>(level) + 1], inside);
                for (const std::string& c : children)
                    exchanged.push_back(specimensWith(keys[static_cast<std::size_t>(level) + 1], c, inside));
                counts.push_back(static_cast<int>(children.size()));
            }
        }
        std::vector<int> order(exchanged.size());
        std::iota(order.begin(), order.end(), 0);
        stream.shuffle(order.data(), static_cast<std::uint32_t>(order.size()));
        std::size_t next = 0;
        for (std::size_t u = 0; u < units.size(); ++u)
            for (int t = 0; t < counts[u]; ++t)
                for (std::size_t s : exchanged[static_cast<std::size_t>(order[next++])]) out[static_cast<std::size_t>(level)][s] = units[u];
    }
    return out;
}

// Every permutation's F of every test, reproduced from its seed by the definitions.
void expectReproduced(const T_MetaPopulation& d, const std::vector<std::string>& labels) {
    const int N = 40;
    const std::uint64_t seed = 99;
    const ProcAnovaResults r = analysed(d, N, seed, 0, labels);
    const Keys keys = keysOf(d, labels);
    const std::vector<std::vector<double>> shape = alignedCoordinates(d, false), size = centroidSizes(d);
    for (const ProcAnovaTable* table : {&r.shape, &r.centroidSize}) {
        const std::vector<std::vector<double>>& y = table == &r.shape ? shape : size;
        ASSERT_EQ(table->tests.size(), keys.size());
        for (std::size_t level = 0; level < keys.size(); ++level) {
            const PermutationTest& t = table->tests[level];
            SCOPED_TRACE(std::string(variableName(table->variable)) + ", " + termName(t.term));
            EXPECT_EQ(t.term, table->lines[level].term);
            EXPECT_EQ(t.unbounded, 0);
            ASSERT_EQ(t.nullF.size(), static_cast<std::size_t>(N));
            int atLeast = 0;
            for (int i = 0; i < N; ++i) {
                const Keys permuted = permutedKeys(keys, static_cast<int>(level),
                                                   procanova::permutationSeed(seed, static_cast<int>(level), static_cast<std::uint64_t>(i)));
                const std::optional<double> F = referenceTable(y, permuted).F(level);
                ASSERT_TRUE(F.has_value());
                EXPECT_NEAR(t.nullF[static_cast<std::size_t>(i)], *F, 1e-9 * *F) << "permutation " << i;
                atLeast += *F >= t.observed * (1 - 1e-9);
            }
            EXPECT_EQ(t.atLeastObserved, atLeast);
            EXPECT_DOUBLE_EQ(t.p, (1.0 + atLeast) / (1.0 + N));
            // Z from the logs of the permuted F.
            double mean = 0, squares = 0;
            for (double f : t.nullF) mean += std::log(f) / N;
            for (double f : t.nullF) squares += (std::log(f) - mean) * (std::log(f) - mean);
            ASSERT_TRUE(t.Z.has_value());
            EXPECT_NEAR(*t.Z, (std::log(t.observed) - mean) / std::sqrt(squares / (N - 1)), 1e-9);
            EXPECT_EQ(table->lines[level].pPermutation, t.p);
            EXPECT_EQ(table->lines[level].Z, t.Z);
        }
    }
}

const Effects kSome{{0.01, 0.05}, {0.01, 0.05}, {0.02, 0.1}};

TEST(ProcAnovaPermutations, EveryPermutedFIsThatOfItsGrouping) {
    Fixture fx;
    // A population of one family: nothing moves within it, and it takes no draws.
    expectReproduced(datasetOf(simulated({{3, 2, 4}, {2, 5}, {4}}, 5, kSome, 31)), {});
}

TEST(ProcAnovaPermutations, EveryPermutedFIsThatOfItsGroupingWithReplicates) {
    Fixture fx;
    const std::vector<std::string> labels = {"a", "b", "a", "b", "c",  // 1.1
                                             "a", "a", "b",            // 1.2
                                             "a", "b", "b", "c", "c",  // 2.1
                                             "x", "y", "x", "y"};      // 2.2
    expectReproduced(datasetOf(simulated({{5, 3}, {5, 4}}, 4, kSome, 32)), labels);
}

// A design small enough to enumerate: populations of families of 2 and 3, and of 1 and 2
// specimens. Population test: the 4! orders of the families dealt two to each population;
// family test: the 5! and 3! orders of the specimens of each population dealt out to its
// families. The permutation p estimates the exact p: within four binomial standard errors.
TEST(ProcAnovaPermutations, PermutationsAreUniformOverTheRestrictedArrangements) {
    Fixture fx;
    const T_MetaPopulation d = datasetOf(simulated({{2, 3}, {1, 2}}, 4, kSome, 41));
    const Keys keys = keysOf(d);
    const std::vector<std::vector<double>> y = alignedCoordinates(d, false);
    const ReferenceTable observed = referenceTable(y, keys);
    const int N = 20000;
    const ProcAnovaResults r = analysed(d, N, 3);
    ASSERT_EQ(r.shape.tests.size(), 2u);

    auto exactP = [&](int level, const std::vector<std::vector<std::size_t>>& groups, const std::vector<std::vector<int>>& counts,
                      const std::vector<std::vector<std::string>>& names) {
        // Every combination of an order within each group.
        std::vector<std::vector<int>> orders;
        for (const auto& g : groups) {
            orders.emplace_back(g.size());
            std::iota(orders.back().begin(), orders.back().end(), 0);
        }
        int total = 0, atLeast = 0;
        const double F = *observed.F(static_cast<std::size_t>(level));
        for (;;) {
            Keys permuted = keys;
            for (std::size_t g = 0; g < groups.size(); ++g) {
                std::size_t next = 0;
                for (std::size_t u = 0; u < counts[g].size(); ++u)
                    for (int t = 0; t < counts[g][u]; ++t) {
                        const std::size_t moving = groups[g][static_cast<std::size_t>(orders[g][next++])];
                        // The moving unit is a family (level 0) or a specimen (level 1).
                        for (std::size_t s = 0; s < y.size(); ++s)
                            if ((level == 0 && keys[1][s] == keys[1][moving]) || (level == 1 && s == moving))
                                permuted[static_cast<std::size_t>(level)][s] = names[g][u];
                    }
            }
            ++total;
            atLeast += *referenceTable(y, permuted).F(static_cast<std::size_t>(level)) >= F * (1 - 1e-9);
            std::size_t g = 0;
            while (g < orders.size() && !std::next_permutation(orders[g].begin(), orders[g].end())) ++g;
            if (g == orders.size()) break;
        }
        return static_cast<double>(atLeast) / total;
    };
    // Families are represented by their first specimen: 0 (1.1), 2 (1.2), 5 (2.1), 6 (2.2).
    const double populationP = exactP(0, {{0, 2, 5, 6}}, {{2, 2}}, {{"0.1", "0.2"}});
    const double familyP = exactP(1, {{0, 1, 2, 3, 4}, {5, 6, 7}}, {{2, 3}, {1, 2}}, {{"0.1.1", "0.1.2"}, {"0.2.1", "0.2.2"}});
    for (const auto& [test, exact] : {std::pair{r.shape.tests[0], populationP}, std::pair{r.shape.tests[1], familyP}}) {
        SCOPED_TRACE(termName(test.term));
        const double expected = (1.0 + N * exact) / (1.0 + N);
        EXPECT_NEAR(test.p, expected, 4.0 * std::sqrt(exact * (1 - exact) / N) + 1.0 / N);
    }
}

TEST(ProcAnovaPermutations, TheSameBitsForAnyNumberOfThreads) {
    Fixture fx;
    const T_MetaPopulation d = datasetOf(simulated({{3, 2, 4, 6}, {2, 5, 5}, {4, 1, 3}}, 8, kSome, 51));
    const ProcAnovaResults one = analysed(d, 999, 5, 1);
    ASSERT_EQ(one.shape.tests.size(), 2u);
    ASSERT_EQ(one.centroidSize.tests.size(), 2u);
    for (unsigned threads : {2u, 8u}) {
        SCOPED_TRACE(threads);
        const ProcAnovaResults many = analysed(d, 999, 5, threads);
        for (const auto& [a, b] : {std::pair{&one.shape, &many.shape}, std::pair{&one.centroidSize, &many.centroidSize}}) {
            ASSERT_EQ(a->tests.size(), b->tests.size());
            for (std::size_t t = 0; t < a->tests.size(); ++t) {
                EXPECT_EQ(a->tests[t].nullF, b->tests[t].nullF);
                EXPECT_EQ(a->tests[t].atLeastObserved, b->tests[t].atLeastObserved);
                EXPECT_EQ(a->tests[t].unbounded, b->tests[t].unbounded);
                EXPECT_EQ(a->tests[t].p, b->tests[t].p);
                EXPECT_EQ(a->tests[t].Z, b->tests[t].Z);
            }
        }
    }
    // Another seed gives other permutations.
    EXPECT_NE(analysed(d, 999, 6, 2).shape.tests[0].nullF, one.shape.tests[0].nullF);
}

// Each specimen measured `copies` times, with landmark noise of sd `noise` times its size.
std::pair<Layout, std::vector<std::string>> withReplicates(const Layout& layout, int copies, double noise, unsigned seed) {
    std::mt19937_64 gen(seed);
    std::normal_distribution<double> normal(0.0, 1.0);
    Layout out;
    std::vector<std::string> labels;
    for (const auto& pop : layout) {
        out.emplace_back();
        for (const auto& fam : pop) {
            out.back().emplace_back();
            for (std::size_t i = 0; i < fam.size(); ++i)
                for (int c = 0; c < copies; ++c) {
                    Config copy = fam[i];
                    const double scale = std::hypot(copy[0].x - copy[1].x, copy[0].y - copy[1].y);
                    for (T_Point2& q : copy) q.x += noise * scale * normal(gen), q.y += noise * scale * normal(gen);
                    out.back().back().push_back(copy);
                    labels.push_back(std::to_string(i));
                }
        }
    }
    return {out, labels};
}

TEST(ProcAnovaPermutations, EffectsAreFound) {
    Fixture fx;
    struct Case {
        const char* name;
        Effects effects;
        std::size_t level;
    };
    const Case cases[] = {{"populations", {{0.06, 0.4}, {0.005, 0.02}, {0.01, 0.05}}, 0},
                          {"families", {{0, 0}, {0.03, 0.2}, {0.01, 0.05}}, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ProcAnovaResults r = analysed(datasetOf(simulated(balanced(4, 5, 4), 8, c.effects, 61)), 999);
        for (const ProcAnovaTable* t : {&r.shape, &r.centroidSize}) {
            SCOPED_TRACE(variableName(t->variable));
            const ProcAnovaLine& line = t->lines[c.level];
            EXPECT_LE(*line.pPermutation, 0.01);
            EXPECT_LE(*line.pGoodall, 0.001);
            EXPECT_GT(*line.Z, 2.0);
        }
    }
    // Individuals that differ far beyond their measurement error.
    const auto [layout, labels] = withReplicates(simulated(balanced(2, 3, 4), 6, {{0, 0}, {0, 0}, {0.02, 0.1}}, 62), 2, 0.002, 63);
    const ProcAnovaResults r = analysed(datasetOf(layout), 999, 7, 0, labels);
    const ProcAnovaLine& individual = r.shape.lines[2];
    EXPECT_EQ(individual.term, ProcAnovaTerm::Individual);
    EXPECT_LE(*individual.pPermutation, 0.01);
    EXPECT_GT(*r.shape.repeatability, 0.9);
}

// Records the progress of every task.
struct ProgressUi : RecordingUi {
    std::vector<std::pair<std::string, long>> calls;
    void progress(const std::string& task, long done, long total) override {
        RecordingUi::progress(task, done, total);
        if (task == kPermutationTask) calls.push_back({task, total});
        if (task == kPermutationTask && done < 0) ended = true;
    }
    bool ended = false;
};

TEST(ProcAnovaPermutations, ProgressAndNoPermutations) {
    ProgressUi ui;
    FixedSystem system("/tmp/", "/tmp");
    ScopedServices guard(&ui, &system);
    const T_MetaPopulation d = datasetOf(simulated(balanced(2, 3, 3), 5, kSome, 71));
    analysed(d, 99);
    ASSERT_FALSE(ui.calls.empty());
    EXPECT_EQ(ui.calls.back().second, 2 * 99);
    EXPECT_TRUE(ui.ended);

    ui.calls.clear();
    const ProcAnovaResults none = analysed(d, 0);
    EXPECT_TRUE(ui.calls.empty());
    EXPECT_TRUE(none.shape.tests.empty());
    for (const ProcAnovaLine& l : none.shape.lines) {
        EXPECT_FALSE(l.pPermutation);
        EXPECT_FALSE(l.Z);
    }
    EXPECT_TRUE(none.shape.lines[0].pGoodall.has_value());
}

}  // namespace
}  // namespace kervano
