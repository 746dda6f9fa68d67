// Relative warps of three-dimensional landmarks.
#include <gtest/gtest.h>

#include <cmath>

#include "morphometry/shape3d/shape3d.h"
#include "shape3d_test_support.h"

namespace kervano {
namespace {

using namespace shape3d_test;

// Tests the relative warp analysis, which fits the configurations, takes their residuals from the
// consensus, weights them by bending energy to the power set by alpha and decomposes them into
// singular values, scores and loadings. This helper puts the settings in the order of the options,
// with scale off unless a test asks for it. Results are compared with a literal analysis, then
// checked for the relations that tie residuals, loadings and scores together. The remaining tests
// cover the question about the affine part, the keys of the scores, the progress events and the
// refusals, which come back as text in the failure field.
RelativeWarps3dOptions options(double alpha, AffinePart affine, bool scale = false) { return {scale, alpha, affine}; }

// A sample of n individuals with k landmarks and the settings to analyse it with. Include may
// stand only beside an alpha of 0, since relativeWarps3d refuses any other pairing.
struct Case {
    const char* name;
    int n, k;
    double alpha;
    AffinePart affine;
    bool scale;
};

TEST(RelativeWarps3d, EqualTheLiteralAnalysisUpToTheSignOfEachAxis) {
    const std::vector<Case> cases = {
        {"alpha 1", 12, 6, 1.0, AffinePart::LeaveOut, false},
        {"alpha 0 with the affine part", 10, 5, 0.0, AffinePart::Include, true},
        {"alpha -1.5", 20, 7, -1.5, AffinePart::LeaveOut, false},
        {"fewer individuals than warps", 3, 7, 0.0, AffinePart::LeaveOut, true},
        {"alpha 2, wide", 5, 8, 2.0, AffinePart::LeaveOut, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Configs data = noisySample(c.n, c.k, 0.08, 40u + static_cast<unsigned>(c.k));
        Fixture f;
        const RelativeWarps3d rw = relativeWarps3d(datasetOf(data), options(c.alpha, c.affine, c.scale));
        ASSERT_EQ(rw.failure, "");
        const bool affine = c.affine == AffinePart::Include;
        const LiteralWarps literal = literalRelativeWarps(data, c.alpha, affine, c.scale);
        // K is the number of warps for each coordinate, p the number of columns over x, y and z,
        // and r the most singular values that n rows can give. Three individuals with seven
        // landmarks and no affine part have K = 3, p = 9 and r = 3.
        const int K = affine ? c.k : c.k - 4, p = 3 * K, r = std::min(c.n, p);
        // The result has p values even when there are fewer individuals than columns; those from r
        // on are zero.
        ASSERT_EQ(rw.singularValues.size(), static_cast<std::size_t>(p));
        // The largest value sets the scale for the tolerances and for telling neighbouring values
        // apart.
        const double top = literal.svd.w[0];
        // Squared, as the literal decomposition has them: its zeros are zeros to rounding only there.
        for (int m = 0; m < p; ++m)
            EXPECT_NEAR(rw.singularValues[m] * rw.singularValues[m], m < r ? literal.svd.w[m] * literal.svd.w[m] : 0.0,
                        1e-12 * top * top)
                << m;

        const Matrix S = scoreRows(rw.scores);
        ASSERT_EQ(S.rows(), c.n);
        ASSERT_EQ(S.cols(), p);
        ASSERT_EQ(rw.loadings.rows(), 3 * c.k);
        ASSERT_EQ(rw.loadings.cols(), p);
        EXPECT_LT(largestDifference(rw.fit.consensus, literal.fit.consensus), 1e-10);
        for (int m = 0; m < r; ++m) {
            // Axes of equal values have no direction of their own.
            const bool distinct = (m == 0 || literal.svd.w[m - 1] - literal.svd.w[m] > 1e-6 * top) &&
                                  (m + 1 == r || literal.svd.w[m] - literal.svd.w[m + 1] > 1e-6 * top);
            // A value near zero is skipped as well: its axis is fixed by rounding alone, so two
            // right computations may differ there.
            if (!distinct || literal.svd.w[m] < 1e-8) continue;
            SCOPED_TRACE(m);
            EXPECT_LT(columnDifference(S, literal.svd.scores, m), 1e-8);
            // Loadings carry the energy weighting, so their magnitude changes with alpha and the
            // configuration. The largest entry of the column turns the tolerance into a relative
            // one.
            double scale = 0;
            for (int i = 0; i < 3 * c.k; ++i) scale = std::max(scale, std::fabs(literal.loadings(i, m)));
            EXPECT_LT(columnDifference(rw.loadings, literal.loadings, m), 1e-8 * scale);
        }
        // Columns beyond the possible rank are filled with exact zeros, not with what rounding
        // leaves.
        for (int m = r; m < p; ++m)
            for (int j = 0; j < c.n; ++j) EXPECT_EQ(S(j, m), 0.0);
    }
}

TEST(RelativeWarps3d, ScoresAreTheResidualsTimesTheLoadings) {
    // Tall and wide refer to rows against columns: 15 individuals by 3 * 2 = 6 columns, then 4 by
    // 3 * 5 = 15. The affine case keeps all five warps and has 30 by 15.
    for (const Case& c : {Case{"tall", 15, 6, 1.0, AffinePart::LeaveOut, true}, Case{"wide", 4, 9, 0.5, AffinePart::LeaveOut, false},
                          Case{"affine", 30, 5, 0.0, AffinePart::Include, false}}) {
        SCOPED_TRACE(c.name);
        Fixture f;
        const RelativeWarps3d rw = relativeWarps3d(datasetOf(noisySample(c.n, c.k, 0.1, 7)), options(c.alpha, c.affine, c.scale));
        ASSERT_EQ(rw.failure, "");
        const std::vector<Matrix> residuals = copies(rw.residuals);
        const std::vector<Matrix> aligned = copies(rw.fit.aligned);
        for (std::size_t j = 0; j < residuals.size(); ++j)
            for (std::size_t i = 0; i < residuals[j].data().size(); ++i)
                EXPECT_NEAR(residuals[j].data()[i], aligned[j].data()[i] - rw.fit.consensus.data()[i], 1e-15);
        // This is the relation that lets a caller score a residual without repeating the
        // decomposition. In the wide case a 4 x 27 matrix times a 27 x 15 one gives the 4 x 15
        // scores.
        EXPECT_LT(largestDifference(mul(residualRows(residuals), rw.loadings), scoreRows(rw.scores)), 1e-12);
    }
}

TEST(RelativeWarps3d, EachAxisHasItsLargestLoadingPositive) {
    Fixture f;
    const RelativeWarps3d rw = relativeWarps3d(datasetOf(noisySample(9, 7, 0.1, 8)), options(1.0, AffinePart::LeaveOut));
    ASSERT_EQ(rw.failure, "");
    // The sign of a singular axis is arbitrary, so the analysis fixes it by this rule and equal
    // input gives equal plots. The rule holds for every column of the loadings, whatever its
    // singular value.
    for (int m = 0; m < rw.loadings.cols(); ++m) {
        int largest = 0;
        for (int i = 1; i < rw.loadings.rows(); ++i)
            if (std::fabs(rw.loadings(i, m)) > std::fabs(rw.loadings(largest, m))) largest = i;
        EXPECT_GT(rw.loadings(largest, m), 0.0) << m;
    }
}

TEST(RelativeWarps3d, AlphaZeroWithTheAffinePartIsAPrincipalComponentAnalysis) {
    const int n = 14, k = 5;
    Fixture f;
    // Ask with an alpha of 0 puts the question to the user, and the queued Yes answers it; without
    // an answer the affine part would be left out.
    f.ui.answers = {answer::Yes};
    const RelativeWarps3d rw = relativeWarps3d(datasetOf(noisySample(n, k, 0.1, 21)), options(0.0, AffinePart::Ask));
    ASSERT_EQ(rw.failure, "");
    EXPECT_TRUE(rw.affine);
    // Orthonormal loadings, and the values those of the residuals' cross-products.
    EXPECT_LT(largestDifference(mul(transpose(rw.loadings), rw.loadings), identity(3 * k)), 1e-12);
    const Matrix V = residualRows(copies(rw.residuals));
    // With alpha 0 no warp is weighted, so the squared singular values must be the eigenvalues of
    // V^T V for the plain residuals V.
    const EigenPairs e = jacobiEigen(mul(transpose(V), V));
    // Squared: the cross-products resolve values only down to the rounding of the largest.
    for (int m = 0; m < 3 * k; ++m)
        EXPECT_NEAR(rw.singularValues[m] * rw.singularValues[m], e.values[m], 1e-13 * e.values[0]) << m;
    // The residuals are centred: the three translations carry nothing.
    for (int m = 3 * k - 3; m < 3 * k; ++m) EXPECT_EQ(rw.singularValues[m], 0.0);
}

TEST(RelativeWarps3d, TheNumberOfWarpsAndTheAffineQuestion) {
    struct Asked {
        const char* name;
        double alpha;
        AffinePart affine;
        std::deque<int> answers;
        bool asked, kept;
    };
    const int k = 7;
    // The question appears only for Ask together with an alpha of 0. Any other alpha drops the
    // affine part silently, and a caller who has decided already is not asked. An empty queue
    // stands for the default answer, which is No.
    for (const Asked& c : {Asked{"alpha 0, Yes", 0.0, AffinePart::Ask, {answer::Yes}, true, true},
                           Asked{"alpha 0, No", 0.0, AffinePart::Ask, {answer::No}, true, false},
                           Asked{"alpha 0, default", 0.0, AffinePart::Ask, {}, true, false},
                           Asked{"alpha 1", 1.0, AffinePart::Ask, {}, false, false},
                           Asked{"alpha 0, kept by the caller", 0.0, AffinePart::Include, {}, false, true},
                           Asked{"alpha 0, left out by the caller", 0.0, AffinePart::LeaveOut, {}, false, false}}) {
        SCOPED_TRACE(c.name);
        Fixture f;
        f.ui.answers = c.answers;
        const RelativeWarps3d rw = relativeWarps3d(datasetOf(noisySample(25, k, 0.1, 4)), options(c.alpha, c.affine));
        ASSERT_EQ(rw.failure, "");
        EXPECT_EQ(rw.affine, c.kept);
        // Seven landmarks give 3 * 7 = 21 columns with the affine part and 3 * 3 = 9 without it.
        const std::size_t warps = 3 * (c.kept ? k : k - 4);
        EXPECT_EQ(rw.singularValues.size(), warps);
        EXPECT_EQ(scoreRows(rw.scores).cols(), static_cast<int>(warps));
        if (c.asked) {
            ASSERT_EQ(f.ui.boxes.size(), 1u);
            EXPECT_EQ(f.ui.boxes[0], (RecordedBox{"Compute affine component?", 292, "KervanoMorphometry"}));
        } else {
            EXPECT_TRUE(f.ui.boxes.empty());
        }
    }
}

TEST(RelativeWarps3d, TheScoreDatasetCarriesTheKeysOfTheDataset) {
    Configs data = noisySample(8, 6, 0.1, 13);
    data[5] = transformed(data[2], rotationAbout(1, 1, 1, 2), 3, 1, 1, 1);  // the same shape as data[2]
    Fixture f;
    const LandmarkDataset d = datasetOf(data);
    const RelativeWarps3d rw = relativeWarps3d(d, options(1.0, AffinePart::LeaveOut));
    ASSERT_EQ(rw.failure, "");
    EXPECT_EQ(rw.scores.Key, "0");
    EXPECT_EQ(rw.scores.Tipo, "");
    ASSERT_EQ(rw.scores.PhenoPop.size(), d.Population.size());
    EXPECT_EQ(rw.scores.PhenoPop[1].Key, "0.2");
    EXPECT_EQ(rw.scores.PhenoPop[1].PhenoFam[0].Key, "0.2.1");
    // Keys are checked at the second population, where an index that ran on from the first one or
    // restarted wrongly would show.
    EXPECT_EQ(rw.scores.PhenoPop[1].PhenoFam[0].PhenoIndiv[1].Key, "0.2.1.2");
    const Matrix S = scoreRows(rw.scores);
    // The two individuals differ only in rotation, size and position, which the fit removes, so
    // their scores must agree on every axis, including in this run without the scale option.
    for (int m = 0; m < S.cols(); ++m) EXPECT_NEAR(S(2, m), S(5, m), 1e-9);
}

TEST(RelativeWarps3d, ReportsTheFitThenItsSteps) {
    Fixture f;
    const RelativeWarps3d rw = relativeWarps3d(datasetOf(noisySample(6, 6, 0.1, 3)), options(1.0, AffinePart::LeaveOut));
    ASSERT_EQ(rw.failure, "");
    std::vector<ProgressEvent> steps;
    // The fit reports to the same recorder, so its events are filtered out before counting.
    for (const ProgressEvent& e : f.ui.events)
        if (e.task == "Relative warps") steps.push_back(e);
    // Steps 0 to 4 of a total of 4, then the closing event with done = -1.
    ASSERT_EQ(steps.size(), 6u);
    for (long i = 0; i < 5; ++i) {
        EXPECT_EQ(steps[i].done, i);
        EXPECT_EQ(steps[i].total, 4);
    }
    EXPECT_EQ(steps[5].done, -1);
    // The fit fills places 0 to iterations - 1 with its passes, so its closing event sits at index
    // iterations. Finding it there shows that no step of the warps was reported before the fit had
    // ended.
    EXPECT_EQ(f.ui.events[static_cast<std::size_t>(rw.fit.iterations)].task, "GLSF");
    EXPECT_EQ(f.ui.events[static_cast<std::size_t>(rw.fit.iterations)].done, -1);
}

TEST(RelativeWarps3d, RefusesWhatHasNoWarps) {
    struct Refused {
        const char* name;
        LandmarkDataset dataset;
        RelativeWarps3dOptions options;
        std::string failure;
    };
    const Matrix base = baseShape(7);
    Configs same;
    std::mt19937 gen(2);
    // Sizes 1 to 5, random turns and growing shifts, but one shape: after the fit the residuals
    // are nothing but rounding, and that must not be analysed as variation.
    for (int j = 0; j < 5; ++j) same.push_back(transformed(base, randomRotation(gen), 1 + j, j, -j, 2 * j));
    Configs together = noisySample(6, 7, 0.1, 6);
    for (Matrix& x : together)
        for (int a = 0; a < 3; ++a) x(6, a) = x(1, a);
    // Rows 1 and 6 coincide in every individual, so they also coincide in the consensus, where the
    // spline is built. The message counts them as landmarks 2 and 7.
    LandmarkDataset planar;
    {
        Configs flat = noisySample(6, 7, 0.1, 7);
        for (Matrix& x : flat)
            for (int i = 0; i < 7; ++i) x(i, 2) = 0.0;
        planar = datasetOf(flat);
    }
    // Four landmarks are refused even with the affine part included, although there would be
    // affine directions to analyse.
    const std::vector<Refused> cases = {
        {"identical shapes", datasetOf(same), options(1.0, AffinePart::LeaveOut),
         "The individuals do not differ in shape: there is no variation for relative warps."},
        {"one individual", datasetOf({base}), options(1.0, AffinePart::LeaveOut),
         "Relative warps need at least two individuals."},
        {"four landmarks", datasetOf(noisySample(5, 4, 0.1, 1)), options(0.0, AffinePart::Include),
         "Relative warps of three-dimensional landmarks need at least five landmarks."},
        {"coincident landmarks", datasetOf(together), options(1.0, AffinePart::LeaveOut),
         "Landmarks 2 and 7 coincide in the consensus: the thin-plate spline needs distinct landmarks."},
        {"planar", planar, options(1.0, AffinePart::LeaveOut),
         "All landmarks of the consensus lie in one plane: the thin-plate spline and the affine directions of three "
         "dimensions need landmarks off it."},
        {"affine part with alpha 1", datasetOf(noisySample(5, 6, 0.1, 1)), options(1.0, AffinePart::Include),
         "The affine part can be kept only with ALPHA = 0: its directions have no bending energy to weight."},
    };
    for (const Refused& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        const RelativeWarps3d rw = relativeWarps3d(c.dataset, c.options);
        EXPECT_EQ(rw.failure, c.failure);
        EXPECT_TRUE(rw.loadings.empty());
        EXPECT_TRUE(rw.singularValues.empty());
        EXPECT_TRUE(rw.scores.PhenoPop.empty());
        // The fit is withheld too, even where it could be computed and the refusal concerns only
        // its consensus, as with coincident or coplanar landmarks.
        EXPECT_TRUE(rw.fit.aligned.empty());
        EXPECT_TRUE(f.ui.boxes.empty());
    }
}

}  // namespace
}  // namespace kervano
