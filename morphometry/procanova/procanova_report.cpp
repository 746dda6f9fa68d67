// The plain-text report: prose lines, the flags, then one TAB-separated table per variable, so the
// results pane lines them up.
#include <algorithm>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "procanova.h"

namespace kervano {
namespace {

using Lines = std::vector<std::string>;

// Builds the text report from finished results without computing any statistics of its own.
// procAnovaReport gathers lines in order: header describes the data and the tests, flags explains
// the values that are missing or need care, and table prints each variable's lines, with the
// expected mean squares below them. The small formatters at the top fix how each kind of number
// looks, and orNa puts NA where a value is absent. Lines carry no line ending until the final
// join.
std::string sci(double x) { return formatNumber(finite(x), "Scientific"); }
// A ratio to four decimals; one that rounds to 0 from below reads 0.0000, not -0.0000.
std::string num(double x) { return formatNumber(finite(x > -0.00005 && x < 0.0 ? 0.0 : x), "##0.0000"); }
// Takes a fraction, not a percentage: 0.125 is shown as 12.5 followed by the percent sign.
std::string percent(double x) { return formatNumber(finite(100.0 * x), "0.0") + "%"; }
std::string count(long long n, const char* one, const char* many) { return decimalText(n) + " " + (n == 1 ? one : many); }

std::string orNa(const std::optional<double>& x, std::string (*format)(double)) { return x ? format(*x) : "NA"; }

const char* title(ProcAnovaVariable v) { return v == ProcAnovaVariable::Shape ? "Shape" : "Centroid size"; }
const char* scope(ProcAnovaVariable v) { return v == ProcAnovaVariable::Shape ? "shape" : "centroid size"; }

// Why a line has no degrees of freedom.
std::string noDegrees(const ProcAnovaResults& r, ProcAnovaTerm term) {
    // The residual case leaves the switch because its wording depends on whether there are
    // replicates; the other terms have one fixed reason each.
    switch (term) {
        case ProcAnovaTerm::Population: return "one population";
        case ProcAnovaTerm::Family: return "one family in every population";
        case ProcAnovaTerm::Individual: return "one individual in every family";
        case ProcAnovaTerm::Residual: break;
    }
    return r.replicates ? "one specimen of every individual" : "one specimen in every family";
}

void header(Lines& out, const ProcAnovaResults& r) {
    out.push_back("[KERVANO - PROCRUSTES ANOVA]");
    out.push_back("Dataset: " + r.dataset);
    std::string data = "Data: " + count(r.populations, "population", "populations") + ", " +
                       count(r.families, "family", "families") + ", " + count(r.individuals, "individual", "individuals");
    if (r.replicates) data += ", " + count(r.specimens, "specimen", "specimens") + " (replicate measurements)";
    out.push_back(data);
    out.push_back("Landmarks: " + decimalText(r.landmarks) + "; Procrustes fit in " +
                  count(r.iterations, "iteration", "iterations") +
                  (r.scaled ? ", scaled to unit centroid size after alignment" : ", not scaled after alignment"));
    out.push_back("Shape: squared Procrustes distances over the " + decimalText(r.shape.coordinates) +
                  " coordinates, about the mean of the aligned configurations");
    out.push_back("Centroid size: of the configurations as loaded, before the fit");
    // The formula shown is chosen by comparing the coordinates with three per landmark: 10
    // landmarks with 30 coordinates read 3k - 7, with 20 coordinates 2k - 4. The factor itself
    // comes from the table.
    out.push_back("Goodall's F: both degrees of freedom times " + decimalText(r.shape.goodallFactor) +
                  (r.shape.coordinates == 3 * r.landmarks ? " (3k - 7)" : " (2k - 4)") +
                  " for shape, as they are for centroid size");
    out.push_back(std::string("Error terms: population against family, family against ") +
                  (r.replicates ? "individual, individual against residual (the replicates: measurement error)"
                                : "residual"));
    if (r.permutations == 0) {
        out.push_back("Permutations: none");
    } else {
        out.push_back("Permutations: " + decimalText(r.permutations) + " per test, seed " +
                      decimalText(static_cast<long long>(r.seed)));
        out.push_back("  population: whole families exchanged among populations, each population keeping its number of families");
        out.push_back(std::string("  family: ") + (r.replicates ? "individuals with their replicates" : "individuals") +
                      " exchanged among the families of their own population, sizes kept");
        if (r.replicates)
            out.push_back("  individual: replicates exchanged among the individuals of their own family, sizes kept");
        out.push_back("  p permutation = (1 + #{F* >= F}) / (1 + N); Z = (ln F - mean ln F*) / sd ln F*");
    }
    out.push_back("Components: from the mean squares with the coefficients of the unbalanced nested design; "
                  "share: of their sum, a negative component counted as 0");
}

void flags(Lines& out, const ProcAnovaResults& r, const ProcAnovaTable& t) {
    const std::string v = scope(t.variable);
    // Without variation the cause is the same for every line, so one flag stands for them all and
    // the checks below are skipped.
    if (!t.varies) {
        out.push_back(v + ": the specimens do not vary: no F, test or share");
        return;
    }
    for (std::size_t l = 0; l < t.lines.size(); ++l) {
        const ProcAnovaLine& line = t.lines[l];
        const std::string at = v + ", " + termName(line.term) + ": ";
        // A line without degrees of freedom gets this flag alone; the checks after it would only
        // repeat the consequences.
        if (line.df == 0) {
            out.push_back(at + "no degrees of freedom (" + noDegrees(r, line.term) + ")");
            continue;
        }
        // The residual has no line below it and so no F to miss. Where the line below has no mean
        // square at all, the cause is its lack of degrees of freedom, which its own turn in this
        // loop reports; this flag is kept for an error mean square that exists but is 0.
        if (l + 1 < t.lines.size() && !line.F && t.lines[l + 1].MS)
            out.push_back(at + "the " + termName(t.lines[l + 1].term) + " mean square is 0: no F");
        if (line.negativeComponent())
            out.push_back(at + "the component is negative (" + sci(*line.component) + "): its share counted as 0");
    }
    for (const PermutationTest& test : t.tests) {
        const std::string at = v + ", " + termName(test.term) + ": ";
        if (test.unbounded > 0)
            out.push_back(at + count(test.unbounded, "permutation leaves", "permutations leave") + " no variation in the " +
                          termName(test.against) + " line: F* infinite, counted as at least F");
        if (!test.Z) out.push_back(at + "no Z: F or some F* is 0 or infinite, or ln F* does not vary");
    }
}

void table(Lines& out, const ProcAnovaTable& t) {
    out.push_back("");
    out.push_back(std::string("[") + title(t.variable) + "]");
    out.push_back("term\tSS\tdf\tMS\tF\tp Goodall\tp permutation\tZ\tcomponent\tshare");
    // The negative mark goes inside the component cell, before the TAB, so that each line keeps
    // its ten columns and the share stays under its heading.
    for (const ProcAnovaLine& line : t.lines)
        out.push_back(std::string(termName(line.term)) + "\t" + sci(line.SS) + "\t" + decimalText(line.df) + "\t" +
                      orNa(line.MS, sci) + "\t" + orNa(line.F, sci) + "\t" + orNa(line.pGoodall, sci) + "\t" +
                      orNa(line.pPermutation, num) + "\t" + orNa(line.Z, num) + "\t" + orNa(line.component, sci) +
                      (line.negativeComponent() ? " (negative)" : "") + "\t" + orNa(line.share, percent));
    out.push_back("total\t" + sci(t.totalSS) + "\t" + decimalText(t.totalDf));
    // Four lines mean that the individual level is present, so the last line, the residual, holds
    // the replicates. With three lines there is no measurement error to report.
    if (t.lines.size() == 4) {
        const ProcAnovaLine& replicates = t.lines.back();
        out.push_back("Measurement error: " + orNa(replicates.component, sci) + ", " + orNa(replicates.share, percent) +
                      " of the components (the residual: the variance among the replicates of an individual)");
        out.push_back("Repeatability: " + orNa(t.repeatability, num) +
                      " (the individual component over the individual and residual components)");
    }
    // E(MS) of every line with degrees of freedom, in the components of the lines at and below it.
    for (std::size_t l = 0; l < t.coefficients.size() && l + 1 < t.lines.size(); ++l) {
        std::string text = std::string("E(MS ") + termName(t.lines[l].term) + ") = residual";
        bool any = false;
        // Runs from the line just above the residual down to l itself. The test compares before it
        // decrements, so the unsigned index never wraps inside the body: with three lines and l =
        // 0, j starts at 2 and the body sees 1, then 0, giving the family term before the
        // population term. The min keeps j within both the coefficients and the lines.
        for (std::size_t j = std::min(t.coefficients[l].size(), t.lines.size() - 1); j-- > l;) {
            const std::optional<double>& c = t.coefficients[l][j];
            if (!c) continue;
            any = true;
            text += " + " + sci(*c) + " " + termName(t.lines[j].term);
        }
        // A line whose coefficients are all absent is left out, since the bare word residual would
        // read as a complete expectation.
        if (any) out.push_back(text);
    }
}

}  // namespace

std::string procAnovaReport(const ProcAnovaResults& r) {
    Lines out;
    header(out, r);
    // The flags are collected apart from the report because their number stands in the heading
    // above them.
    Lines flagged;
    flags(flagged, r, r.shape);
    flags(flagged, r, r.centroidSize);
    out.push_back("");
    out.push_back("[Flags: " + decimalText(static_cast<long long>(flagged.size())) + "]");
    if (flagged.empty()) out.push_back("none: every value of both tables could be computed");
    for (const std::string& f : flagged) out.push_back("- " + f);
    table(out, r.shape);
    table(out, r.centroidSize);
    std::string text;
    // Each line gets its ending here, the last one included, so the text ends with CR LF.
    for (const std::string& line : out) {
        text += line;
        text += "\r\n";
    }
    return text;
}

}  // namespace kervano
