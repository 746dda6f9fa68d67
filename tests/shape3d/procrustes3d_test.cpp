// The Procrustes fit of three-dimensional configurations.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "morphometry/shape/shape.h"
#include "morphometry/shape3d/shape3d.h"
#include "shape3d_test_support.h"

namespace kervano {
namespace {

using namespace shape3d_test;

// Tests the three-dimensional Procrustes fit against a literal fit in the test support, against
// the planar fit GLSF and against cases whose answer is known beforehand. The first test checks
// the literal rotation itself, so that a reference is not taken on trust. Most tests build
// configurations, wrap them with datasetOf, run procrustesFit3d and flatten the nested result with
// inOrder to compare it by position. A Fixture stands in each scope that runs a fit, and its ui
// records the progress events and message boxes that the later tests inspect. Refusals arrive as
// text in the failure field, not as exceptions.
TEST(Procrustes3d, TheLiteralRotationOfTheTestsRecoversAKnownRotation) {
    const Matrix X = baseShape(7);
    const Matrix R = rotationAbout(0.3, -1.0, 0.5, 2.2);
    // Landmarks are rows, so a rotation multiplies from the right: the second configuration is X
    // R, and the answer has to be R itself and not its transpose.
    EXPECT_LT(largestDifference(literalRotation(X, mul(X, R)), R), 1e-12);
}

TEST(Procrustes3d, ExactSimilarCopiesSuperimposeOnTheirShapeWithZeroResiduals) {
    const Matrix base = baseShape(9);
    std::mt19937 gen(11);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    Configs copies;
    // The scale runs from 0.2 to 6.2 and so never reaches zero, which would leave a copy without
    // size. The shifts go up to 40 either way, far more than the differences tested for.
    for (int j = 0; j < 8; ++j)
        copies.push_back(transformed(base, randomRotation(gen), 0.2 + 3 * (u(gen) + 1), 40 * u(gen), 40 * u(gen), 40 * u(gen)));
    // Both settings must give the same result here: even without the scale option the aligned
    // copies end at centroid size 1, whatever size they came in.
    for (bool scale : {false, true}) {
        SCOPED_TRACE(scale ? "scaled" : "not scaled");
        Fixture f;
        const ProcrustesFit3d fit = procrustesFit3d(datasetOf(copies), {scale});
        ASSERT_EQ(fit.failure, "");
        // The shape of the first copy, centred and of unit size, is every aligned configuration.
        const LiteralFit one = literalFit({copies[0]}, true);
        EXPECT_LT(largestDifference(fit.consensus, one.consensus), 1e-12);
        for (const Matrix* x : inOrder(fit.aligned)) EXPECT_LT(largestDifference(*x, fit.consensus), 1e-12);
        EXPECT_NEAR(centroidSize3d(fit.consensus), 1.0, 1e-12);
        // Exact copies agree after the first pass, so a second iteration would mean that the
        // stopping rule reacts to rounding.
        EXPECT_EQ(fit.iterations, 1);
    }
}

TEST(Procrustes3d, AMirrorImageIsNotTurnedOntoItsOriginal) {
    const Matrix base = baseShape(8);
    const Matrix R = rotationAbout(1, 2, 3, 0.7);
    Fixture f;
    const ProcrustesFit3d fit = procrustesFit3d(datasetOf({base, transformed(mirrored(base), R, 2.0, 1, 2, 3)}));
    ASSERT_EQ(fit.failure, "");
    const auto aligned = inOrder(fit.aligned);
    // Each keeps its handedness: a rotation never changes the sign of a volume.
    EXPECT_GT(handedness(base) * handedness(*aligned[0]), 0.0);
    EXPECT_LT(handedness(base) * handedness(*aligned[1]), 0.0);
    // And the two stay apart.
    Matrix d = *aligned[0];
    for (std::size_t i = 0; i < d.data().size(); ++i) d.data()[i] -= aligned[1]->data()[i];
    // The root of the summed squared differences is the distance between the two aligned
    // configurations. The second is an exact mirrored copy, so a fit that allowed reflections
    // would bring this down to rounding.
    EXPECT_GT(std::sqrt(dot(d, d)), 0.1);
}

TEST(Procrustes3d, EqualsTheLiteralFit) {
    struct Case {
        int n, k;
        double noise;
        bool scale;
    };
    // The cases mix both scale settings with few and many landmarks, and include the smallest
    // sample that has anything to superimpose, two individuals.
    for (const Case& c : {Case{6, 5, 0.05, false}, Case{9, 8, 0.1, true}, Case{2, 12, 0.2, false}, Case{15, 6, 0.3, true}}) {
        SCOPED_TRACE(std::to_string(c.n) + " x " + std::to_string(c.k));
        const Configs data = noisySample(c.n, c.k, c.noise, 100u + static_cast<unsigned>(c.n));
        Fixture f;
        const ProcrustesFit3d fit = procrustesFit3d(datasetOf(data), {c.scale});
        ASSERT_EQ(fit.failure, "");
        const LiteralFit literal = literalFit(data, c.scale);
        // Equal counts show that both fits stop by the same rule. A fit that stopped earlier or
        // later could still pass the tolerances below on mild data.
        EXPECT_EQ(fit.iterations, literal.iterations);
        EXPECT_LT(largestDifference(fit.consensus, literal.consensus), 1e-10);
        const auto aligned = inOrder(fit.aligned);
        ASSERT_EQ(aligned.size(), literal.aligned.size());
        for (std::size_t j = 0; j < aligned.size(); ++j) EXPECT_LT(largestDifference(*aligned[j], literal.aligned[j]), 1e-10);
        // Unit size of every aligned configuration is required only with scaling; without it the
        // noisy configurations may end at slightly different sizes.
        if (c.scale) {
            for (const Matrix* x : aligned) EXPECT_NEAR(centroidSize3d(*x), 1.0, 1e-12);
        }
    }
}

TEST(Procrustes3d, KeepsTheShapeOfTheDataset) {
    const Configs data = noisySample(7, 6, 0.1, 5);
    Fixture f;
    const LandmarkDataset d = datasetOf(data);
    const ProcrustesFit3d fit = procrustesFit3d(d);
    ASSERT_EQ(fit.failure, "");
    ASSERT_EQ(fit.aligned.size(), d.Population.size());
    for (std::size_t a = 0; a < d.Population.size(); ++a) {
        // The aligned configurations are nested as the dataset is, population by population and
        // family by family, so a caller can pair them by index.
        ASSERT_EQ(fit.aligned[a].MFam.size(), d.Population[a].Family.size());
        for (std::size_t b = 0; b < d.Population[a].Family.size(); ++b)
            EXPECT_EQ(fit.aligned[a].MFam[b].MIndiv.size(), d.Population[a].Family[b].Individual.size());
    }
    for (const Matrix* x : inOrder(fit.aligned)) {
        EXPECT_EQ(x->rows(), 6);
        EXPECT_EQ(x->cols(), 3);
    }
}

// The 2-D fit on planar data and the 3-D fit on the same data with z = 0: one of the planar
// configurations is a mirror image, which the plane reflects and space turns over.
TEST(Procrustes3d, PlanarDataInSpaceGivesThePlanarFit) {
    std::mt19937 gen(3);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    std::vector<T_Point2> base;
    for (int i = 0; i < 7; ++i) {
        const double t = 2 * M_PI * i / 7;
        const double r = 1.0 + 0.3 * std::sin(3.0 * t + 0.4) + 0.02 * i;
        base.push_back({r * std::cos(t), 0.8 * r * std::sin(t)});
    }
    T_MetaPopulation planar;
    planar.Key = "0";
    planar.Population.push_back({"0.1", {{"0.1.1", {}}, {"0.1.2", {}}}});
    for (int j = 0; j < 9; ++j) {
        std::vector<T_Point2> q = base;
        // The fifth configuration has its x negated, the others are left as they are. Turns stay
        // within one radian and scales between 0.7 and 1.3.
        const double th = u(gen), s = 1 + 0.3 * u(gen), mirror = j == 4 ? -1.0 : 1.0;
        for (T_Point2& p : q) {
            // The noise is added before the turn and the scaling, so it changes the shape and is
            // not removed by the fit.
            const double x = mirror * (p.x + 0.05 * u(gen)), y = p.y + 0.05 * u(gen);
            p = {s * (std::cos(th) * x - std::sin(th) * y) + 3, s * (std::sin(th) * x + std::cos(th) * y) - 2};
        }
        // Individuals alternate between the two families: j = 4 goes to the first one and gets the
        // key 0.1.1.3. Both fits must therefore visit them in the same nested order, not in order
        // of creation.
        planar.Population[0].Family[j % 2].Individual.push_back(
            {"0.1." + std::to_string(j % 2 + 1) + "." + std::to_string(j / 2 + 1), q});
    }
    for (bool scale : {false, true}) {
        SCOPED_TRACE(scale ? "scaled" : "not scaled");
        Fixture f;
        std::vector<T_MorfoPop> configs;
        i16 iterations = 0;
        // GLSF returns the consensus and fills configs and iterations; the check below takes an
        // empty matrix for a failed fit.
        const Matrix c2 = GLSF(planar, configs, iterations, scale);
        ASSERT_FALSE(c2.empty());
        const ProcrustesFit3d fit = procrustesFit3d(embeddedInSpace(planarDataset(planar)), {scale});
        ASSERT_EQ(fit.failure, "");
        EXPECT_EQ(fit.iterations, iterations);
        for (int i = 0; i < c2.rows(); ++i) {
            EXPECT_NEAR(fit.consensus(i, 0), c2(i, 0), 1e-10);
            EXPECT_NEAR(fit.consensus(i, 1), c2(i, 1), 1e-10);
            // Exactly zero and not just near it. Turning the mirrored configuration over is a half
            // turn about an axis in the plane, which maps the plane onto itself, so no z may
            // appear.
            EXPECT_EQ(fit.consensus(i, 2), 0.0);
        }
        const auto a2 = inOrder(configs), a3 = inOrder(fit.aligned);
        ASSERT_EQ(a2.size(), a3.size());
        for (std::size_t j = 0; j < a2.size(); ++j)
            for (int i = 0; i < a2[j]->rows(); ++i) {
                EXPECT_NEAR((*a3[j])(i, 0), (*a2[j])(i, 0), 1e-10);
                EXPECT_NEAR((*a3[j])(i, 1), (*a2[j])(i, 1), 1e-10);
                EXPECT_EQ((*a3[j])(i, 2), 0.0);
            }
    }
}

TEST(Procrustes3d, ASingleConfigurationIsItsOwnConsensus) {
    const Matrix X = transformed(baseShape(6), rotationAbout(1, 0, 0, 1), 3, 1, 1, 1);
    Fixture f;
    const ProcrustesFit3d fit = procrustesFit3d(datasetOf({X}));
    ASSERT_EQ(fit.failure, "");
    EXPECT_EQ(fit.iterations, 1);
    const LiteralFit literal = literalFit({X}, false);
    // With one configuration there is nothing to average, so the tolerance is tighter than in the
    // comparisons of whole samples.
    EXPECT_LT(largestDifference(fit.consensus, literal.consensus), 1e-14);
    EXPECT_LT(largestDifference(*inOrder(fit.aligned)[0], fit.consensus), 1e-14);
}

TEST(Procrustes3d, ReportsEachIterationAndTheEnd) {
    Fixture f;
    const ProcrustesFit3d fit = procrustesFit3d(datasetOf(noisySample(5, 6, 0.2, 9)));
    ASSERT_EQ(fit.failure, "");
    // One event for each iteration, counted from 1, and a closing one with done = -1. A fit of
    // three iterations gives 1, 2, 3, -1.
    ASSERT_EQ(f.ui.events.size(), static_cast<std::size_t>(fit.iterations) + 1);
    for (int i = 0; i < fit.iterations; ++i) {
        EXPECT_EQ(f.ui.events[i].task, "GLSF");
        EXPECT_EQ(f.ui.events[i].done, i + 1);
    }
    EXPECT_EQ(f.ui.events.back().task, "GLSF");
    EXPECT_EQ(f.ui.events.back().done, -1);
    EXPECT_TRUE(f.ui.boxes.empty());
}

TEST(Procrustes3d, RefusesWhatItCannotFit) {
    const Configs good = noisySample(4, 6, 0.1, 1);
    struct Case {
        const char* name;
        LandmarkDataset dataset;
        std::string failure;
    };
    Configs atOnePoint = good;
    // The common point lies far from the origin, so the size has to be judged after centring and
    // not from the coordinates themselves.
    for (int i = 0; i < 6; ++i) atOnePoint[2](i, 0) = 7, atOnePoint[2](i, 1) = -3, atOnePoint[2](i, 2) = 1e6;
    Configs shorter = good;
    shorter[3] = baseShape(5);
    Configs notFinite = good;
    notFinite[1](4, 2) = std::nan("");
    Configs flat = good;
    // Here the dataset still declares three dimensions and one matrix disagrees. The planar case
    // below is the reverse: good matrices under a declared dimension of 2.
    flat[0] = Matrix(6, 2);
    LandmarkDataset planar = datasetOf(good);
    planar.Dimension = 2;
    LandmarkDataset empty;
    const std::vector<Case> cases = {
        {"all landmarks at one point", datasetOf(atOnePoint),
         "Individual 0.1.1.3 has all its landmarks at one point: it has no size to scale."},
        {"fewer landmarks", datasetOf(shorter), "Individual 0.1.2.1 has 5 landmarks where 0.1.1.1 has 6."},
        {"not a number", datasetOf(notFinite),
         "Individual 0.1.1.2 has a coordinate that is not a finite number (landmark 5)."},
        {"two columns", datasetOf(flat), "Individual 0.1.1.1 has 2 coordinates a landmark where three are needed."},
        {"a 2-D dataset", planar, "The dataset has 2 coordinates a landmark: these analyses need three (x, y, z)."},
        {"no individuals", empty, "The dataset has no individuals."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        const ProcrustesFit3d fit = procrustesFit3d(c.dataset);
        EXPECT_EQ(fit.failure, c.failure);
        // A refusal leaves no partial result behind and opens no message box; the caller gets the
        // text and decides how to show it.
        EXPECT_TRUE(fit.aligned.empty());
        EXPECT_TRUE(fit.consensus.empty());
        EXPECT_TRUE(f.ui.boxes.empty());
    }
}

TEST(Procrustes3d, CoincidentLandmarksOfOneConfigurationDoNotStopTheFit) {
    Configs data = noisySample(5, 7, 0.1, 2);
    // Superimposing needs no spline, so two landmarks at one place in a single individual are
    // acceptable. Only coincidence in the consensus stops the later analysis of warps.
    for (int a = 0; a < 3; ++a) data[1](3, a) = data[1](4, a);
    Fixture f;
    const ProcrustesFit3d fit = procrustesFit3d(datasetOf(data));
    ASSERT_EQ(fit.failure, "");
    EXPECT_TRUE(allFinite(fit.consensus));
    const LiteralFit literal = literalFit(data, false);
    EXPECT_LT(largestDifference(fit.consensus, literal.consensus), 1e-10);
}

}  // namespace
}  // namespace kervano
