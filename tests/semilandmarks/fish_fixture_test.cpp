// The simulated fish of fixtures/fish-outlines.tps through import, resampling, sliding and the
// relative warps, as the batch and the desktop will take them.
#include <gtest/gtest.h>

#include <set>

#include "exchange/exchange.h"
#include "morphometry/shape/shape.h"
#include "tests/semilandmarks/semilandmarks_test_support.h"
#include "tests/support/scratch_dir.h"

namespace kervano::semilandmarks::testing {
namespace {

// Runs one fixture of simulated fish through the real import and then through sliding, relative
// warps and resampling. Each test imports afresh into its own scratch directory, so neither
// depends on the other. The landmark data and the curves table travel together because the table's
// rows name landmarks by number. The first test pins the imported structure, and the second uses
// the same structure to predict the counts after each later step.
struct Imported {
    T_MetaPopulation dataset;
    CurvesTable curves;
};

// The import has to come first: it writes both the data file and the curves table that are read
// back here.
Imported importedFish(const test_support::ScratchDir& dir) {
    exchange::importFiles({std::string(KERVANO_FIXTURES) + "/fish-outlines.tps"}, dir.file("fish.txt"), {});
    KERVANO_DATA data;
    i16 kind = 0;
    data.LoadDataFile(dir.file("fish.txt"), kind);
    return {data.store().MetaPopulation.at(0), readCurvesFile(dir.file("fish.curves.csv"))};
}

TEST(FishFixture, ImportsAsAHalfSibDesignWithTwoCurves) {
    Quiet quiet;
    test_support::ScratchDir dir;
    const Imported fish = importedFish(dir);
    // Two populations of eight sires with five offspring each, keyed by their ids.
    ASSERT_EQ(fish.dataset.Population.size(), 2u);
    for (const T_Population& p : fish.dataset.Population) {
        // ASSERT rather than EXPECT, because the fixed indices further down would run past the end
        // of a shorter design.
        ASSERT_EQ(p.Family.size(), 8u);
        for (const T_Family& f : p.Family) {
            ASSERT_EQ(f.Individual.size(), 5u);
            for (const T_Individual2& i : f.Individual) EXPECT_EQ(i.Points.size(), 30u);
        }
    }
    EXPECT_EQ(fish.dataset.Population[1].Family[7].Individual[4].Key, "0.2.8.5");
    // The back, landmarks 4 to 18, and the belly, 19 to 30, between their fixed ends.
    const std::vector<Curve> curves = curvesOf(fish.curves);
    ASSERT_EQ(curves.size(), 2u);
    std::vector<int> back, belly;
    for (int p = 4; p <= 18; ++p) back.push_back(p);
    for (int p = 19; p <= 30; ++p) belly.push_back(p);
    EXPECT_EQ(curves[0].points, back);
    EXPECT_EQ(curves[1].points, belly);
    EXPECT_FALSE(curves[0].closed || curves[1].closed);
    // Curve ends do not slide, so 15 points give 13 rows and 12 give 10.
    EXPECT_EQ(fish.curves.rows.size(), 23u);
}

TEST(FishFixture, SlidesResamplesAndGoesOnToTheRelativeWarps) {
    Quiet quiet;
    test_support::ScratchDir dir;
    const Imported fish = importedFish(dir);
    for (const SlideCriterion criterion : {SlideCriterion::BendingEnergy, SlideCriterion::Procrustes}) {
        SCOPED_TRACE(criterionName(criterion));
        SlideOptions options;
        options.criterion = criterion;
        const SlidDataset slid = slideSemilandmarks(fish.dataset, fish.curves, options);
        EXPECT_EQ(slid.summary.sliders, 23);
        // Two coordinates for each of 30 landmarks, less 4 for position, size and rotation, less
        // one per slider: 60 - 4 - 23 = 33.
        EXPECT_EQ(slid.summary.shapeDimensions(), 33);
        T_MetaPhenoPop scores;
        std::vector<T_MorfoPop> configurations;
        std::vector<double> singularValues;
        Matrix loadings, reference;
        ASSERT_TRUE(CalculateRelativeWarps(true, 1.0, slid.dataset, configurations, scores, singularValues, loadings,
                                           reference));
        EXPECT_EQ(scores.PhenoPop.size(), 2u);
        // The last fish still has its own key, so sliding and the warps kept order and ids.
        EXPECT_EQ(scores.PhenoPop[1].PhenoFam[7].PhenoIndiv[4].Key, "0.2.8.5");
    }
    // Resampled to 15 points a curve, the belly gains three.
    const ResampledCurves resampled = resampleCurves(fish.dataset, fish.curves, 15, "fish15.curves.csv");
    // 3 fixed landmarks and 2 curves of 15 points.
    EXPECT_EQ(resampled.dataset.Population[0].Family[0].Individual[0].Points.size(), 33u);
    // 13 sliders on each curve.
    EXPECT_EQ(resampled.curves.rows.size(), 26u);
    // The new table must go with the new data: the belly now ends at landmark 33, not 30.
    EXPECT_NO_THROW(slideSemilandmarks(resampled.dataset, resampled.curves));
}

}  // namespace
}  // namespace kervano::semilandmarks::testing
