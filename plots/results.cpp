// The last results of the analyses as the pictures need them, and the picture of each kind.
#include <cmath>
#include <map>
#include <stdexcept>
#include <utility>

#include "genetics/commands/genetics_commands.h"
#include "morphometry/commands/morphometry_commands.h"
#include "plot_internal.h"

namespace kervano::plots {
namespace {

// Only an ALPHA of exactly 0 gives the plain units; any other value is named in the axis title.
std::string warpUnits(double alpha) {
    if (alpha == 0.0) return "Procrustes units";
    return "Procrustes units weighted by ALPHA " + detail::wholeOr(alpha, 2);
}

// A unit direction d in the analysed scores: its landmark shift, its standard deviation, its share
// d'Gd / trace G of the bent G and its heritability d'Gd / d'Pd.
GeneticDirection directionOf(const mv::GeneticSummary& g, const Matrix& vectors, const Matrix& shift, double sd) {
    // Only column 0, the leading vector, is used; it is copied to a contiguous array because
    // bilinear takes pointers.
    std::vector<double> d(static_cast<std::size_t>(vectors.rows()));
    for (int i = 0; i < vectors.rows(); ++i) d[static_cast<std::size_t>(i)] = vectors(i, 0);
    double trace = 0.0;
    for (int i = 0; i < g.Gbent.rows(); ++i) trace += g.Gbent(i, i);
    const double genetic = mv::bilinear(g.Gbent, d.data(), d.data());
    const double phenotypic = mv::bilinear(g.Pbent, d.data(), d.data());
    // With Gbent = diag(3, 1), Pbent = diag(6, 4) and d = (1, 0), d'Gd is 3, the share 3 / 4 =
    // 0.75 and the heritability 3 / 6 = 0.5. A denominator that is not positive gives 0 instead of
    // a division by zero. The standard deviation is passed through as the analysis gave it.
    return {shift, sd, trace > 0.0 ? genetic / trace : 0.0, phenotypic > 0.0 ? genetic / phenotypic : 0.0};
}

CurveSet curvesOf(const DataNotes& notes) { return {notes.curves, notes.sliders}; }

}  // namespace

void Results::take(MorphometryRun&& run, const std::string& buttonKey) {
    // A run that was not analysed or holds no values leaves the earlier results in place, so the
    // last good picture can still be drawn.
    if (!run.status.analysed() || run.values.PhenoPop.empty()) return;
    if (buttonKey == kCommandDistances) {
        centroidSizes = std::move(run.values);
    } else if (buttonKey == kCommandRwa) {
        // The initialisers follow the member order of ShapeFit. The last, empty one is the list of
        // estimated landmarks: a new fit starts with none, so markEstimated has to be called after
        // this, not before.
        relativeWarps = ShapeFit{
            std::move(run.consensus), std::move(run.residuals),
            ScoreSet{"RW", warpUnits(run.alpha), axisShares(run.axisValues, true), std::move(run.values)},
            std::move(run.principalWarps), curvesOf(run.notes), {}};
        relativeWarps->dimension = run.dimension;
        latestScores = "RW";
    } else if (buttonKey == kCommandUniform) {
        // The axis values are kept as the shares unchanged, whereas the relative warp branch
        // passes them through axisShares.
        uniform = ScoreSet{"U", "Procrustes units", run.axisValues, std::move(run.values)};
        latestScores = "U";
    }
}

void Results::markEstimated(const std::vector<std::pair<std::string, std::size_t>>& landmarks) {
    if (!relativeWarps) return;
    std::map<std::string, std::size_t> position;
    const auto specimens = detail::specimensOf(relativeWarps->warps.scores);
    // The map gives each key its place in dataset order, the index the fit's estimated list uses;
    // for a repeated key, emplace keeps the first place.
    for (std::size_t j = 0; j < specimens.size(); ++j) position.emplace(specimens[j].individual->Key, j);
    const auto k = static_cast<std::size_t>(relativeWarps->consensus.rows());
    // Each call replaces the earlier marks, so an empty list removes them all.
    relativeWarps->estimated.clear();
    // Landmark numbers count from 0 here: with k = 10 rows in the consensus, 9 is kept and 10 is
    // passed over. The range is tested before the number is narrowed to int.
    for (const auto& [key, landmark] : landmarks)
        if (const auto it = position.find(key); it != position.end() && landmark < k)
            relativeWarps->estimated.emplace_back(it->second, static_cast<int>(landmark));
}

void Results::take(const AnovaRun& run, const std::string& trait) {
    if (!run.status.completed()) return;
    HeritabilitySet set;
    set.design = run.design;
    // Without a given trait, the name is built from the position: a scoreName of "RW" at position
    // 1 gives "RW1", and values that are not shape scores give "phenotype 1".
    set.trait = trait.empty() ? (run.shapeScores ? run.scoreName : std::string("phenotype ")) + std::to_string(run.position)
                              : trait;
    for (const std::string& key : run.populationKeys)
        set.populations.push_back(detail::populationName(run.datasetKey, key));
    set.heritability = run.populations.Heritability;
    set.pooled = pooledHeritability(run.design, run.all);
    // QST compares populations, so with a single one it stays unset, whatever value the run holds.
    if (run.populationKeys.size() > 1) set.qst = run.all.QST;
    heritability = std::move(set);
}

void Results::take(const GMatrixRun& run) {
    if (!run.status.completed()) return;
    const GMatrixResults& r = run.results;
    GeneticAxes axes;
    axes.design = r.design == AnovaDesign::Half ? kDesignHalf : kDesignFull;
    axes.curves = curvesOf(run.notes);
    // The first reason that applies is kept in none, and the consensus and directions are then
    // left unfilled. An empty none is what tells draw() that they can be used.
    if (!r.shapeScores)
        axes.none = "the values analysed are not relative warp scores";
    else if (!r.hasDisplacements)
        axes.none = r.displacementNote;
    else {
        axes.consensus = r.warps.consensus;
        axes.genetic = directionOf(r.genetics, r.genetics.gEigen.vectors, r.geneticAxis, r.geneticAxisScale);
        axes.heritable =
            directionOf(r.genetics, r.genetics.heritable.vectors, r.heritableDirection, r.heritableDirectionScale);
        // The response is optional: it needs a defined selection result and a displacement to
        // draw. Its share and h2 keep their default of 0, as only the shift and the length are
        // filled in.
        if (r.selection.defined && !r.selection.displacement.empty()) {
            GeneticDirection response;
            response.shift = r.selection.displacement;
            // sd first gathers the sum of squares and becomes the length after the root: a
            // response of (3, 4) gives 25, then 5.
            for (double x : r.selection.response) response.sd += x * x;
            response.sd = std::sqrt(response.sd);
            axes.response = response;
        }
    }
    // This replaces the earlier axes even when none holds a reason, so the picture always speaks
    // of the latest completed analysis and never falls back to an older one.
    geneticAxes = std::move(axes);
}

void Results::take(const AnimalModelRun& run) {
    if (!run.status.completed()) return;
    const AnimalResults& r = run.results;
    const AnimalDisplacements& d = r.displacements;
    GeneticAxes axes;
    axes.design = detail::kAnimalDesign;
    axes.curves = curvesOf(run.notes);
    // The single-score case is tested before d.defined, so that it gets its own explanation
    // instead of the general note. No response is set on this path, so axes.response stays empty.
    if (!r.shapeScores)
        axes.none = "the values analysed are not relative warp scores";
    else if (r.joint.scores < 2)
        axes.none = "it fitted one score alone, and a genetic axis needs two scores or more together";
    else if (!d.defined)
        axes.none = d.note;
    else {
        const mv::GeneticSummary& g = r.joint.genetics;
        axes.consensus = d.warps.consensus;
        axes.genetic = directionOf(g, g.gEigen.vectors, d.geneticAxis, d.geneticAxisScale);
        axes.heritable = directionOf(g, g.heritable.vectors, d.heritableDirection, d.heritableDirectionScale);
    }
    geneticAxes = std::move(axes);
}

void Results::take(ProcAnovaRun&& run) {
    if (!run.status.completed()) return;
    PermutationSet set;
    set.permutations = run.results.permutations;
    set.replicates = run.results.replicates;
    // The order of the two tables sets the order of the tests: shape's first, then centroid
    // size's. The tables are reached by pointer and the tests by non-const reference, so that the
    // null distributions can be moved out, not copied.
    for (ProcAnovaTable* table : {&run.results.shape, &run.results.centroidSize})
        for (PermutationTest& t : table->tests)
            set.tests.push_back({table->variable == ProcAnovaVariable::Shape ? "Shape" : "Centroid size", termName(t.term),
                                 termName(t.against), t.observed, t.permutations, std::move(t.nullF), t.unbounded, t.p,
                                 t.Z});
    permutations = std::move(set);
}

Drawn draw(const Results& results, Kind kind, const Options& options) {
    Drawn drawn;
    const char* const planeLinks =
        "the links join the landmarks of the three views of 3-D landmarks; a 2-D picture numbers its landmarks instead";
    // Sets the flag together with the message. Problems assigned directly leave missing false,
    // which lets a caller tell an analysis that has not run from options or results that do not
    // fit.
    const auto missing = [&drawn](const char* problem) {
        drawn.missing = true;
        drawn.problem = problem;
    };
    try {
        switch (kind) {
            case Kind::Scores: {
                // An empty choice falls back to the scores of the later shape analysis. That is
                // empty too when neither has been taken, which is how the which.empty() branch
                // below is reached.
                const std::string which = options.scores.empty() ? results.latestScores : options.scores;
                if (which == "U" && results.uniform)
                    drawn.figure = scoresFigure(*results.uniform, options);
                else if (which == "RW" && results.relativeWarps)
                    drawn.figure = scoresFigure(results.relativeWarps->warps, options);
                else if (which.empty())
                    missing("no relative warp or uniform component analysis has been run");
                else
                    missing(which == "U" ? "no uniform component analysis has been run"
                                         : "no relative warp analysis has been run");
                break;
            }
            case Kind::Grid:
            case Kind::Superimposition:
                // The dimension is tested before the links because only the three-view pictures
                // accept them; for a 2-D fit, links give a problem and no figure.
                if (!results.relativeWarps)
                    missing("no relative warp analysis has been run");
                else if (results.relativeWarps->dimension == 3)
                    drawn.figure = kind == Kind::Grid ? deformationFigure3d(*results.relativeWarps, options)
                                                      : superimpositionFigure3d(*results.relativeWarps, options);
                else if (!options.links.empty())
                    drawn.problem = planeLinks;
                else
                    drawn.figure = kind == Kind::Grid ? gridFigure(*results.relativeWarps, options)
                                                      : superimpositionFigure(*results.relativeWarps);
                break;
            case Kind::Size:
                if (!results.centroidSizes)
                    missing("no centroid sizes have been computed");
                else
                    drawn.figure = sizeFigure(*results.centroidSizes);
                break;
            case Kind::GeneticAxis:
                // none must be tested before the consensus is looked at, since take() leaves the
                // consensus unfilled whenever it records a reason.
                if (!results.geneticAxes)
                    missing("no G matrix analysis or animal model has been run");
                else if (!results.geneticAxes->none.empty())
                    drawn.problem = std::string("the last ") +
                                    (results.geneticAxes->design == detail::kAnimalDesign ? "animal model" : "G matrix analysis") +
                                    " gives no landmark displacements: " + results.geneticAxes->none;
                else if (results.geneticAxes->consensus.cols() == 3)
                    drawn.figure = geneticAxisFigure3d(*results.geneticAxes, options);
                else if (!options.links.empty())
                    drawn.problem = planeLinks;
                else
                    drawn.figure = geneticAxisFigure(*results.geneticAxes, options);
                break;
            case Kind::Permutations:
                if (!results.permutations)
                    missing("no Procrustes ANOVA has been run");
                else
                    drawn.figure = permutationsFigure(*results.permutations);
                break;
            case Kind::Heritability:
                if (!results.heritability)
                    missing("no half-sib or full-sib analysis has been run");
                else
                    drawn.figure = heritabilityFigure(*results.heritability);
                break;
            case Kind::Power:
                if (!results.power)
                    missing("no power study has been run or merged");
                else
                    drawn.figure = powerFigure(*results.power);
                break;
        }
    } catch (const std::exception& e) {
        // A builder that throws never reaches the assignment, so figure stays empty and its
        // message becomes the problem. missing stays false, since the results were there.
        drawn.problem = e.what();
    }
    return drawn;
}

}  // namespace kervano::plots
