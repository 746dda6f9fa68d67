// The last results as the pictures take them from the commands' runs, and why a picture cannot
// be drawn before its analysis.
#include "genetics/commands/genetics_commands.h"
#include "morphometry/commands/morphometry_commands.h"
#include "tests/plots/plot_fixtures.h"

namespace kervano::plots::test {
namespace {

// Builds a finished run that each test adjusts before handing it to Results::take: two populations
// of one specimen with opposite scores, one residual matrix and a one-point consensus. The axis
// values are a parameter because their meaning depends on the command: singular values for
// kCommandRwa, proportions for kCommandUniform.
MorphometryRun completed(std::vector<double> axisValues) {
    MorphometryRun run;
    run.status.end = RunEnd::Completed;
    run.values = datasetOf({{1, 1, {0.5, -0.5}}, {2, 1, {-0.5, 0.5}}});
    run.residuals = {T_MorfoPop{{T_MorfoFam{{T_MorfoIndiv{configuration({{0, 0}})}}}}}};
    run.consensus = configuration({{1, 2}});
    run.axisValues = std::move(axisValues);
    return run;
}

// A share is the squared singular value over the sum of squares: 3 and 4 give 9 / 25 and 16 / 25.
// Both alphas go into the same Results, so the second pass also shows that a new run replaces the
// one kept before, units included.
TEST(Results, RelativeWarpsKeepTheFitAndTheSharesOfTheSquaredSingularValues) {
    Results results;
    for (const double a : {0.0, 1.0}) {
        SCOPED_TRACE(a);
        MorphometryRun run = completed({3, 4});
        run.alpha = a;
        // Copied before the move below, since run.values cannot be relied on once take has been
        // given the run.
        const T_MetaPhenoPop values = run.values;
        results.take(std::move(run), kCommandRwa);
        ASSERT_TRUE(results.relativeWarps);
        EXPECT_EQ(results.latestScores, "RW");
        EXPECT_EQ(results.relativeWarps->warps.shares, (std::vector<double>{9.0 / 25, 16.0 / 25}));
        EXPECT_EQ(results.relativeWarps->warps.scores, values);
        EXPECT_EQ(results.relativeWarps->consensus, configuration({{1, 2}}));
        EXPECT_EQ(results.relativeWarps->residuals.size(), 1u);
        EXPECT_EQ(results.relativeWarps->warps.units,
                  a == 0 ? "Procrustes units" : "Procrustes units weighted by ALPHA 1");
    }
    EXPECT_FALSE(results.uniform);
}

// One Results goes through three commands in turn, each checked by the field it fills. The uniform
// proportions must come through unchanged: squaring them as for relative warps would turn 0.75 and
// 0.25 into 0.9 and 0.1.
TEST(Results, UniformScoresDistancesAndUnfinishedRuns) {
    Results results;
    results.take(completed({0.75, 0.25, 0, 0}), kCommandUniform);
    ASSERT_TRUE(results.uniform);
    EXPECT_EQ(results.uniform->shares, (std::vector<double>{0.75, 0.25, 0, 0})) << "proportions are shares already";
    EXPECT_EQ(results.uniform->axisName, "U");
    EXPECT_EQ(results.latestScores, "U");
    // Distances need no axis values. The run's values themselves are kept as the centroid sizes,
    // with the two populations of completed().
    results.take(completed({}), kCommandDistances);
    ASSERT_TRUE(results.centroidSizes);
    EXPECT_EQ(results.centroidSizes->PhenoPop.size(), 2u);

    // No relative warp run has been taken so far in this test, so an empty relativeWarps
    // afterwards can only mean that the stopped run was ignored.
    MorphometryRun unfinished = completed({1});
    unfinished.status.end = RunEnd::Stopped;
    results.take(std::move(unfinished), kCommandRwa);
    EXPECT_FALSE(results.relativeWarps) << "a run that did not complete is not kept";
}

// The same run is edited and taken three times, so every field not reassigned carries over to the
// next step. For shape scores the trait is the score name followed by the position, "RW" and 2
// giving "RW2", and the key "0.1" is shown as "Population 1".
TEST(Results, AnAnovaKeepsItsHeritabilitiesPooledValueAndQst) {
    AnovaRun run;
    run.status.end = RunEnd::Completed;
    run.design = "half";
    run.position = 2;
    run.datasetKey = "0";
    run.populationKeys = {"0.1", "0.2"};
    run.shapeScores = true;
    run.scoreName = "RW";
    run.populations.Heritability = {0.3, 0.5};
    run.all.VAmongFam = 1;
    run.all.VWithin = 9;
    run.all.QST = 0.25;
    Results results;
    results.take(run);
    ASSERT_TRUE(results.heritability);
    const HeritabilitySet& h = *results.heritability;
    EXPECT_EQ(h.trait, "RW2");
    EXPECT_EQ(h.populations, (std::vector<std::string>{"Population 1", "Population 2"}));
    EXPECT_EQ(h.heritability, (std::vector<double>{0.3, 0.5}));
    ASSERT_TRUE(h.pooled);
    EXPECT_DOUBLE_EQ(*h.pooled, 0.4) << "4 x 1 / (1 + 9)";
    EXPECT_EQ(h.qst, 0.25);

    // With shapeScores off, the trait is the name passed as the second argument instead of score
    // name and position. Clearing run.all takes away the variances and QST, so both optional
    // values must become empty rather than stay from the first take.
    run.populationKeys = {"0.1"};
    run.shapeScores = false;
    run.all = {};
    results.take(run, "body length");
    EXPECT_EQ(results.heritability->trait, "body length");
    EXPECT_FALSE(results.heritability->pooled);
    EXPECT_FALSE(results.heritability->qst) << "one population has no QST";

    // 0.9 is a marker value: it would show up below if the stopped run were stored. The expected
    // 0.3 and 0.5 are those of the second take, which left run.populations as it was.
    run.status.end = RunEnd::Stopped;
    run.populations.Heritability = {0.9};
    results.take(run);
    EXPECT_EQ(results.heritability->heritability, (std::vector<double>{0.3, 0.5})) << "an unwritten run is not kept";
}

// G = diag(3, 1) and P = diag(6, 4), bent as estimated; the genetic axis (1, 0), the most heritable
// direction (0.6, 0.8) (set here, not solved for: the test is of what the picture takes).
GMatrixRun gMatrixOfWarps() {
    GMatrixRun run;
    run.status.end = RunEnd::Completed;
    GMatrixResults& r = run.results;
    r.design = AnovaDesign::Full;
    r.shapeScores = true;
    r.hasDisplacements = true;
    // The consensus and both displacements are 3 x 2, one row for each landmark, so that a
    // displacement can be added to the consensus row by row.
    r.warps.consensus = configuration({{0, 0}, {1, 0}, {0, 1}});
    r.geneticAxis = configuration({{0.1, 0}, {0, 0}, {0, -0.1}});
    r.heritableDirection = configuration({{0, 0.2}, {0, 0}, {0.3, 0}});
    r.geneticAxisScale = 1.5;
    r.heritableDirectionScale = 2.5;
    mv::GeneticSummary& g = r.genetics;
    // Only the diagonals of Gbent and Pbent are set. The expected shares and heritabilities have
    // no cross terms, so they rest on a new Matrix starting at zero.
    g.Gbent = Matrix(2, 2);
    g.Gbent(0, 0) = 3;
    g.Gbent(1, 1) = 1;
    g.Pbent = Matrix(2, 2);
    g.Pbent(0, 0) = 6;
    g.Pbent(1, 1) = 4;
    // Directions are columns, and the first column is the one the expected numbers use. Only
    // vectors are given here, no eigenvalues, so the variance along a direction has to come from
    // the matrices.
    g.gEigen.vectors = Matrix(2, 2);
    g.gEigen.vectors(0, 0) = g.gEigen.vectors(1, 1) = 1;
    g.heritable.vectors = Matrix(2, 2);
    // Of unit length, since 0.36 + 0.64 = 1; otherwise its share of the trace would be scaled by
    // the squared length.
    g.heritable.vectors(0, 0) = 0.6;
    g.heritable.vectors(1, 0) = 0.8;
    return run;
}

TEST(Results, AGMatrixOfRelativeWarpsKeepsItsDirectionsWithTheirSharesAndHeritabilities) {
    Results results;
    results.take(gMatrixOfWarps());
    ASSERT_TRUE(results.geneticAxes);
    const GeneticAxes& a = *results.geneticAxes;
    EXPECT_EQ(a.none, "");
    EXPECT_EQ(a.design, "full");
    EXPECT_EQ(a.consensus, configuration({{0, 0}, {1, 0}, {0, 1}}));
    EXPECT_EQ(a.genetic.shift, configuration({{0.1, 0}, {0, 0}, {0, -0.1}}));
    EXPECT_EQ(a.genetic.sd, 1.5);
    EXPECT_DOUBLE_EQ(a.genetic.share, 0.75) << "3 / (3 + 1)";
    EXPECT_DOUBLE_EQ(a.genetic.h2, 0.5) << "3 / 6";
    EXPECT_EQ(a.heritable.shift, configuration({{0, 0.2}, {0, 0}, {0.3, 0}}));
    EXPECT_EQ(a.heritable.sd, 2.5);
    EXPECT_DOUBLE_EQ(a.heritable.share, 1.72 / 4) << "0.36 x 3 + 0.64 x 1 over the trace";
    EXPECT_DOUBLE_EQ(a.heritable.h2, 1.72 / 4.72) << "over 0.36 x 6 + 0.64 x 4";
    EXPECT_TRUE(draw(results, Kind::GeneticAxis, Options{}).figure);
}

TEST(Results, AGMatrixWithoutDisplacementsSaysWhyAndAnUnwrittenOneIsNotKept) {
    const struct {
        bool shapeScores;
        std::string note, problem;
    } cases[] = {
        {false, "", "the last G matrix analysis gives no landmark displacements: the values analysed are not relative warp scores"},
        {true, "G has no positive eigenvalue",
         "the last G matrix analysis gives no landmark displacements: G has no positive eigenvalue"},
    };
    // Each case first takes a run with directions, then a completed one without. The second must
    // replace the first, or the picture would show directions that do not belong to the last
    // analysis.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.problem);
        Results results;
        results.take(gMatrixOfWarps());
        GMatrixRun run;
        run.status.end = RunEnd::Completed;
        run.results.shapeScores = c.shapeScores;
        run.results.displacementNote = c.note;
        results.take(run);
        const Drawn d = draw(results, Kind::GeneticAxis, Options{});
        EXPECT_FALSE(d.figure) << "the directions of an earlier analysis are gone";
        EXPECT_EQ(d.problem, c.problem);
        // The analysis did run, so the problem is not reported as missing; that flag is kept for
        // pictures whose analysis has not been run at all.
        EXPECT_FALSE(d.missing);
    }
    Results results;
    results.take(gMatrixOfWarps());
    // The end status is left at its default, which does not count as completed. Had this run been
    // taken, none would hold a reason instead of the empty text that goes with usable directions.
    GMatrixRun unwritten;
    unwritten.results.shapeScores = false;
    results.take(unwritten);
    EXPECT_EQ(results.geneticAxes->none, "") << "an unwritten run is not kept";
}

// Only the scores picture has a choice of analysis: with no set named the problem mentions both,
// with "RW" or "U" just that one. Results is empty in each case, so missing must be true
// throughout.
TEST(Results, EachPictureSaysWhichAnalysisItNeeds) {
    const struct {
        Kind kind;
        std::string scores;
        std::string problem;
    } cases[] = {
        {Kind::Scores, "", "no relative warp or uniform component analysis has been run"},
        {Kind::Scores, "RW", "no relative warp analysis has been run"},
        {Kind::Scores, "U", "no uniform component analysis has been run"},
        {Kind::Grid, "", "no relative warp analysis has been run"},
        {Kind::Superimposition, "", "no relative warp analysis has been run"},
        {Kind::Size, "", "no centroid sizes have been computed"},
        {Kind::Heritability, "", "no half-sib or full-sib analysis has been run"},
        {Kind::GeneticAxis, "", "no G matrix analysis or animal model has been run"},
        {Kind::Permutations, "", "no Procrustes ANOVA has been run"},
        {Kind::Power, "", "no power study has been run or merged"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.problem);
        Options o;
        o.scores = c.scores;
        const Drawn d = draw(Results{}, c.kind, o);
        EXPECT_FALSE(d.figure);
        EXPECT_EQ(d.problem, c.problem);
        EXPECT_TRUE(d.missing);
    }
}

}  // namespace
}  // namespace kervano::plots::test
