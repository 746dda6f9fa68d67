// The error rates of the permutation tests: on datasets simulated without the effect a test looks
// for, it rejects at 5 % in about 5 % of 400 simulations, also when the levels it must not confuse
// with it do vary (families for the population test, populations for the family test); Goodall's
// test does the same, every level varying alike at every landmark (isotropically).
//
// Seeds: simulation s (0 .. 399) of scenario c draws its dataset from seed 1000 c + s and its
// permutations from seed s. With N = 199 permutations a valid test rejects at p <= 0.05 with
// probability exactly 10 / 200 = 0.05, so the rejections of 400 simulations are Binomial(400,
// 0.05): mean 20, standard deviation 4.36. Tolerance: within 3 standard deviations, 7 to 33
// rejections (a valid test strays further about once in 370 checks; the seeds are fixed, so each
// run is the same).
#include <gtest/gtest.h>

#include <cstdio>

#include "tests/procanova/procanova_test_support.h"

namespace kervano {
namespace {

using namespace procanova_test;

constexpr int kSimulations = 400;
constexpr int kPermutations = 199;
constexpr int kLowest = 7, kHighest = 33;

struct Rejections {
    int shape = 0, size = 0, goodall = 0;
};

Rejections rejections(int scenario, const Effects& effects, std::size_t level) {
    Rejections r;
    for (int s = 0; s < kSimulations; ++s) {
        const T_MetaPopulation d = datasetOf(simulated(balanced(3, 4, 5), 6, effects, static_cast<unsigned>(1000 * scenario + s)));
        ProcAnovaOptions o;
        o.permutations = kPermutations;
        o.seed = static_cast<std::uint64_t>(s);
        const ProcAnovaResults a = ProcrustesAnova(d, o);
        r.shape += *a.shape.lines[level].pPermutation <= 0.05;
        r.size += *a.centroidSize.lines[level].pPermutation <= 0.05;
        r.goodall += *a.shape.lines[level].pGoodall <= 0.05;
    }
    return r;
}

void expectNominal(int count, const char* what) {
    EXPECT_GE(count, kLowest) << what;
    EXPECT_LE(count, kHighest) << what;
}

TEST(ProcAnovaNullRates, PermutationTestsRejectAtTheirLevel) {
    Fixture fx;
    struct Case {
        const char* name;
        Effects effects;
        std::size_t level;
    };
    const Spread within{0.02, 0.1};
    const Case cases[] = {
        {"no effect, population test", {{}, {}, within}, 0},
        {"no effect, family test", {{}, {}, within}, 1},
        // The families vary: only whole families may move among populations.
        {"family effect, population test", {{}, {0.03, 0.2}, within}, 0},
        // The populations vary: individuals may move only within their own population.
        {"population effect, family test", {{0.05, 0.3}, {}, within}, 1},
    };
    int scenario = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Rejections r = rejections(++scenario, c.effects, c.level);
        std::printf("%s: rejections of %d: shape %d, centroid size %d, Goodall %d\n", c.name, kSimulations, r.shape, r.size,
                    r.goodall);
        expectNominal(r.shape, "shape");
        expectNominal(r.size, "centroid size");
        expectNominal(r.goodall, "Goodall");
    }
}

}  // namespace
}  // namespace kervano
