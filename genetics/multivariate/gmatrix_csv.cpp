// The tidy CSV: one row per value, "." decimals and every digit a double carries.
#include <charconv>

#include "gmatrix_text.h"
#include "multivariate.h"

namespace kervano {

using namespace mv;

namespace {

std::string exact(double x) {
    char buf[32];
    const auto r = std::to_chars(buf, buf + sizeof buf, finite(x));
    return std::string(buf, r.ptr);
}

std::string field(const std::string& s) {
    if (s.find_first_of(",\"") == std::string::npos) return s;
    std::string q = "\"";
    for (char c : s) q += c == '"' ? std::string("\"\"") : std::string(1, c);
    return q + "\"";
}

struct Csv {
    const GMatrixResults& r;
    std::vector<std::string> lines{"section,population,method,row,column,value,se,lower,upper,flag"};

    void row(const std::string& section, const std::string& scope, const std::string& method, const std::string& rowName,
             const std::string& columnName, double value, const std::string& se = "", const Interval* in = nullptr,
             const std::string& flag = "") {
        const bool ranged = in && in->defined;
        lines.push_back(field(section) + "," + field(scope) + "," + method + "," + field(rowName) + "," + field(columnName) +
                        "," + exact(value) + "," + se + "," + (ranged ? exact(in->lower) : "") + "," +
                        (ranged ? exact(in->upper) : "") + "," + field(flag));
    }
    void matrix(const std::string& section, const std::string& scope, const std::string& method, const Matrix& m,
                bool axesAsColumns = false) {
        for (int i = 0; i < m.rows(); ++i)
            for (int j = 0; j < m.cols(); ++j)
                row(section, scope, method, valueLabel(r, i), axesAsColumns ? decimalText(j + 1) : valueLabel(r, j), m(i, j));
    }
    static std::string se(bool defined, double x) { return defined ? exact(x) : ""; }
    static const Interval* intervalAt(const std::vector<Interval>& v, std::size_t i) { return i < v.size() ? &v[i] : nullptr; }

    void genetics(const std::string& scope, const NestedMoments& m, const GeneticSummary& g,
                  const std::vector<UnivariateReml>& reml, const std::vector<Interval>& h2, const std::vector<Interval>& gValues,
                  const std::vector<Interval>& heritableValues) {
        matrix("family_component", scope, "moment", g.family);
        matrix("within_component", scope, "moment", g.within);
        matrix("G", scope, "moment", g.G);
        matrix("P", scope, "moment", g.P);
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
            if (m.msWithin(c, c) > 0.0) row("F_families", scope, "moment", v, "", m.msFamily(c, c) / m.msWithin(c, c));
            if (g.h2Defined[u]) {
                row("h2", scope, "moment", v, "", g.h2[u], "", intervalAt(h2, u), ratioFlag(g.h2[u]));
                row("h2", scope, "truncated", v, "", truncated(g.h2[u]));
            }
            if (ur.fit.converged) {
                const bool bound = atBound(ur.fit.estimate.family(0, 0), ur.fit.estimate.within(0, 0));
                row("within_variance", scope, "reml", v, "", ur.fit.estimate.within(0, 0), se(ur.errors.defined, ur.errors.within));
                row("family_variance", scope, "reml", v, "", ur.fit.estimate.family(0, 0),
                    se(ur.errors.defined, ur.errors.family), nullptr, bound ? "at bound 0" : "");
                if (ur.h2Defined) row("h2", scope, "reml", v, "", ur.h2, se(ur.seH2Defined, ur.seH2), nullptr, ratioFlag(ur.h2));
                if (!ur.fit.estimate.among.empty()) {
                    row("population_variance", scope, "reml", v, "", ur.fit.estimate.among(0, 0),
                        se(ur.errors.defined, ur.errors.among), nullptr,
                        atBound(ur.fit.estimate.among(0, 0), ur.fit.estimate.within(0, 0)) ? "at bound 0" : "");
                    if (ur.qstDefined) row("QST", scope, "reml", v, "", ur.qst, se(ur.seQstDefined, ur.seQst));
                }
            }
        }
        for (std::size_t k = 0; k < g.gEigen.values.size(); ++k) {
            const std::string axis = decimalText(static_cast<long long>(k) + 1);
            row("G_eigenvalue", scope, "moment", axis, "", g.gEigen.values[k], "", intervalAt(gValues, k),
                g.gEigen.values[k] < 0.0 ? "negative" : "");
            row("G_eigenvalue", scope, "bent", axis, "", std::max(g.gEigen.values[k], 0.0));
        }
        matrix("G_eigenvector", scope, "moment", g.gEigen.vectors, true);
        if (g.heritableDefined) {
            for (std::size_t k = 0; k < g.heritable.values.size(); ++k) {
                const std::string d = decimalText(static_cast<long long>(k) + 1);
                row("heritable_h2", scope, "moment", d, "", g.heritableRaw.values[k], "", nullptr, ratioFlag(g.heritableRaw.values[k]));
                row("heritable_h2", scope, "bent", d, "", g.heritable.values[k], "", intervalAt(heritableValues, k));
            }
            matrix("heritable_direction", scope, "bent", g.heritable.vectors, true);
        }
    }

    void together(const std::string& scope, const MultivariateReml& t) {
        if (t.scores < 2) return;
        const std::string method = t.fit.converged ? "reml_together" : "reml_together_not_converged";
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
        row("QST_dimensions", "all", "moment", "", "", d.dims.count, "", nullptr, d.dims.why);
        if (d.qstDefined) {
            row("QST_multivariate", "all", "moment", "", "", d.qst, "", r.bootstrap.resamples > 0 ? &r.bootstrap.qst : nullptr,
                ratioFlag(d.qst));
            row("QST_multivariate", "all", "truncated", "", "", truncated(d.qst));
            row("QST_multivariate", "all", "bent", "", "", d.qstBent);
            for (std::size_t k = 0; k < d.canonical.size(); ++k)
                row("QST_canonical", "all", "moment", decimalText(static_cast<long long>(k) + 1), "", d.canonical[k]);
        }
    }

    void displacements() {
        if (!r.hasDisplacements) return;
        // x, y (and z in space) of each landmark, and its shifts.
        static const char* const kAxes[] = {"x", "y", "z"};
        static const char* const kShifts[] = {"dx", "dy", "dz"};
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

std::vector<std::string> gMatrixCsv(const GMatrixResults& r) {
    Csv csv{r};
    csv.row("counts", "all", "", "populations", "", r.populations);
    csv.row("counts", "all", "", "families", "", r.families);
    csv.row("counts", "all", "", "individuals", "", r.individuals);
    for (const PopulationGenetics& p : r.perPopulation) {
        csv.row("counts", p.key, "", "families", "", p.families);
        csv.row("counts", p.key, "", "individuals", "", p.individuals);
    }
    csv.genetics("all", r.moments, r.genetics, r.reml, r.bootstrap.h2, r.bootstrap.gValues, r.bootstrap.heritableValues);
    if (r.hasDivergence) csv.divergence();
    csv.together("all", r.multivariate);
    const std::vector<Interval> none;
    for (std::size_t i = 0; i < r.perPopulation.size(); ++i) {
        const PopulationGenetics& p = r.perPopulation[i];
        csv.genetics(p.key, p.moments, p.genetics, p.reml,
                     i < r.bootstrap.populationH2.size() ? r.bootstrap.populationH2[i] : none, none, none);
        csv.together(p.key, p.multivariate);
    }
    csv.displacements();
    return csv.lines;
}

}  // namespace kervano
