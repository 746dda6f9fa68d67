/*
 * Runs the whole G matrix analysis, from a dataset to a report and an optional CSV.
 * GMatrixAnalysis reads the warp geometry, calls analyseGMatrix and writes the files;
 * analyseGMatrix checks the request, drops values that do not vary, then fills one GMatrixResults
 * step by step. The order of those steps matters: the bootstrap needs the REML fits and the number
 * of QST dimensions, and addEvolution needs the displacements. A request that cannot be met comes
 * back in ScoreProblem, while run-time faults travel as exceptions and become a message box.
 * parseColumns and columnsText convert between column lists and text such as 1-3,5.
 */
#include <algorithm>
#include <cctype>
#include <cmath>
#include <initializer_list>
#include <new>
#include <utility>

#include "multivariate.h"
#include "platform/platform.h"

namespace kervano {

using namespace mv;

namespace {

// The values of the first individual: the columns there are to analyse.
int positionsOf(const T_MetaPhenoPop& dataset) {
    // Families without individuals are skipped; 0 means that the dataset holds no individual at
    // all.
    for (const T_PhenoPop& pop : dataset.PhenoPop)
        for (const T_PhenoFam& fam : pop.PhenoFam)
            if (!fam.PhenoIndiv.empty()) return static_cast<int>(fam.PhenoIndiv.front().Phenotypes.size());
    return 0;
}

// The total sum of squares of each column (the scores are centred on their grand means).
std::vector<double> totalSquares(const NestedScores& scores) {
    const int p = scores.p(), packed = packedSize(p);
    std::vector<double> ss(static_cast<std::size_t>(p), 0.0);
    for (const PopulationScores& pop : scores.populations)
        for (int j = 0; j < pop.families(); ++j)
            for (int c = 0, e = 0; c < p; e += p - c, ++c) {
                // Each family's matrices are packed triangles laid end to end, and e steps along
                // the diagonal: for p = 3 it takes the values 0, 3 and 5, as row c holds p - c
                // elements.
                const std::size_t at = static_cast<std::size_t>(j) * static_cast<std::size_t>(packed) + static_cast<std::size_t>(e);
                ss[static_cast<std::size_t>(c)] += pop.within[at] + pop.between[at];
            }
    return ss;
}

// True when the within-family covariance is positive definite, judged on the correlation scale
// so that the units of the columns do not matter.
bool withinIsRegular(const Matrix& msWithin) {
    const int p = msWithin.rows();
    Matrix r(p, p);
    for (int a = 0; a < p; ++a)
        for (int b = 0; b < p; ++b) {
            const double s = msWithin(a, a) * msWithin(b, b);
            // Written as a negation so that a NaN is refused too; it also keeps a zero variance
            // out of the division below.
            if (!(s > 0.0)) return false;
            r(a, b) = msWithin(a, b) / std::sqrt(s);
        }
    const Eigen e = symmetricEigen(r);
    // The test is relative to the largest eigenvalue. Two columns with a correlation of 0.5 have
    // eigenvalues 1.5 and 0.5 and pass; with a correlation of 1 they have 2 and 0 and fail.
    return e.values.back() > 1e-10 * e.values.front();
}

// The delta-method standard error of a function of the components with the given partial
// derivatives (component index, derivative); false when the variance comes out negative.
bool deltaError(const Matrix& covariance, std::initializer_list<std::pair<int, double>> gradient, double& se) {
    // The variance is the quadratic form of the gradient in the covariance; components not listed
    // count as having derivative 0. A single derivative of 2 on a component with variance 0.09
    // gives 0.36 and a standard error of 0.6.
    double var = 0.0;
    for (const auto& [i, gi] : gradient)
        for (const auto& [j, gj] : gradient) var += gi * gj * covariance(i, j);
    se = var >= 0.0 ? std::sqrt(var) : 0.0;
    return var >= 0.0;
}

// Fits one score by REML and derives its tests, h2 and QST. Without convergence only fit is
// filled, so callers must look at fit.converged before they read the rest.
UnivariateReml univariateReml(const NestedScores& one, bool withPopulations, double factor) {
    UnivariateReml u;
    u.fit = fitReml(one, withPopulations);
    if (!u.fit.converged) return u;
    u.errors = remlErrors(one, u.fit);
    u.familyTest = familyTest(one, u.fit, withPopulations);
    if (withPopulations) u.amongTest = amongTest(one, u.fit);
    u.h2Profile = profileH2(one, u.fit, factor, withPopulations);
    // Components in the covariance of the errors: 0 within, 1 family, 2 among populations.
    const double w = u.fit.estimate.within(0, 0), f = u.fit.estimate.family(0, 0);
    if (w + f > 0.0) {
        // h2 = c f / (w + f).
        const double t = (w + f) * (w + f);
        // With w = 0.9, f = 0.1 and factor 4, h2 = 0.4 and its derivatives are -0.4 for w and 3.6
        // for f. A family component on its bound gets no standard error, because the delta method
        // needs an estimate inside the allowed range.
        u.h2Defined = true;
        u.h2 = factor * f / (w + f);
        u.seH2Defined = u.errors.defined && !u.errors.familyBound &&
                        deltaError(u.errors.covariance, {{0, -factor * f / t}, {1, factor * w / t}}, u.seH2);
    }
    if (!u.fit.estimate.among.empty()) {
        // QST = d / (d + 2 c f).
        const double d = u.fit.estimate.among(0, 0), total = d + 2.0 * factor * f, t = total * total;
        // With d = 0.2, f = 0.1 and factor 4 the total is 1.0, so QST = 0.2, with derivatives -1.6
        // for f and 0.8 for d. The within component does not enter, hence its absence from the
        // gradient.
        if (total > 0.0) {
            u.qstDefined = true;
            u.qst = d / total;
            u.seQstDefined = u.errors.defined && !u.errors.familyBound && !u.errors.amongBound &&
                             deltaError(u.errors.covariance, {{1, -2.0 * factor * d / t}, {2, 2.0 * factor * f / t}}, u.seQst);
        }
    }
    return u;
}

// Each score is fitted alone, in column order, so element c of the result belongs to column c of
// scores.
std::vector<UnivariateReml> everyScore(const NestedScores& scores, bool withPopulations, double factor) {
    std::vector<UnivariateReml> out;
    for (int c = 0; c < scores.p(); ++c) out.push_back(univariateReml(subset(scores, {c}), withPopulations, factor));
    return out;
}

// Fits the first scores jointly, up to kMultivariateRemlScores, and summarises the moment
// estimates of the same leading block beside them for comparison. A null among means one
// population and no divergence. With fewer than two scores nothing is fitted, since everyScore
// covers that case.
MultivariateReml together(const NestedScores& scores, const NestedMoments& m, const Matrix* among, double factor,
                          int qstDims) {
    MultivariateReml r;
    r.scores = std::min(scores.p(), kMultivariateRemlScores);
    if (r.scores < 2) return r;
    std::vector<int> first(static_cast<std::size_t>(r.scores));
    for (int c = 0; c < r.scores; ++c) first[static_cast<std::size_t>(c)] = c;
    const bool withPopulations = among != nullptr;
    r.fit = fitReml(subset(scores, first), withPopulations);
    r.genetics = geneticSummary(r.fit.estimate.family, r.fit.estimate.within, factor);
    r.momentGenetics = geneticSummary(leading(m.family, r.scores), leading(m.within, r.scores), factor);
    if (withPopulations) {
        r.hasDivergence = true;
        // The moment estimates go first because the number of dimensions chosen for them is what
        // the REML summary then asks for.
        r.momentDivergence = divergenceSummary(leading(*among, r.scores), r.momentGenetics, qstDims);
        // Both in as many leading dimensions, so that they compare like with like.
        r.divergence = divergenceSummary(r.fit.estimate.among, r.genetics, r.momentDivergence.dims.count);
    }
    return r;
}

std::vector<double> column(const Matrix& m, int c) {
    std::vector<double> v(static_cast<std::size_t>(m.rows()));
    for (int i = 0; i < m.rows(); ++i) v[static_cast<std::size_t>(i)] = m(i, c);
    return v;
}

// Turns the leading genetic axis and the most heritable direction into shape displacements. A
// failure here leaves a note for the report and does not stop the analysis.
void addDisplacements(GMatrixResults& r, const WarpSource& source, int positions) {
    if (!r.shapeScores) return;
    if (!source.warps) {
        r.displacementNote = source.note;
        return;
    }
    // The comparison is with all the columns of the dataset, not only those analysed: the loadings
    // must come from the run that produced these scores.
    if (source.warps->loadings.cols() != positions) {
        r.displacementNote = "the loadings of " + source.warps->source + " have " +
                             decimalText(source.warps->loadings.cols()) + " columns and the dataset " +
                             decimalText(positions) + " scores: they belong to another run";
        return;
    }
    const GeneticSummary& g = r.genetics;
    if (!(g.gEigen.values.front() > 0.0) || !g.heritableDefined) {
        r.displacementNote = "G has no positive eigenvalue";
        return;
    }
    r.warps = *source.warps;
    // The eigenvalue is the genetic variance along the axis, so its root is one genetic standard
    // deviation: an eigenvalue of 0.09 gives a scale of 0.3.
    r.geneticAxisScale = std::sqrt(g.gEigen.values.front());
    std::vector<double> axis = column(g.gEigen.vectors, 0);
    for (double& x : axis) x *= r.geneticAxisScale;
    std::vector<double> direction = column(g.heritable.vectors, 0);
    // This direction is scaled by a phenotypic standard deviation instead, the root of its
    // quadratic form in Pbent, the matrix that the heritable directions were computed with.
    r.heritableDirectionScale = std::sqrt(bilinear(g.Pbent, direction.data(), direction.data()));
    for (double& x : direction) x *= r.heritableDirectionScale;
    r.geneticAxis = displacementOf(r.warps, r.columns, axis);
    r.heritableDirection = displacementOf(r.warps, r.columns, direction);
    // Both displacements are needed. addEvolution reads this flag before it computes the
    // displacement of the selection response.
    r.hasDisplacements = !r.geneticAxis.empty() && !r.heritableDirection.empty();
    if (!r.hasDisplacements) r.displacementNote = "the loadings of " + r.warps.source + " are singular";
}

// What the parametric bootstrap simulates from: the REML fit of every value analysed (alone for
// one value, together for up to kMultivariateRemlScores), else the moment estimates with the
// among-family and among-population parts bent to the nearest positive semi-definite matrices.
RemlComponents fittedComponents(const GMatrixResults& r, const PooledMoments& m, bool several, std::string& source) {
    // Needs r.reml and r.multivariate filled already. The pointer stays null when there are more
    // values than the joint fit takes, and the source text uses that to tell such a case from a
    // fit that did not converge.
    const int p = static_cast<int>(r.columns.size());
    const RemlFit* fit = p == 1 ? &r.reml.front().fit : r.multivariate.scores == p ? &r.multivariate.fit : nullptr;
    if (fit && fit->converged) {
        source = p == 1 ? "the REML fit" : "the REML fit of the values together";
        return fit->estimate;
    }
    source = std::string("the moment estimates, the among-family") + (several ? " and among-population parts" : " part") +
             " bent to the nearest positive semi-definite matrices (" +
             (fit ? "REML did not converge" : "REML fits at most " + decimalText(kMultivariateRemlScores) + " values together") +
             ")";
    RemlComponents c;
    c.within = m.within;
    c.family = nearestPositive(symmetricEigen(m.family));
    // For one population among stays empty, which elsewhere in this file also stands for a model
    // without that component.
    if (several) c.among = nearestPositive(symmetricEigen(m.among));
    return c;
}

// Seeds of the parts of a run that draw, each its own stream of the run's seed.
enum class Stream : std::uint64_t { Directions = 1000001, Permutations = 1000002, QstFst = 1000003, Neutrality = 1000004 };
// The seed depends only on the run's seed, the stream and the part, so switching one part of the
// analysis on or off leaves the draws of the others as they were. Changing a Stream number changes
// the results for a given seed.
std::uint64_t streamSeed(std::uint64_t seed, Stream s, std::uint64_t part = 0) {
    return replicateSeed(replicateSeed(seed, static_cast<std::uint64_t>(s)), part);
}

// Evolvability, G compared among populations, the response to selection and QST against FST.
// keep: the indices of the values asked for that were analysed.
void addEvolution(GMatrixResults& r, const NestedScores& scores, const Moments& m, const GMatrixOptions& o,
                  const std::vector<int>& keep) {
    const double factor = additiveFactor(o.design);
    const int p = scores.p();
    r.directions = std::max(o.directions, 1);
    const std::vector<std::vector<double>> directions = randomDirections(p, r.directions, streamSeed(o.seed, Stream::Directions));
    r.evolvability = meanEvolvability(r.genetics.Gbent, directions);
    // The same directions serve the pooled G and each population's, so differences between their
    // means do not come from different draws.
    for (PopulationGenetics& g : r.perPopulation) g.evolvability = meanEvolvability(g.genetics.Gbent, directions);
    if (o.compareG && r.populations >= 2) {
        GComparison& c = r.comparison;
        c.done = true;
        c.skewers = std::max(o.skewers, 1);
        // Part 1 of the Directions stream gives skewers other than the directions used for
        // evolvability above.
        const std::vector<std::vector<double>> skewers = randomDirections(p, c.skewers, streamSeed(o.seed, Stream::Directions, 1));
        std::vector<Matrix> gs;
        for (int a = 0; a < r.populations; ++a) {
            gs.push_back(r.perPopulation[static_cast<std::size_t>(a)].genetics.Gbent);
            // Each pair is tested once, with a < b: three populations give (0,1), (0,2) and (1,2).
            // The number of pairs already stored is the part of the seed, so these draw from parts
            // 0, 1 and 2.
            for (int b = a + 1; b < r.populations; ++b)
                c.pairs.push_back({a, b, skewersPermutationTest(scores, a, b, factor, skewers, o.permutations,
                                                                streamSeed(o.seed, Stream::Permutations, c.pairs.size()), o.threads,
                                                                o.progress)});
        }
        c.subspace = commonSubspace(gs, o.subspaceDims);
    }
    if (!o.selectionGradient.empty()) {
        SelectionResponse& s = r.selection;
        // The gradient has one entry per value asked for, while G covers only the values kept. If
        // the second of three values was dropped, keep is {0, 2} and entries 0 and 2 are used.
        for (int c : keep) s.gradient.push_back(o.selectionGradient[static_cast<std::size_t>(c)]);
        s.response = apply(r.genetics.Gbent, s.gradient.data());
        s.along = evolvabilityAlong(r.genetics.Gbent, s.gradient);
        s.defined = true;
        if (r.hasDisplacements) s.displacement = displacementOf(r.warps, r.columns, s.response);
    }
    if ((o.fst || o.markers) && r.populations >= 2) {
        QstFst& q = r.qstFst;
        q.done = true;
        // Markers take precedence when both they and a given FST are present.
        if (o.markers) {
            q.fst = fstFromMarkers(*o.markers);
            q.source = "Weir & Cockerham (1984) from " + decimalText(static_cast<long long>(o.markers->loci.size())) + " loci of " +
                       o.markers->file + " (" + decimalText(static_cast<long long>(o.markers->populations.size())) +
                       " populations), resampled over loci in the simulations";
        } else {
            q.fst = fstGiven(*o.fst);
            q.source = "given, held fixed in the simulations";
        }
        for (int c = 0; c < p; ++c)
            q.scores.push_back(qstFstTest(m, c, factor, q.fst, o.simulations, streamSeed(o.seed, Stream::QstFst, static_cast<std::uint64_t>(c)),
                                          o.threads, o.progress));
        // Uses the number of dimensions already chosen for the observed QST, so the test concerns
        // the same statistic as the report.
        q.multivariate = neutralityTest(m, factor, r.divergence.dims.count, q.fst, o.simulations,
                                        streamSeed(o.seed, Stream::Neutrality), o.threads, o.progress);
    }
}

void show(const ScoreProblem& problem) {
    switch (problem.stop) {
        case ScoreStop::OneFamily: ui().messageBox(kOneFamilyWarning, style::Exclamation, kGeneticsTitle); return;
        case ScoreStop::NoIndividuals: ui().messageBox(kNoIndividualsWarning, style::Exclamation, kGeneticsTitle); return;
        case ScoreStop::SingleIndividuals: ui().messageBox(kSingleIndividualsWarning, style::Exclamation, "KERVANO"); return;
        // This case shows the text that came with the problem, as the refusals written in
        // analyseGMatrix do.
        case ScoreStop::None: ui().messageBox(problem.text, style::Exclamation, kGeneticsTitle); return;
    }
}

}  // namespace

// Returns empty results and sets problem when the request cannot be met, so the caller must test
// problem before using them. Three numberings meet here: asked holds column numbers from 1, keep
// holds positions in asked from 0, and after the subset the columns of scores follow keep.
GMatrixResults analyseGMatrix(const T_MetaPhenoPop& dataset, const GMatrixOptions& options, const WarpSource& warps,
                              ScoreProblem& problem) {
    problem = {};
    GMatrixResults r;
    const int positions = positionsOf(dataset);
    const std::vector<int>& covariateValues = options.covariateValues;
    const auto isCovariate = [&](int c) {
        return std::find(covariateValues.begin(), covariateValues.end(), c) != covariateValues.end();
    };
    std::vector<int> asked = options.columns;
    if (asked.empty())
        for (int c = 1; c <= positions; ++c)
            if (!isCovariate(c)) asked.push_back(c);
    // Can happen only with columns named by the caller, because the default list has already left
    // the covariates out.
    for (int c : asked)
        if (isCovariate(c)) {
            problem.text = "Value " + decimalText(c) + " is a covariate: it cannot be analysed as well";
            return {};
        }
    if (asked.empty()) {
        problem.text = "The dataset has no values to analyse";
        return {};
    }
    // Checked against the values asked for, before any is dropped; addEvolution later picks the
    // entries of those kept.
    if (!options.selectionGradient.empty() && options.selectionGradient.size() != asked.size()) {
        const std::size_t n = options.selectionGradient.size();
        problem.text = "The selection gradient has " + decimalText(static_cast<long long>(n)) + (n == 1 ? " value" : " values") +
                       " for the " + decimalText(static_cast<long long>(asked.size())) + " values analysed";
        return {};
    }
    // The negated form refuses a NaN as well. FST = 1 is excluded because the drift expectation D
    // = 2 FST / (1 - FST) G divides by 1 - FST; FST = 0.2 gives D = 0.5 G.
    if (options.fst && !(*options.fst >= 0.0 && *options.fst < 1.0)) {
        problem.text = "FST must lie from 0 to below 1";
        return {};
    }
    const bool withCovariates = !options.covariates.names.empty();
    NestedScores scores = nestedScores(dataset, asked, problem, withCovariates ? &options.covariates : nullptr);
    if (problem.any()) return {};

    // Values without variation (the null axes of relative warps with the affine part) carry
    // no genetics and would make P singular: they are left out, and the report says so. Shape
    // scores, all in one unit, also leave out those with a negligible share of the variance.
    const bool shape = dataset.Tipo == kScoreDatasetType;
    const std::vector<double> ss = totalSquares(scores);
    const double largest = *std::max_element(ss.begin(), ss.end());
    double total = 0.0;
    for (double x : ss) total += x;
    std::vector<int> keep;
    for (int c = 0; c < scores.p(); ++c) {
        const double x = ss[static_cast<std::size_t>(c)];
        // With sums of squares 50, 30 and 1e-25 the limit is 5e-19, so the third value is
        // constant. The separate test against 0 settles the extreme cases, and a NaN also lands
        // here, as it fails both comparisons.
        if (!(x > 1e-20 * largest && x > 0.0))
            r.constant.push_back(asked[static_cast<std::size_t>(c)]);
        else if (shape && x < kNegligibleShare * total)
            r.negligible.push_back(asked[static_cast<std::size_t>(c)]);
        else
            keep.push_back(c);
    }
    if (keep.empty()) {
        problem.text = "None of the values analysed varies";
        return {};
    }
    // From here on scores holds only the kept columns, but keep still refers to positions in asked
    // and is passed on to addEvolution for the gradient.
    if (static_cast<int>(keep.size()) < scores.p()) scores = subset(scores, keep);
    // The moments rest on the scores less the covariates' effects; REML fits them with the rest.
    const NestedScores residual = residualised(scores);
    const Moments m = moments(residual);
    // Must come before the summaries and fits. Collinear values, or more values than within-family
    // degrees of freedom, leave the within matrix singular, and the user is told to analyse fewer.
    if (!withinIsRegular(m.pooled.msWithin)) {
        problem.text = "The values analysed are collinear within families (" + decimalText(scores.p()) + " values, " +
                       decimalText(static_cast<long long>(m.pooled.dfWithin)) +
                       " within-family degrees of freedom): analyse fewer values";
        return {};
    }

    const double factor = additiveFactor(options.design);
    r.design = options.design;
    r.shapeScores = shape;
    r.scoreName = scoreAxisName(dataset);
    // The uniform scores' File marks what they are, and names no file.
    r.dataset = dataset.File.empty() || (r.shapeScores && dataset.File == kUniformScoresFile) ? dataset.Key : dataset.File;
    r.columns = scores.columns;
    r.populations = static_cast<int>(scores.populations.size());
    r.families = scores.families();
    r.individuals = scores.individuals();
    const bool several = r.populations >= 2;
    if (withCovariates) {
        r.covariates = scores.covariates;
        r.covariateSlopes = covariateSlopes(scores);
        r.covariateDf = scores.q();
    }

    r.moments = m.pooled;
    r.genetics = geneticSummary(m.pooled.family, m.pooled.within, factor);
    if (several) {
        r.hasDivergence = true;
        r.divergence = divergenceSummary(m.pooled.among, r.genetics, options.qstDimensions);
    }
    // The REML fits take scores, with the covariates still in the model; the moments, the
    // bootstrap and addEvolution work on residual.
    r.reml = everyScore(scores, several, factor);
    r.multivariate = together(scores, m.pooled, several ? &m.pooled.among : nullptr, factor, options.qstDimensions);
    std::vector<int> every(static_cast<std::size_t>(scores.p()));
    for (int c = 0; c < scores.p(); ++c) every[static_cast<std::size_t>(c)] = c;
    for (int i = 0; i < r.populations; ++i) {
        const PopulationScores& pop = scores.populations[static_cast<std::size_t>(i)];
        PopulationGenetics g;
        g.key = pop.key;
        g.families = pop.families();
        g.individuals = pop.individuals();
        g.moments = m.populations[static_cast<std::size_t>(i)];
        g.genetics = geneticSummary(g.moments.family, g.moments.within, factor);
        // Keeps all the columns and one population. The fits below therefore have no
        // among-population part: false and nullptr say so.
        const NestedScores alone = subset(scores, every, {i});
        g.reml = everyScore(alone, false, factor);
        g.multivariate = together(alone, g.moments, nullptr, factor, options.qstDimensions);
        r.perPopulation.push_back(std::move(g));
    }
    for (const PopulationGenetics& g : r.perPopulation)
        if (g.families < kReliableFamilies) r.fewFamilies.push_back(g.key);
    // The bootstrap replicates use the dimensions chosen for the observed data instead of choosing
    // anew, so their QST values measure one quantity. One population has no QST, hence 0.
    const int qstDims = several ? r.divergence.dims.count : 0;
    if (options.intervals == IntervalMethod::Family) {
        r.bootstrap = bootstrap(residual, factor, qstDims, options.bootstrap, options.seed, options.threads,
                                options.progress);
    } else {
        // Reads the REML results, so it must stay after everyScore and together have filled them.
        const RemlComponents fitted = fittedComponents(r, m.pooled, several, r.intervalSource);
        r.bootstrap = parametricBootstrap(residual, fitted, factor, qstDims, options.bootstrap, options.seed, options.threads,
                                options.progress);
    }
    // Goes before addEvolution, which uses r.warps and r.hasDisplacements for the selection
    // response.
    addDisplacements(r, warps, positions);
    addEvolution(r, residual, m, options, keep);
    return r;
}

// Returns true only once the requested files are written. Cancel and refused requests give false,
// and so do the faults caught below; other exception types pass to the caller.
bool GMatrixAnalysis(const std::string& path, const std::string& csvPath, const T_MetaPhenoPop& dataset,
                     const GMatrixOptions& options, const std::string& warpFolder, GMatrixResults* analysed) {
    std::string fault;
    try {
        WarpSource source;
        // Only shape scores have warps to draw. When the geometry cannot be had, source.note
        // carries the reason to the report and the analysis goes on.
        if (dataset.Tipo == kScoreDatasetType) source.warps = readWarpGeometry(warpFolder, source.note);
        ScoreProblem problem;
        GMatrixResults results = analyseGMatrix(dataset, options, source, problem);
        if (problem.any()) {
            show(problem);
            return false;
        }
        // Both texts are built in full before the first file is opened, so a fault while composing
        // them leaves no half-written report.
        const std::vector<std::string> report = gMatrixReport(results);
        const std::vector<std::string> csv = csvPath.empty() ? std::vector<std::string>{} : gMatrixCsv(results);
        writeReportLines(path, report, OpenMode::Output);
        if (!csvPath.empty()) writeReportLines(csvPath, csv, OpenMode::Output);
        // Comes last because the move empties results, which the report and the CSV are made from.
        if (analysed) *analysed = std::move(results);
        return true;
    } catch (const RuntimeError& e) {
        if (e.number == err::UserInterrupt) return false;  // the user's Cancel: nothing written, nothing to say
        fault = describedWithReason(e);
    } catch (const std::bad_alloc&) {
        fault = errorDescription(err::OutOfMemory);
    }
    ui().messageBox(kGMatrixFaultPrefix + fault, style::Exclamation, kGeneticsTitle);
    return false;
}

// Reads numbers and ranges separated by commas: "1-3, 5" gives 1, 2, 3, 5 when maximum is at least
// 5. One bad part refuses the whole text, including an empty text or a trailing comma, as an empty
// part is not a number.
std::optional<std::vector<int>> parseColumns(const std::string& text, int maximum) {
    std::vector<int> out;
    const auto number = [](std::string part, int& value) {
        while (!part.empty() && std::isspace(static_cast<unsigned char>(part.front()))) part.erase(part.begin());
        while (!part.empty() && std::isspace(static_cast<unsigned char>(part.back()))) part.pop_back();
        // Six digits at most keep std::stoi within the range of int, so it cannot throw.
        if (part.empty() || part.size() > 6) return false;
        for (char c : part)
            if (!std::isdigit(static_cast<unsigned char>(c))) return false;
        value = std::stoi(part);
        return true;
    };
    std::size_t start = 0;
    for (;;) {
        const std::size_t comma = text.find(',', start);
        const std::string part = text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        // Splits at the first dash only: "1-2-3" leaves "2-3" as the upper end, which fails the
        // digit test, and "-3" fails on its empty lower end.
        const std::size_t dash = part.find('-');
        int from = 0, to = 0;
        if (dash == std::string::npos) {
            if (!number(part, from)) return std::nullopt;
            to = from;
        } else if (!number(part.substr(0, dash), from) || !number(part.substr(dash + 1), to) || to < from) {
            return std::nullopt;
        }
        if (from < 1 || to > maximum) return std::nullopt;
        for (int c = from; c <= to; ++c) {
            // A repeated column is refused, not skipped, so "1-3,2" is an error.
            if (std::find(out.begin(), out.end(), c) != out.end()) return std::nullopt;
            out.push_back(c);
        }
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    return out;
}

// Writes runs of consecutive numbers as ranges: 1, 2, 3, 5 becomes "1-3,5". The order is kept and
// nothing is sorted, so 3, 2 stays "3,2". An empty list gives an empty text, which parseColumns
// would refuse.
std::string columnsText(const std::vector<int>& columns) {
    std::string text;
    for (std::size_t i = 0; i < columns.size();) {
        std::size_t j = i;
        while (j + 1 < columns.size() && columns[j + 1] == columns[j] + 1) ++j;
        if (!text.empty()) text += ',';
        text += decimalText(columns[i]);
        if (j > i) text += "-" + decimalText(columns[j]);
        i = j + 1;
    }
    return text;
}

}  // namespace kervano
