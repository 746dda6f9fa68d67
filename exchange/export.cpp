// The exports: landmark data as TPS, CSV and points files, phenotype and score datasets, score axes and nested ANOVA
// runs as CSV tables.
#include <algorithm>
#include <functional>
#include <optional>
#include <type_traits>

#include "csv_text.h"
#include "output_files.h"
#include "imported_landmarks.h"

namespace kervano::exchange {
namespace {

// The parts of a data library key after its dataset part: "0.1.2.3" -> "1.2.3" and {1, 2, 3}.
std::string shortKey(const std::string& key) {
    // The cut is at the first dot only, so later dots stay in the result; a key without a dot
    // comes back whole.
    const std::size_t dot = key.find('.');
    return dot == std::string::npos ? key : key.substr(dot + 1);
}

// Gives four cells in the order population, family, individual, key. A key that keyOfId cannot
// read as numbers gets NA in the first three, but its text is still kept in the fourth.
std::vector<std::string> keyColumns(const std::string& key) {
    const std::string k = shortKey(key);
    if (const auto numbers = keyOfId(k))
        return {std::to_string(numbers->p), std::to_string(numbers->f), std::to_string(numbers->i), k};
    return {"NA", "NA", "NA", k};
}

std::string flag(bool on) { return on ? "TRUE" : "FALSE"; }

// The limits 0 and 1 themselves count as inside. NaN fails both comparisons, so it is reported as
// not outside.
bool outside01(double x) { return x < 0.0 || x > 1.0; }

}  // namespace

namespace {

// One individual's configuration as the exports read it: k landmarks of d coordinates.
struct Configuration {
    // A reference into the dataset, so a Configuration must not outlive the dataset it was made
    // from.
    const std::string& key;
    std::size_t k = 0;
    int d = 2;
    // Takes a zero-based landmark and coordinate. The function holds a reference to the dataset's
    // points or to an aligned matrix, not a copy of them.
    std::function<double(int, int)> at;
};

// Calls visit(configuration) for every individual in dataset order, its points those of aligned
// when given (k x d each, shaped as the dataset).
template <class Dataset, class Visit>
void forEachConfiguration(const Dataset& dataset, int d, const std::vector<T_MorfoPop>* aligned, Visit visit) {
    const auto mismatch = [] {
        throw ExchangeError("the aligned configurations do not match the landmark data; run rwa or uniform again");
    };
    // Sizes are compared at each level before aligned is indexed there, since the indexing itself
    // has no bounds check. A mismatch deep in the data can therefore be thrown after earlier
    // individuals were already visited.
    if (aligned && aligned->size() != dataset.Population.size()) mismatch();
    for (std::size_t p = 0; p < dataset.Population.size(); ++p) {
        const auto& families = dataset.Population[p].Family;
        if (aligned && (*aligned)[p].MFam.size() != families.size()) mismatch();
        for (std::size_t f = 0; f < families.size(); ++f) {
            const auto& individuals = families[f].Individual;
            if (aligned && (*aligned)[p].MFam[f].MIndiv.size() != individuals.size()) mismatch();
            for (std::size_t i = 0; i < individuals.size(); ++i) {
                const auto& points = individuals[i].Points;
                std::size_t k = 0;
                std::function<double(int, int)> at;
                // The two dataset types store Points differently, one as a matrix with rows and
                // the other as a list of x and y pairs, so only the branch that fits the type is
                // compiled.
                if constexpr (std::is_same_v<Dataset, LandmarkDataset>) {
                    k = static_cast<std::size_t>(points.rows());
                    at = [&points](int r, int c) { return points(r, c); };
                } else {
                    k = points.size();
                    // Any column other than 0 reads y, so this kind of dataset must be visited
                    // with d = 2.
                    at = [&points](int r, int c) { return c == 0 ? points[static_cast<std::size_t>(r)].x
                                                                 : points[static_cast<std::size_t>(r)].y; };
                }
                // Only the coordinates are replaced; key and k still come from the dataset, which
                // is why the matrix must have exactly k rows and d columns.
                if (aligned) {
                    const Matrix& m = (*aligned)[p].MFam[f].MIndiv[i].Matrixpoints;
                    if (m.rows() != static_cast<int>(k) || m.cols() != d) mismatch();
                    at = [&m](int r, int c) { return m(r, c); };
                }
                visit(Configuration{individuals[i].Key, k, d, std::move(at)});
            }
        }
    }
}

// Landmark r of c as "x y" or "x y z", then end.
void appendPointLine(std::string& text, const Configuration& c, std::size_t r, const char* end) {
    for (int a = 0; a < c.d; ++a) {
        if (a > 0) text += ' ';
        appendShortest(text, c.at(static_cast<int>(r), a));
    }
    text += end;
}

// Builds one TPS record per individual and counts the landmarks on curves as the last ones. With k
// = 10 and curvePoints {4, 3}, fixed is 3: rows 0 to 2 go under LM=3, then CURVES=2, rows 3 to 6
// under POINTS=4, rows 7 to 9 under POINTS=3, and the ID line closes the record.
template <class Dataset>
std::string tpsOf(const Dataset& dataset, int d, const std::vector<T_MorfoPop>* aligned,
                  const std::vector<int>& curvePoints) {
    std::size_t onCurves = 0;
    for (int n : curvePoints) onCurves += static_cast<std::size_t>(n);
    std::string text;
    forEachConfiguration(dataset, d, aligned, [&](const Configuration& c) {
        // Must come before the subtraction: both numbers are unsigned, so a larger onCurves would
        // wrap round to a huge count of fixed landmarks.
        if (onCurves > c.k)
            throw ExchangeError("individual " + shortKey(c.key) +
                                " has fewer landmarks than its curves hold; open the data the curves belong to");
        const std::size_t fixed = c.k - onCurves;
        const auto point = [&](std::size_t r) { appendPointLine(text, c, r, "\n"); };
        text += (d == 3 ? "LM3=" : "LM=") + std::to_string(fixed) + "\n";
        std::size_t r = 0;
        for (; r < fixed; ++r) point(r);
        if (!curvePoints.empty()) {
            text += "CURVES=" + std::to_string(curvePoints.size()) + "\n";
            // r runs on from the fixed landmarks and across the curves, so each landmark is
            // written exactly once.
            for (int n : curvePoints) {
                text += "POINTS=" + std::to_string(n) + "\n";
                for (int m = 0; m < n; ++m) point(r++);
            }
        }
        text += "ID=" + shortKey(c.key) + "\n";
    });
    return text;
}

// The header is made at the first individual, because the landmark count is not known before then.
// A dataset without individuals thus gives an empty text, without even a header.
template <class Dataset>
std::string csvOf(const Dataset& dataset, int d, const std::vector<T_MorfoPop>* aligned) {
    std::string text;
    bool first = true;
    forEachConfiguration(dataset, d, aligned, [&](const Configuration& c) {
        if (first) {
            std::vector<std::string> header{"key", "population", "family", "individual"};
            // Landmark numbers in the header start at 1, with the coordinates of a landmark side
            // by side: x1, y1, x2, y2 for d = 2.
            for (std::size_t r = 1; r <= c.k; ++r)
                for (int a = 0; a < d; ++a) header.push_back(std::string(1, static_cast<char>('x' + a)) + std::to_string(r));
            text += csvLine(header);
            first = false;
        }
        std::vector<std::string> row = keyColumns(c.key);
        // Rotating the reversed range by one moves the last cell to the front: {1, 2, 3, 1.2.3}
        // becomes {1.2.3, 1, 2, 3}, which matches the header order.
        std::rotate(row.rbegin(), row.rbegin() + 1, row.rend());  // the key first: import takes it as the id
        for (std::size_t r = 0; r < c.k; ++r)
            for (int a = 0; a < d; ++a) row.push_back(shortestText(c.at(static_cast<int>(r), a)));
        text += csvLine(row);
    });
    return text;
}

// Writes a marker line that tells 3D from 2D, then each individual's key followed by its
// landmarks. Lines end in CR LF here, while the TPS text uses a plain LF.
template <class Dataset>
std::string pointsOf(const Dataset& dataset, int d) {
    std::string text = d == 3 ? "[KERVANO-POINTS-3D]\r\n" : "[KERVANO-POINTS]\r\n";
    forEachConfiguration(dataset, d, nullptr, [&](const Configuration& c) {
        text += shortKey(c.key) + "\r\n";
        for (std::size_t r = 0; r < c.k; ++r) appendPointLine(text, c, r, "\r\n");
    });
    return text;
}

}  // namespace

std::string tpsText(const T_MetaPopulation& dataset, const std::vector<T_MorfoPop>* aligned,
                    const std::vector<int>& curvePoints) {
    return tpsOf(dataset, 2, aligned, curvePoints);
}

std::string tpsText(const LandmarkDataset& dataset, const std::vector<T_MorfoPop>* aligned,
                    const std::vector<int>& curvePoints) {
    return tpsOf(dataset, dataset.Dimension, aligned, curvePoints);
}

std::string landmarksCsv(const T_MetaPopulation& dataset, const std::vector<T_MorfoPop>* aligned) {
    return csvOf(dataset, 2, aligned);
}

std::string landmarksCsv(const LandmarkDataset& dataset, const std::vector<T_MorfoPop>* aligned) {
    return csvOf(dataset, dataset.Dimension, aligned);
}

// Returns the curve sizes for tpsText, or nothing when the curves do not fit the layout written
// there: open curves that fill the last landmarks in order, with exactly their inner points as
// sliders. For 10 landmarks, curves {3, 4, 5, 6} and {7, 8, 9} with sliders {4, 5, 8} give {4, 3}.
std::optional<std::vector<int>> tpsCurves(const DataNotes& notes, int landmarks) {
    if (notes.curves.empty()) return std::nullopt;
    std::vector<int> sizes, interior;
    // The -1 only avoids reading the front of an empty curve; the loop then turns that curve down
    // for having fewer than 3 points.
    int next = notes.curves.front().points.empty() ? -1 : notes.curves.front().points.front();
    for (const LandmarkCurve& curve : notes.curves) {
        if (curve.closed || curve.points.size() < 3) return std::nullopt;
        for (std::size_t i = 0; i < curve.points.size(); ++i) {
            // next carries over from one curve to the following one, so a gap, a changed order or
            // a point shared by two curves ends in no result.
            if (curve.points[i] != next++) return std::nullopt;
            if (i > 0 && i + 1 < curve.points.size()) interior.push_back(curve.points[i]);
        }
        sizes.push_back(static_cast<int>(curve.points.size()));
    }
    // Sorted in a copy, since interior is already ascending and the comparison below goes element
    // by element. A slider listed twice makes the two lists differ.
    std::vector<int> sliders = notes.sliders;
    std::sort(sliders.begin(), sliders.end());
    // Landmark numbers are zero-based, so next equals the landmark count only if the last curve
    // ends at the last landmark.
    if (next != landmarks || sliders != interior) return std::nullopt;
    return sizes;
}

std::string pointsFileText(const T_MetaPopulation& dataset) { return pointsOf(dataset, 2); }

std::string pointsFileText(const LandmarkDataset& dataset) { return pointsOf(dataset, dataset.Dimension); }

// position counts from 1. A lone centroid size is plain CS, and further columns become CS2, CS3
// and so on.
std::string valueName(ValueKind kind, std::size_t position) {
    const std::string m = std::to_string(position);
    switch (kind) {
        case ValueKind::CentroidSize: return position == 1 ? "CS" : "CS" + m;
        case ValueKind::RelativeWarps: return "RW" + m;
        case ValueKind::Uniform: return "U" + m;
        case ValueKind::Values: break;
    }
    return "value" + m;
}

std::string valuesCsv(const T_MetaPhenoPop& dataset, ValueKind kind) {
    // A first pass finds the longest list of values, so that the header and all rows get the same
    // width; shorter individuals are filled up with missing values.
    std::size_t columns = 0;
    for (const auto& pop : dataset.PhenoPop)
        for (const auto& fam : pop.PhenoFam)
            for (const auto& ind : fam.PhenoIndiv) columns = std::max(columns, ind.Phenotypes.size());
    std::vector<std::string> header{"population", "family", "individual", "key"};
    for (std::size_t m = 1; m <= columns; ++m) header.push_back(valueName(kind, m));
    std::string text = csvLine(header);
    for (const auto& pop : dataset.PhenoPop)
        for (const auto& fam : pop.PhenoFam)
            for (const auto& ind : fam.PhenoIndiv) {
                std::vector<std::string> row = keyColumns(ind.Key);
                for (std::size_t m = 0; m < columns; ++m)
                    row.push_back(csvNumber(m < ind.Phenotypes.size() ? std::optional(ind.Phenotypes[m].Value) : std::nullopt));
                text += csvLine(row);
            }
    return text;
}

// An axis's share is its squared singular value over the sum of all squares, including axes that
// are not written. Values {4, 3} give 64 and 36 percent; with axes = 1 only the 64 appears, so the
// cumulative column can end below 100.
std::string axesCsv(ValueKind kind, const std::vector<double>& singularValues, std::size_t axes) {
    double total = 0.0;
    for (const double w : singularValues) total += w * w;
    std::string text = csvLine({"axis", "singular_value", "percent", "cumulative_percent"});
    double cumulative = 0.0;
    for (std::size_t m = 0; m < axes && m < singularValues.size(); ++m) {
        const double w = singularValues[m];
        // With no values, or only zeros, there is nothing to divide by, so the percentages are
        // left missing.
        const std::optional<double> percent = total > 0.0 ? std::optional(100.0 * (w * w / total)) : std::nullopt;
        if (percent) cumulative += *percent;
        text += csvLine({valueName(kind, m + 1), shortestText(w), csvNumber(percent),
                         csvNumber(percent ? std::optional(cumulative) : std::nullopt)});
    }
    return text;
}

std::string anovaCsv(const AnovaCsv& run) {
    std::string text = csvLine({"design", "trait", "population", "individuals", "families", "df_among_populations",
                                "df_among_families", "df_within_families", "ms_among_populations", "ms_among_families",
                                "ms_within_families", "v_among_populations", "v_among_families", "v_within_families",
                                "f_among_populations", "f_among_families", "heritability", "qst", "negative_component",
                                "outside_0_1"});
    // figures must hold 13 entries in header order, from df_among_populations to qst; with the
    // five cells before and two flags after, they make up the 20 columns.
    const auto row = [&](const std::string& population, long individuals, long families,
                         const std::vector<std::optional<double>>& figures, const std::string& negative,
                         const std::string& outside) {
        std::vector<std::string> fields{run.design, run.trait, population, std::to_string(individuals), std::to_string(families)};
        for (const auto& x : figures) fields.push_back(csvNumber(x));
        fields.push_back(negative);
        fields.push_back(outside);
        text += csvLine(fields);
    };
    const std::optional<double> na;
    long individuals = 0, families = 0;
    const auto& pops = run.dataset.PhenoPop;
    for (std::size_t u = 0; u < run.table.Populations.size(); ++u) {
        const T_PopulationSums& t = run.table.Populations[u];
        individuals += t.Individuals;
        families += t.Families;
        // at() throws if the per-population results are shorter than the table, instead of reading
        // past their end.
        const double vb = run.populations.Vb.at(u), h = run.populations.Heritability.at(u);
        // Figures that exist only between populations are passed as na to keep the columns in
        // place. A population missing from the dataset is named by its position, counted from 1.
        row(u < pops.size() ? shortKey(pops[u].Key) : std::to_string(u + 1), t.Individuals, t.Families,
            {na, t.AmongFam.df, t.Within.df, na, t.AmongFam.MS, t.Within.MS, na, vb, run.populations.Verr.at(u), na,
             run.populations.FRatio.at(u), h, na},
            flag(vb < 0.0), flag(outside01(h)));
    }
    // Without a pooled analysis the closing row still gives the total counts, but its 13 figures
    // are missing and both flags are NA rather than FALSE.
    if (!run.table.Pooled) {
        row("all", individuals, families, std::vector<std::optional<double>>(13), "NA", "NA");
        return text;
    }
    const T_AnovaTable& t = run.table;
    const T_MetaPopAnova& a = run.all;
    const auto& h = run.pooledHeritability;
    // Either negative component among populations or families sets the first flag. The second
    // looks at heritability only when there is one, and at QST in every case.
    row("all", individuals, families,
        {t.AmongPop.df, t.AmongFam.df, t.Within.df, t.AmongPop.MS, t.AmongFam.MS, t.Within.MS, a.VAmongPop, a.VAmongFam,
         a.VWithin, a.FAmongPop, a.FAmongFam, h, a.QST},
        flag(a.VAmongPop < 0.0 || a.VAmongFam < 0.0), flag((h && outside01(*h)) || outside01(a.QST)));
    return text;
}

std::string axesPath(const std::string& csvPath) { return besides(csvPath, ".axes.csv"); }

}  // namespace kervano::exchange
