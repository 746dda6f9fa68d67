// The plain-text report, laid out as the G matrix report: a header, the flags, then TAB-separated
// tables the results pane lines up.
#include <algorithm>

#include "animal.h"
#include "platform/platform.h"

namespace kervano {

namespace {

using Lines = std::vector<std::string>;

using mv::count;
using mv::num;
using mv::percent;
using mv::sci;

// Builds the comma-separated labels of the given column numbers. They go straight to
// animalValueLabel, so they must be the dataset's column numbers, not positions in r.columns.
std::string listed(const AnimalResults& r, const std::vector<int>& columns) {
    std::string s;
    for (int c : columns) s += (s.empty() ? "" : ", ") + animalValueLabel(r, c);
    return s;
}

std::string joined(const std::vector<std::string>& parts) {
    std::string s;
    for (const std::string& p : parts) s += (s.empty() ? "" : ", ") + p;
    return s;
}

// Writes one titled, TAB-separated table. Row i takes the label of r.columns[i], so m may have no
// more rows than there are analysed columns; the joint matrices meet this because that fit covers
// the first scores of r.columns in order. With axesAsColumns the columns are numbered 1, 2, ...
// instead, since a matrix of eigenvectors has one value per row but one axis per column. The
// header opens with a TAB to leave the cell above the row labels empty.
void matrix(Lines& out, const AnimalResults& r, const std::string& title, const Matrix& m, bool axesAsColumns = false) {
    out.push_back(title);
    std::string head;
    for (int c = 0; c < m.cols(); ++c) head += "\t" + (axesAsColumns ? decimalText(c + 1) : animalValueLabel(r, r.columns[static_cast<std::size_t>(c)]));
    out.push_back(head);
    for (int i = 0; i < m.rows(); ++i) {
        std::string line = animalValueLabel(r, r.columns[static_cast<std::size_t>(i)]);
        for (int j = 0; j < m.cols(); ++j) line += "\t" + sci(m(i, j));
        out.push_back(line);
    }
}

// Writes the part that describes the input and the method. Lines that apply only to some analyses
// (constant columns, an ids file, animals outside the pedigree, aliased effects, a joint fit) are
// left out entirely when there is nothing to tell.
void header(Lines& out, const AnimalResults& r) {
    const PedigreeSummary& s = r.pedigree;
    out.push_back("[KERVANO - Animal model]");
    out.push_back("Dataset: " + r.dataset + (r.shapeScores ? " (shape scores)" : " (phenotype values)"));
    out.push_back("Analysed: " + std::string(r.shapeScores ? "scores " : "values ") + columnsText(r.columns) + " (" +
                  decimalText(static_cast<long long>(r.columns.size())) + "); " + (r.shapeScores ? "RW" : "V") +
                  "n names value n");
    if (!r.constant.empty()) out.push_back("Left out: " + listed(r, r.constant) + ": they do not vary");
    out.push_back("Pedigree: " + escapedText(r.pedigreeFile));
    out.push_back("Animals: " + decimalText(s.animals) + ", " + count(s.founders, "founder", "founders") + " (no known parent), " +
                  decimalText(s.oneParent) + " with one known parent, " + count(s.generations, "generation", "generations"));
    out.push_back("Inbreeding: " + count(s.inbred, "inbred animal", "inbred animals") + ", mean F " + num(s.meanF) +
                  ", largest F " + num(s.maxF));
    if (!r.idsFile.empty())
        out.push_back("Specimen ids: " + escapedText(r.idsFile) +
                      (r.idsUnmatched > 0 ? " (" + count(r.idsUnmatched, "entry names", "entries name") + " no specimen of the dataset)"
                                          : std::string()));
    out.push_back("Records: " + count(r.records, "individual", "individuals") + " with values in " +
                  count(r.populations, "population", "populations"));
    if (r.outsidePedigree > 0)
        out.push_back("Not in the pedigree: " + count(r.outsidePedigree, "individual", "individuals") +
                      ", taken as animals of unknown parents");
    out.push_back("Fixed effects: " + joined(r.fixedEffects));
    if (!r.aliased.empty()) out.push_back("Left out as aliased with those before: " + joined(r.aliased));
    out.push_back("Model: y = Xb + Za + e, a ~ N(0, V_A A), e ~ N(0, V_E I), A from the pedigree");
    out.push_back("REML: average information steps on the sparse mixed-model equations, EM steps");
    out.push_back("  where a step leaves the parameter space; standard errors from the inverse AI");
    out.push_back("  matrix, h2 = V_A / (V_A + V_E) by the delta method");
    // Written for a single score with n records. For p scores fitted together the count n - r
    // becomes p (n - r), and V and X cover all the scores.
    out.push_back("Log-likelihood: lme4's REML criterion, -1/2 [(n - r) log 2pi + log|V|");
    out.push_back("  + log|X'V^-1 X| + y'Py] (no log|X'X| term)");
    // V_A = 0 lies on the edge of its range, so under the null about half of the ratios are 0. The
    // p value is then half the chi2(1) tail: a ratio of 2.71, with a tail of 0.10, gives 0.05.
    out.push_back("Test of V_A = 0: the likelihood ratio against the 50:50 mixture of chi2(0)");
    out.push_back("  and chi2(1)");
    // The joint fit takes the leading r.joint.scores columns, which must not exceed
    // r.columns.size() for this range to be valid. Fewer than two scores means there was no joint
    // fit.
    if (r.joint.scores >= 2)
        out.push_back("Together: " + listed(r, std::vector<int>(r.columns.begin(), r.columns.begin() + r.joint.scores)) +
                      " (at most " + decimalText(kAnimalJointScores) + ")");
}

// Collects the warnings without a heading, because the caller prints their number in the section
// title. A score gets at most one flag, and so does the joint fit: each chain goes from the
// condition that matters most to the least.
Lines flags(const AnimalResults& r) {
    Lines out;
    if (r.outsidePedigree > 0)
        out.push_back(count(r.outsidePedigree, "individual with values is", "individuals with values are") +
                      " not in the pedigree: each is an animal of unknown parents");
    for (const AnimalScoreFit& s : r.alone) {
        const std::string v = animalValueLabel(r, s.column);
        // Convergence comes first, as the bounds say nothing about a search that did not finish.
        // V_E is judged relative to V_A + V_E, so the units do not matter: V_A = 2 with V_E = 1e-5
        // falls under the limit of about 2e-5 and is flagged.
        if (!s.converged)
            out.push_back(v + ": REML did not converge in " + decimalText(s.iterations) + " steps: no estimates");
        else if (s.atBound)
            out.push_back(v + ": REML puts V_A at its bound 0: its standard error does not apply");
        else if (s.ve < 1e-5 * (s.va + s.ve))
            out.push_back(v + ": REML puts V_E at its bound 0 (h2 = 1): the standard errors do not apply");
    }
    if (r.joint.scores >= 2) {
        // The tests below rely on eigenvalues sorted from largest to smallest. If the first
        // heritability is under the limit, no direction reaches it. G counts as nearly singular
        // when its last eigenvalue is below 1e-6 of its first: 4 and 1e-6 are flagged, as the
        // limit is 4e-6. Clamping the first at 0 keeps the limit from turning negative.
        const mv::GeneticSummary& g = r.joint.genetics;
        if (!r.joint.converged)
            out.push_back("together: REML did not converge: its estimates are where the search stopped");
        else if (g.heritableDefined && !g.heritable.values.empty() && g.heritable.values.front() < kAnimalLeastHeritability)
            out.push_back("together: REML puts G at 0, no direction of the values has additive genetic variance: the "
                          "genetic axes and the heritable directions do not apply");
        else if (!r.joint.genetics.gEigen.values.empty() &&
                 r.joint.genetics.gEigen.values.back() < 1e-6 * std::max(r.joint.genetics.gEigen.values.front(), 0.0))
            out.push_back("together: G is singular or nearly so: its smallest eigenvalue is " +
                          sci(r.joint.genetics.gEigen.values.back()));
    }
    return out;
}

// One row of eleven cells per score. A score that did not converge gets nine dashes between its
// label and its step count, so the columns still line up.
void aloneSection(Lines& out, const AnimalResults& r) {
    out.push_back("");
    out.push_back("[Each score alone]");
    out.push_back("value\tV_A\tSE\tV_E\tSE\th2\tSE\tlog-likelihood\tLR V_A = 0\tp\tsteps");
    for (const AnimalScoreFit& s : r.alone) {
        std::string line = animalValueLabel(r, s.column);
        if (!s.converged) {
            out.push_back(line + "\t-\t-\t-\t-\t-\t-\t-\t-\t-\t" + decimalText(s.iterations));
            continue;
        }
        // At the bound V_A = 0 the standard errors of V_A and h2 become dashes, while that of V_E
        // is still printed.
        const bool se = s.seDefined, seA = se && !s.atBound;
        line += "\t" + sci(s.va) + "\t" + (seA ? sci(s.seVa) : "-") + "\t" + sci(s.ve) + "\t" + (se ? sci(s.seVe) : "-") + "\t" +
                num(s.h2) + "\t" + (seA ? num(s.seH2) : "-") + "\t" + sci(s.logLik) + "\t" + num(s.lr) + "\t" + sci(s.pValue) +
                "\t" + decimalText(s.iterations);
        out.push_back(line);
    }
}

// Writes the tables of the joint fit, or nothing if fewer than two scores were fitted together. A
// search that did not converge but left matrices is still printed in full, with its state in the
// Search line.
void jointSection(Lines& out, const AnimalResults& r) {
    const AnimalJointFit& j = r.joint;
    if (j.scores < 2) return;
    out.push_back("");
    out.push_back("[" + std::string(r.shapeScores ? "Scores " : "Values ") +
                  columnsText(std::vector<int>(r.columns.begin(), r.columns.begin() + j.scores)) + " together]");
    // Everything below reads the matrices and their eigenvalues, so an empty G has to end the
    // section here.
    if (j.G.empty()) {
        out.push_back("Search: no estimates");
        return;
    }
    out.push_back(std::string("Search: ") + (j.converged ? "converged" : "did not converge") + " after " +
                  count(j.iterations, "step", "steps") + " (" + decimalText(j.emSteps) + " EM); REML log-likelihood = " +
                  sci(j.logLik));
    matrix(out, r, "G, the additive genetic covariance (REML)", j.G);
    if (j.seDefined) matrix(out, r, "Standard errors of G", j.seG);
    matrix(out, r, "R, the residual covariance (REML)", j.R);
    if (j.seDefined) matrix(out, r, "Standard errors of R", j.seR);
    matrix(out, r, "P = G + R", j.genetics.P);
    out.push_back("value\th2\tSE");
    for (int i = 0; i < j.scores; ++i)
        out.push_back(animalValueLabel(r, r.columns[static_cast<std::size_t>(i)]) + "\t" + num(j.h2[static_cast<std::size_t>(i)]) +
                      "\t" + (j.seDefined ? num(j.seH2[static_cast<std::size_t>(i)]) : "-"));

    const mv::GeneticSummary& g = j.genetics;
    // Negative eigenvalues count as 0 here, so shares stay between 0 and 100% and the cumulative
    // share ends at 100%. Eigenvalues 3, 1 and -1e-9 give shares of 75%, 25% and 0%, while the
    // eigenvalue column still shows -1e-9. If none is positive, total is 0 and dashes replace the
    // division.
    double total = 0.0;
    for (double l : g.gEigen.values) total += std::max(l, 0.0);
    out.push_back("Genetic axes: the eigenvalues of G, and the share of the genetic variance along each");
    out.push_back("axis\teigenvalue\tshare\tcumulative");
    double cumulative = 0.0;
    for (std::size_t k = 0; k < g.gEigen.values.size(); ++k) {
        const double l = std::max(g.gEigen.values[k], 0.0);
        cumulative += l;
        out.push_back(decimalText(static_cast<long long>(k) + 1) + "\t" + sci(g.gEigen.values[k]) + "\t" +
                      (total > 0.0 ? percent(l / total) : "-") + "\t" + (total > 0.0 ? percent(cumulative / total) : "-"));
    }
    matrix(out, r, "The genetic axes (eigenvectors of G, one column each)", g.gEigen.vectors, true);
    // P^-1 G needs an invertible P. These directions are the last part of the section, so
    // returning here drops nothing else.
    if (!g.heritableDefined) {
        out.push_back("Heritable directions: none, P is singular");
        return;
    }
    // A direction v with G v = l P v has v'Gv / v'Pv = l, which is why an eigenvalue can be read
    // as the heritability of the combination v.
    out.push_back("Heritable directions: the eigenvalues of P^-1 G, each the h2 of its direction;");
    out.push_back("  the first is the most heritable direction");
    out.push_back("direction\th2");
    for (std::size_t k = 0; k < g.heritable.values.size(); ++k)
        out.push_back(decimalText(static_cast<long long>(k) + 1) + "\t" + num(g.heritable.values[k]));
    matrix(out, r, "The heritable directions (eigenvectors of P^-1 G, unit length, one column each)", g.heritable.vectors, true);
}

// The genetic axes of relative-warp scores fitted together as landmark displacements, laid out
// as the G matrix report gives them.
void displacementSection(Lines& out, const AnimalResults& r) {
    const AnimalDisplacements& d = r.displacements;
    // Three cases: undefined without a note leaves no trace in the report, undefined with a note
    // prints the reason, and defined prints the tables.
    if (!d.defined && d.note.empty()) return;
    out.push_back("");
    if (!d.defined) {
        out.push_back("[Landmark displacements: none]");
        out.push_back("Why: " + d.note);
        return;
    }
    // front() needs at least one heritable value, so d.defined may be set only when the joint fit
    // has its heritable directions.
    const Lines lines = mv::displacementLines(d.warps, d.geneticAxis, d.geneticAxisScale, d.heritableDirection,
                                              r.joint.genetics.heritable.values.front(), d.heritableDirectionScale);
    out.insert(out.end(), lines.begin(), lines.end());
}

}  // namespace

// Puts the sections in their reading order. Each section after the flags pushes its own leading
// blank line, so one that prints nothing leaves no gap; the blank line before the flags is pushed
// here.
std::vector<std::string> animalModelReport(const AnimalResults& r) {
    Lines out;
    header(out, r);
    const Lines flagged = flags(r);
    out.push_back("");
    out.push_back("[Flags: " + decimalText(static_cast<long long>(flagged.size())) + "]");
    if (flagged.empty()) out.push_back("none: every estimate lies where it can");
    for (const std::string& f : flagged) out.push_back("- " + f);
    aloneSection(out, r);
    jointSection(out, r);
    displacementSection(out, r);
    return out;
}

}  // namespace kervano
