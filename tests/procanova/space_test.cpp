// The Procrustes ANOVA of landmarks in space: the tables against the definitions over the 3-D
// fit's aligned coordinates and centroid sizes worked out here, Goodall's factor 3k - 7, and a
// plane dataset set in space (z = 0) giving the plane tables.
#include <gtest/gtest.h>

#include <cmath>

#include "morphometry/shape3d/shape3d.h"
#include "tests/procanova/procanova_test_support.h"

namespace kervano {
namespace {

using namespace procanova_test;

// With no permutations asked for, the tests below look at sums of squares, degrees of freedom and
// counts, not at p values.
ProcAnovaOptions noPermutations(bool scale = false) {
    ProcAnovaOptions o;
    o.scale = scale;
    o.permutations = 0;
    return o;
}

// A plane layout lifted into space: each specimen given a z of its own per landmark, then turned
// about the x axis by an angle of its own.
LandmarkDataset lifted(const T_MetaPopulation& plane, unsigned seed) {
    // One seeded generator feeds both distributions, so the loop order fixes which specimen gets
    // which numbers. The expected tables are recomputed from the same dataset, so no stored
    // figures depend on the draws.
    std::mt19937_64 gen(seed);
    std::normal_distribution<double> normal(0.0, 1.0);
    std::uniform_real_distribution<double> uniform(0.0, 2 * M_PI);
    LandmarkDataset d = embeddedInSpace(planarDataset(plane));
    for (auto& pop : d.Population)
        for (auto& fam : pop.Family)
            for (auto& ind : fam.Individual) {
                // One angle per specimen: a rigid turn leaves shape and centroid size alone, so
                // the fit has to undo it, and only the drawn z adds variation to the plane layout.
                const double a = uniform(gen), c = std::cos(a), s = std::sin(a);
                for (int i = 0; i < ind.Points.rows(); ++i) {
                    // Both old values are taken before column 1 is overwritten, since the line for
                    // column 2 still needs the unturned y. The z from the embedding is replaced,
                    // not added to.
                    const double y = ind.Points(i, 1), z = 3.0 * normal(gen);
                    ind.Points(i, 1) = c * y - s * z;
                    ind.Points(i, 2) = s * y + c * z;
                }
            }
    return d;
}

std::vector<std::vector<double>> alignedInSpace(const LandmarkDataset& d, bool scale) {
    Fit3dOptions o;
    o.scale = scale;
    const ProcrustesFit3d fit = procrustesFit3d(d, o);
    EXPECT_EQ(fit.failure, "");
    std::vector<std::vector<double>> out;
    // One row of coordinates per specimen, in dataset order, because the rows are matched by
    // position with the keys.
    for (const Matrix* m : shape_test::inOrder(fit.aligned)) out.push_back(m->data());
    return out;
}

std::vector<std::vector<double>> sizesInSpace(const LandmarkDataset& d) {
    std::vector<std::vector<double>> out;
    for (const auto& p : d.Population)
        for (const auto& f : p.Family)
            for (const auto& i : f.Individual) {
                double c[3] = {0, 0, 0};
                const int k = i.Points.rows();
                // Each term is divided by k as it is added, so c holds the centroid when the loop
                // ends.
                for (int l = 0; l < k; ++l)
                    for (int a = 0; a < 3; ++a) c[a] += i.Points(l, a) / k;
                double s = 0;
                for (int l = 0; l < k; ++l)
                    for (int a = 0; a < 3; ++a) s += (i.Points(l, a) - c[a]) * (i.Points(l, a) - c[a]);
                // A vector of one value, so that referenceTable takes size as a single variable.
                out.push_back({std::sqrt(s)});
            }
    return out;
}

// Tolerances are relative to the total and not to the line's own sum of squares, which may be a
// small part of it.
void expectTable(const ProcAnovaTable& t, const ReferenceTable& ref) {
    ASSERT_EQ(t.lines.size(), ref.SS.size());
    EXPECT_NEAR(t.totalSS, ref.total, 1e-12 * ref.total);
    for (std::size_t l = 0; l < t.lines.size(); ++l) {
        SCOPED_TRACE(termName(t.lines[l].term));
        EXPECT_NEAR(t.lines[l].SS, ref.SS[l], 1e-12 * ref.total);
        EXPECT_EQ(t.lines[l].df, ref.df[l]);
    }
}

TEST(ProcAnovaInSpace, TablesMatchTheDefinitions) {
    Fixture fx;
    // Unbalanced on purpose: 3 + 1 + 4 + 2 + 5 = 15 specimens, one family having a single
    // specimen, with 6 landmarks each, hence 6 x 3 = 18 coordinates.
    const T_MetaPopulation plane = datasetOf(simulated({{3, 1, 4}, {2, 5}}, 6, {{0.02, 0.1}, {0.01, 0.05}, {0.015, 0.08}}, 5));
    const LandmarkDataset space = lifted(plane, 9);
    for (const bool scale : {false, true}) {
        SCOPED_TRACE(scale ? "scaled" : "not scaled");
        const ProcAnovaResults r = ProcrustesAnova(space, noPermutations(scale));
        // The plane dataset's keys serve for space too: lifting changes coordinates only, not the
        // grouping or its order.
        const auto keys = keysOf(plane);
        expectTable(r.shape, referenceTable(alignedInSpace(space, scale), keys));
        // The reference sizes take no scale option: the size table must be the same whether or not
        // shapes are scaled.
        expectTable(r.centroidSize, referenceTable(sizesInSpace(space), keys));
        EXPECT_EQ(r.shape.coordinates, 18);
        EXPECT_EQ(r.shape.goodallFactor, 11);  // 3k - 7
        EXPECT_EQ(r.consensus.cols(), 3);
        EXPECT_EQ(r.landmarks, 6);
        EXPECT_EQ(r.specimens, 15);
    }
    // The report names the factor of space.
    const std::string report = procAnovaReport(ProcrustesAnova(space, noPermutations()));
    EXPECT_NE(report.find("times 11 (3k - 7) for shape"), std::string::npos);
}

// Only sums of squares and degrees of freedom are compared. Goodall's factor differs even for flat
// data: with 5 landmarks it is 2k - 4 = 6 in the plane and 3k - 7 = 8 in space.
TEST(ProcAnovaInSpace, APlaneDatasetInSpaceHasThePlaneTables) {
    Fixture fx;
    const T_MetaPopulation plane = datasetOf(simulated(balanced(2, 3, 3), 5, {{0.02, 0.1}, {0.01, 0.05}, {0.015, 0.08}}, 3));
    const ProcAnovaResults flat = ProcrustesAnova(plane, noPermutations());
    const ProcAnovaResults space = ProcrustesAnova(embeddedInSpace(planarDataset(plane)), noPermutations());
    ASSERT_EQ(flat.shape.lines.size(), space.shape.lines.size());
    for (std::size_t l = 0; l < flat.shape.lines.size(); ++l) {
        SCOPED_TRACE(l);
        EXPECT_NEAR(space.shape.lines[l].SS, flat.shape.lines[l].SS, 1e-12 * flat.shape.totalSS);
        EXPECT_NEAR(space.centroidSize.lines[l].SS, flat.centroidSize.lines[l].SS, 1e-12 * flat.centroidSize.totalSS);
        EXPECT_EQ(space.shape.lines[l].df, flat.shape.lines[l].df);
    }
}

TEST(ProcAnovaInSpace, RefusalsSayWhy) {
    Fixture fx;
    LandmarkDataset d = embeddedInSpace(planarDataset(datasetOf(simulated(balanced(1, 2, 2), 4, {}, 1))));
    // These three landmarks also coincide, so the expected message shows that the landmark count
    // is reported ahead of the single point.
    d.Population[0].Family[1].Individual[0].Points = Matrix(3, 3, 1.0);
    try {
        ProcrustesAnova(d, noPermutations());
        FAIL() << "not refused";
    } catch (const ProcAnovaError& e) {
        EXPECT_EQ(std::string(e.what()), "Specimen 0.1.2.1 has 3 landmarks; the first has 4");
    }
    // Four landmarks pass the count, but all lie at (1, 1, 1), so the centroid size is zero.
    d.Population[0].Family[1].Individual[0].Points = Matrix(4, 3, 1.0);
    try {
        ProcrustesAnova(d, noPermutations());
        FAIL() << "not refused";
    } catch (const ProcAnovaError& e) {
        EXPECT_EQ(std::string(e.what()), "Specimen 0.1.2.1 has all its landmarks at one point");
    }
}

}  // namespace
}  // namespace kervano
