// The tidy CSV: one row per value, "." decimals and every digit a double carries.
#include "gmatrix_text.h"
#include "multivariate.h"

namespace kervano {

using namespace mv;

namespace {

// The shifts of a landmark: dx, dy, and dz in space.
const char* const kShifts[] = {"dx", "dy", "dz"};

std::string exact(double x) { return exactText(x); }

// Quotes a text only when it holds a comma or a double quote, and doubles each quote inside: the
// name a "b", c is written as "a ""b"", c". Other text goes out unchanged.
std::string field(const std::string& s) {
    if (s.find_first_of(",\"") == std::string::npos) return s;
    std::string q = "\"";
    for (char c : s) q += c == '"' ? std::string("\"\"") : std::string(1, c);
    return q + "\"";
}

// Gathers the table in memory, with the heading already in place as the first line. It keeps only
// a reference to the results, so they must outlive it. Every method ends up in row(), which alone
// decides the column order; a new column has to be added both to the heading and there.
struct Csv {
    const GMatrixResults& r;
    std::vector<std::string> lines{"section,population,method,row,column,value,se,lower,upper,flag"};

    // Writes the ten cells in the order of the heading. The method and the standard error are not
    // passed through field(), so callers must hand over text without commas or quotes. What does
    // not apply is left blank rather than 0: a value with no error, interval or flag ends in four
    // commas.
    void row(const std::string& section, const std::string& scope, const std::string& method, const std::string& rowName,
             const std::string& columnName, double value, const std::string& se = "", const Interval* in = nullptr,
             const std::string& flag = "") {
        // The pointer is tested before the interval is read, so callers may pass null for "no
        // interval" as well as an interval that is not defined; both leave the two bounds blank.
        const bool ranged = in && in->defined;
        lines.push_back(field(section) + "," + field(scope) + "," + method + "," + field(rowName) + "," + field(columnName) +
                        "," + exact(value) + "," + se + "," + (ranged ? exact(in->lower) : "") + "," +
                        (ranged ? exact(in->upper) : "") + "," + field(flag));
    }
    // Unrolls a matrix into one row per cell, row by row, so a symmetric 3 x 3 matrix gives nine
    // rows with both triangles. Rows are named after the values; with axesAsColumns the columns
    // are numbered from 1 instead, as eigenvectors need, whose columns are axes and not values.
    void matrix(const std::string& section, const std::string& scope, const std::string& method, const Matrix& m,
                bool axesAsColumns = false) {
        for (int i = 0; i < m.rows(); ++i)
            for (int j = 0; j < m.cols(); ++j)
                row(section, scope, method, valueLabel(r, i), axesAsColumns ? decimalText(j + 1) : valueLabel(r, j), m(i, j));
    }
    // An error that is not defined becomes an empty cell, so it cannot be mistaken for an error of
    // 0.
    static std::string se(bool defined, double x) { return defined ? exact(x) : ""; }
    // Returns null past the end, which lets a caller pass an empty list when a scope has no
    // intervals. The pointer reaches into v, so it holds only while that vector does.
    static const Interval* intervalAt(const std::vector<Interval>& v, std::size_t i) { return i < v.size() ? &v[i] : nullptr; }

    // Serves both the pooled results and each population, told apart by scope. reml and the h2
    // lists are indexed by value without a check and must have an entry for each value of g; the
    // three interval lists may be short or empty, since they are read through intervalAt().
    void genetics(const std::string& scope, const NestedMoments& m, const GeneticSummary& g,
                  const std::vector<UnivariateReml>& reml, const std::vector<Interval>& h2, const std::vector<Interval>& gValues,
                  const std::vector<Interval>& heritableValues) {
        matrix("family_component", scope, "moment", g.family);
        matrix("within_component", scope, "moment", g.within);
        matrix("G", scope, "moment", g.G);
        matrix("P", scope, "moment", g.P);
        // The bent matrices appear only when G had to be bent. A reader who finds no "bent" rows
        // of G can take the "moment" rows as positive semi-definite.
        if (!g.gPositive) {
            matrix("G", scope, "bent", g.Gbent);
            matrix("P", scope, "bent", g.Pbent);
        }
        for (int c = 0; c < g.family.rows(); ++c) {
            const std::size_t u = static_cast<std::size_t>(c);
            const std::string v = valueLabel(r, c);
            const UnivariateReml& ur = reml[u];
            row("within_variance", scope, "moment", v, "", g.within(c, c));
            row("family_variance", scope, "moment", v, "", g.family(c, c), "", nullptr, varianceFlag(g.family(c, c)));
            // The F ratio divides by the within-family mean square, so a value where that is 0
            // gets no row at all.
            if (m.msWithin(c, c) > 0.0) row("F_families", scope, "moment", v, "", m.msFamily(c, c) / m.msWithin(c, c));
            // The raw ratio keeps its flag and interval, and a second row gives the value held
            // within 0 to 1: an h2 of 1.2 is written as 1.2 under "moment" and as 1 under
            // "truncated".
            if (g.h2Defined[u]) {
                row("h2", scope, "moment", v, "", g.h2[u], "", intervalAt(h2, u), ratioFlag(g.h2[u]));
                row("h2", scope, "truncated", v, "", truncated(g.h2[u]));
            }
            // A fit that did not converge contributes none of the REML rows below, so their
            // absence for a value means there is no estimate. The fits are of one value each,
            // hence the element (0, 0) throughout.
            if (ur.fit.converged) {
                row("log_likelihood", scope, "reml", v, "", ur.fit.logLikelihood);
                const bool bound = atBound(ur.fit.estimate.family(0, 0), ur.fit.estimate.within(0, 0));
                row("within_variance", scope, "reml", v, "", ur.fit.estimate.within(0, 0), se(ur.errors.defined, ur.errors.within));
                // At the bound the estimate is still written, with its flag, but the standard
                // error is withheld because it does not apply there.
                row("family_variance", scope, "reml", v, "", ur.fit.estimate.family(0, 0),
                    se(ur.errors.defined && !ur.errors.familyBound, ur.errors.family), nullptr, bound ? "at bound 0" : "");
                if (ur.h2Defined) row("h2", scope, "reml", v, "", ur.h2, se(ur.seH2Defined, ur.seH2), nullptr, ratioFlag(ur.h2));
                if (ur.h2Defined && ur.h2Profile.defined) {
                    // Repacks the profile bounds into the type row() takes. row() reads just the
                    // defined mark and the two bounds, so the final 0 has no effect on the output.
                    const Interval in{true, ur.h2Profile.lower, ur.h2Profile.upper, 0};
                    row("h2", scope, "reml_profile", v, "", ur.h2, "", &in);
                }
                // The log-likelihood of the reduced model is filed under its own method name,
                // while the statistic and p stay under "reml" with the tested level in the column
                // cell. With log-likelihoods of -100 in full and -102 reduced, the statistic is 2
                // x 2 = 4.
                const auto test = [&](const LikelihoodTest& t, const std::string& level, const std::string& reduced) {
                    if (!t.defined) return;
                    row("log_likelihood", scope, reduced, v, "", t.reducedLogLikelihood);
                    row("lrt_statistic", scope, "reml", v, level, t.statistic);
                    row("lrt_p", scope, "reml", v, level, t.p);
                };
                test(ur.familyTest, "family", "reml_no_family");
                test(ur.amongTest, "population", "reml_no_populations");
                // The among-population matrix is empty when the model was fitted without
                // populations, and reading its element (0, 0) would then be out of range. REML QST
                // is inside this block because it needs that component.
                if (!ur.fit.estimate.among.empty()) {
                    row("population_variance", scope, "reml", v, "", ur.fit.estimate.among(0, 0),
                        se(ur.errors.defined && !ur.errors.amongBound, ur.errors.among), nullptr,
                        atBound(ur.fit.estimate.among(0, 0), ur.fit.estimate.within(0, 0)) ? "at bound 0" : "");
                    if (ur.qstDefined) row("QST", scope, "reml", v, "", ur.qst, se(ur.seQstDefined, ur.seQst));
                }
            }
        }
        // Axes are numbered from 1 in the order of the eigenvalues. Unlike the bent matrices
        // above, the "bent" eigenvalue is written for every axis, even when nothing was bent:
        // -0.02 becomes 0 and 0.3 stays 0.3.
        for (std::size_t k = 0; k < g.gEigen.values.size(); ++k) {
            const std::string axis = decimalText(static_cast<long long>(k) + 1);
            row("G_eigenvalue", scope, "moment", axis, "", g.gEigen.values[k], "", intervalAt(gValues, k),
                g.gEigen.values[k] < 0.0 ? "negative" : "");
            row("G_eigenvalue", scope, "bent", axis, "", std::max(g.gEigen.values[k], 0.0));
        }
        matrix("G_eigenvector", scope, "moment", g.gEigen.vectors, true);
        if (g.heritableDefined) {
            // heritableRaw holds the ratios as estimated and can leave 0 to 1, so it carries the
            // flag; the interval goes with the bent value. One index reads both lists, so they
            // must be equally long.
            for (std::size_t k = 0; k < g.heritable.values.size(); ++k) {
                const std::string d = decimalText(static_cast<long long>(k) + 1);
                row("heritable_h2", scope, "moment", d, "", g.heritableRaw.values[k], "", nullptr, ratioFlag(g.heritableRaw.values[k]));
                row("heritable_h2", scope, "bent", d, "", g.heritable.values[k], "", intervalAt(heritableValues, k));
            }
            matrix("heritable_direction", scope, "bent", g.heritable.vectors, true);
        }
    }

    // Writes the joint fit of several values; with fewer than two scores there is nothing joint to
    // write.
    void together(const std::string& scope, const MultivariateReml& t) {
        if (t.scores < 2) return;
        // Estimates of a search that stopped early are still written, but under another method
        // name, so selecting "reml_together" yields converged fits only.
        const std::string method = t.fit.converged ? "reml_together" : "reml_together_not_converged";
        row("log_likelihood", scope, method, "", "", t.fit.logLikelihood);
        row("reml_check", scope, method, "stationarity", "", t.fit.check.stationarity);
        row("reml_check", scope, method, "boundary", "", t.fit.check.boundary);
        row("reml_check", scope, method, "restarts", "", t.fit.restarts);
        matrix("family_component", scope, method, t.fit.estimate.family);
        matrix("within_component", scope, method, t.fit.estimate.within);
        matrix("G", scope, method, t.genetics.G);
        matrix("P", scope, method, t.genetics.P);
        if (t.hasDivergence) {
            matrix("D", scope, method, t.fit.estimate.among);
            if (t.divergence.qstDefined) row("QST_multivariate", scope, method, "", "", t.divergence.qst);
        }
        for (std::size_t k = 0; k < t.genetics.gEigen.values.size(); ++k)
            row("G_eigenvalue", scope, method, decimalText(static_cast<long long>(k) + 1), "", t.genetics.gEigen.values[k]);
        if (t.genetics.heritableDefined)
            for (std::size_t k = 0; k < t.genetics.heritable.values.size(); ++k)
                row("heritable_h2", scope, method, decimalText(static_cast<long long>(k) + 1), "", t.genetics.heritable.values[k]);
    }

    // Covers the moment estimates among populations, so the scope is "all" throughout.
    // gMatrixCsv() calls it only when the results have a divergence part.
    void divergence() {
        const DivergenceSummary& d = r.divergence;
        matrix("D", "all", "moment", d.among);
        if (!d.dPositive) matrix("D", "all", "bent", d.amongBent);
        for (int c = 0; c < d.among.rows(); ++c) {
            const std::size_t u = static_cast<std::size_t>(c);
            const std::string v = valueLabel(r, c);
            row("population_variance", "all", "moment", v, "", d.among(c, c), "", nullptr, varianceFlag(d.among(c, c)));
            if (d.scoreQstDefined[u]) {
                row("QST", "all", "moment", v, "", d.scoreQst[u], "", intervalAt(r.bootstrap.scoreQst, u), ratioFlag(d.scoreQst[u]));
                row("QST", "all", "truncated", v, "", truncated(d.scoreQst[u]));
            }
        }
        // Written whether or not the multivariate QST is defined: the flag cell carries the
        // explanation of the number of dimensions, which also tells why QST is absent.
        row("QST_dimensions", "all", "moment", "", "", d.dims.count, "", nullptr, d.dims.why);
        if (d.qstDefined) {
            // Without a bootstrap no interval is passed, and row() leaves the bounds blank.
            row("QST_multivariate", "all", "moment", "", "", d.qst, "", r.bootstrap.resamples > 0 ? &r.bootstrap.qst : nullptr,
                ratioFlag(d.qst));
            row("QST_multivariate", "all", "truncated", "", "", truncated(d.qst));
            row("QST_multivariate", "all", "bent", "", "", d.qstBent);
            for (std::size_t k = 0; k < d.canonical.size(); ++k)
                row("QST_canonical", "all", "moment", decimalText(static_cast<long long>(k) + 1), "", d.canonical[k]);
        }
    }

    // Writes four independent blocks: evolvability, the comparison of G, the response to
    // selection, and QST against FST. Each but the first has its own guard and leaves no rows when
    // it was not computed.
    void evolution() {
        const auto evolvability = [&](const std::string& scope, const Evolvability& e, const Matrix& g) {
            row("evolvability", scope, "bent", "mean_e", "", e.evolvability);
            // The trace over the number of values is the mean eigenvalue of G, which the mean of e
            // over random directions approaches: a diagonal of 3 and 1 gives 2. Having both shows
            // how closely the sampled directions agree with it.
            row("evolvability", scope, "bent", "trace_over_p", "", trace(g) / g.rows());
            row("evolvability", scope, "bent", "mean_r", "", e.respondability);
            if (e.conditionalDefined) {
                row("evolvability", scope, "bent", "mean_c", "", e.conditional);
                row("evolvability", scope, "bent", "mean_a", "", e.autonomy);
            }
        };
        evolvability("all", r.evolvability, r.genetics.Gbent);
        if (r.populations >= 2)
            for (const PopulationGenetics& p : r.perPopulation) evolvability(p.key, p.evolvability, p.genetics.Gbent);
        const GComparison& c = r.comparison;
        if (c.done) {
            for (const GComparison::Pair& pair : c.pairs) {
                // The pair stores positions in perPopulation, and the two keys fill the row and
                // column cells.
                const std::string& a = r.perPopulation[static_cast<std::size_t>(pair.a)].key;
                const std::string& b = r.perPopulation[static_cast<std::size_t>(pair.b)].key;
                row("random_skewers", "all", "bent", a, b, pair.test.statistic);
                // Without permutations there is no p to report, so the row is left out.
                if (pair.test.permutations > 0) row("random_skewers_p", "all", "bent", a, b, pair.test.p);
            }
            for (std::size_t d = 0; d < c.subspace.values.size(); ++d) {
                const std::string direction = decimalText(static_cast<long long>(d) + 1);
                row("common_subspace", "all", "bent", direction, "", c.subspace.values[d]);
                // The outer index of angles is the population and the inner one the direction. The
                // population goes into the scope cell, unlike the other subspace rows, which are
                // filed under "all".
                for (std::size_t i = 0; i < c.subspace.angles.size(); ++i)
                    row("common_subspace_angle", r.perPopulation[i].key, "bent", direction, "", c.subspace.angles[i][d]);
            }
            matrix("common_subspace_direction", "all", "bent", c.subspace.vectors, true);
        }
        const SelectionResponse& s = r.selection;
        if (s.defined) {
            for (std::size_t v = 0; v < s.gradient.size(); ++v) {
                // The gradient has no method because it is given rather than estimated; the
                // response comes from the bent G and says so.
                row("selection_gradient", "all", "", valueLabel(r, static_cast<int>(v)), "", s.gradient[v]);
                row("selection_response", "all", "bent", valueLabel(r, static_cast<int>(v)), "", s.response[v]);
            }
            row("selection_evolvability", "all", "bent", "e", "", s.along.evolvability);
            row("selection_evolvability", "all", "bent", "r", "", s.along.respondability);
            if (s.along.conditionalDefined) row("selection_evolvability", "all", "bent", "c", "", s.along.conditional);
            for (int l = 0; l < s.displacement.rows(); ++l)
                for (int c = 0; c < s.displacement.cols(); ++c)
                    row("selection_response_displacement", "all", "bent", decimalText(l + 1), kShifts[c],
                        s.displacement(l, c));
        }
        const QstFst& q = r.qstFst;
        if (q.done && q.fst.defined) {
            // The method cell tells where FST came from: estimated from markers, or supplied as a
            // number.
            row("fst", "all", q.fst.markers ? "weir_cockerham" : "given", "", "", q.fst.value);
            for (std::size_t v = 0; v < q.scores.size(); ++v) {
                const QstFstTest& t = q.scores[v];
                if (!t.defined) continue;
                const std::string value = valueLabel(r, static_cast<int>(v));
                // These bounds are the range of the difference expected of a neutral trait, not a
                // confidence interval around the estimate. A difference of 0.3 beside -0.2 to 0.25
                // therefore lies outside what drift alone gives.
                const Interval range{true, t.lower, t.upper, t.simulations};
                row("qst_fst", "all", "moment", value, "difference", t.difference, "", &range);
                row("qst_fst_p", "all", "moment", value, "above", t.pAbove);
                row("qst_fst_p", "all", "moment", value, "below", t.pBelow);
                row("qst_fst_p", "all", "moment", value, "two_sided", t.p);
            }
            const NeutralityTest& n = q.multivariate;
            if (n.defined) {
                row("neutrality_test", "all", "moment", "dimensions", "", n.dims);
                row("neutrality_test", "all", "moment", "statistic", "", n.statistic);
                row("neutrality_test", "all", "moment", "p", "", n.p);
            }
        }
    }

    void displacements() {
        if (!r.hasDisplacements) return;
        // x, y (and z in space) of each landmark, and its shifts.
        static const char* const kAxes[] = {"x", "y", "z"};
        // The number of coordinates, two in the plane and three in space, picks the names used
        // from kAxes and kShifts. Both displacement matrices are read with the consensus's indices
        // and must have its shape.
        const int d = r.warps.consensus.cols();
        for (int l = 0; l < r.warps.consensus.rows(); ++l) {
            const std::string landmark = decimalText(l + 1);
            for (int c = 0; c < d; ++c) row("consensus", "all", "", landmark, kAxes[c], r.warps.consensus(l, c));
            for (int c = 0; c < d; ++c)
                row("genetic_axis_displacement", "all", "moment", landmark, kShifts[c], r.geneticAxis(l, c));
            for (int c = 0; c < d; ++c)
                row("heritable_direction_displacement", "all", "bent", landmark, kShifts[c], r.heritableDirection(l, c));
        }
    }
};

}  // namespace

// Writes the counts, the values left out and the bootstrap settings first, then the pooled
// estimates, then those of each population.
std::vector<std::string> gMatrixCsv(const GMatrixResults& r) {
    Csv csv{r};
    csv.row("counts", "all", "", "populations", "", r.populations);
    csv.row("counts", "all", "", "families", "", r.families);
    csv.row("counts", "all", "", "individuals", "", r.individuals);
    for (std::size_t k = 0; k < r.covariates.size(); ++k)
        for (int c = 0; c < r.covariateSlopes.cols(); ++c)
            csv.row("covariate_slope", "all", "moment", r.covariates[k], valueLabel(r, c), r.covariateSlopes(static_cast<int>(k), c));
    // Here c is a column number of the dataset, not a position among the analysed values, so
    // valueName() is used in place of valueLabel(). The number itself goes into the value cell.
    for (int c : r.constant) csv.row("left_out", "all", "", valueName(r, c), "", c, "", nullptr, "does not vary");
    for (int c : r.negligible)
        csv.row("left_out", "all", "", valueName(r, c), "", c, "", nullptr, "below " + exact(kNegligibleShare) + " of the variance");
    if (r.bootstrap.resamples > 0) {
        const bool parametric = r.bootstrap.method == IntervalMethod::Parametric;
        csv.row("intervals", "all", parametric ? "parametric" : "family", "resamples", "", r.bootstrap.resamples, "", nullptr,
                r.fewFamilies.empty() ? "" : "unreliable: fewer than " + decimalText(kReliableFamilies) + " families in a population");
        csv.row("intervals", "all", parametric ? "parametric" : "family", "seed", "", static_cast<double>(r.bootstrap.seed));
    }
    for (const PopulationGenetics& p : r.perPopulation) {
        csv.row("counts", p.key, "", "families", "", p.families);
        csv.row("counts", p.key, "", "individuals", "", p.individuals);
    }
    csv.genetics("all", r.moments, r.genetics, r.reml, r.bootstrap.h2, r.bootstrap.gValues, r.bootstrap.heritableValues);
    if (r.hasDivergence) csv.divergence();
    csv.together("all", r.multivariate);
    // An empty list standing for "no intervals". Populations have bootstrap intervals for h2 at
    // most, so their eigenvalue lists are always this one, and h2 falls back to it when the
    // bootstrap has no entry for the population.
    const std::vector<Interval> none;
    for (std::size_t i = 0; i < r.perPopulation.size(); ++i) {
        const PopulationGenetics& p = r.perPopulation[i];
        csv.genetics(p.key, p.moments, p.genetics, p.reml,
                     i < r.bootstrap.populationH2.size() ? r.bootstrap.populationH2[i] : none, none, none);
        csv.together(p.key, p.multivariate);
    }
    csv.evolution();
    csv.displacements();
    return csv.lines;
}

}  // namespace kervano
