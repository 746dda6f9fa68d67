// The exports: landmark data as TPS, phenotype and score datasets, score axes and nested ANOVA
// runs as CSV tables.
#include <algorithm>
#include <optional>

#include "csv_text.h"
#include "output_files.h"
#include "imported_landmarks.h"

namespace kervano::exchange {
namespace {

// The parts of a data library key after its dataset part: "0.1.2.3" -> "1.2.3" and {1, 2, 3}.
std::string shortKey(const std::string& key) {
    const std::size_t dot = key.find('.');
    return dot == std::string::npos ? key : key.substr(dot + 1);
}

std::vector<std::string> keyColumns(const std::string& key) {
    const std::string k = shortKey(key);
    if (const auto numbers = keyOfId(k))
        return {std::to_string(numbers->p), std::to_string(numbers->f), std::to_string(numbers->i), k};
    return {"NA", "NA", "NA", k};
}

std::string flag(bool on) { return on ? "TRUE" : "FALSE"; }

bool outside01(double x) { return x < 0.0 || x > 1.0; }

}  // namespace

std::string tpsText(const T_MetaPopulation& dataset, const std::vector<T_MorfoPop>* aligned,
                    const std::vector<int>& curvePoints) {
    const auto mismatch = [] {
        throw ExchangeError("the aligned configurations do not match the landmark data; run rwa or uniform again");
    };
    std::size_t onCurves = 0;
    for (int n : curvePoints) onCurves += static_cast<std::size_t>(n);
    if (aligned && aligned->size() != dataset.Population.size()) mismatch();
    std::string text;
    for (std::size_t p = 0; p < dataset.Population.size(); ++p) {
        const auto& families = dataset.Population[p].Family;
        if (aligned && (*aligned)[p].MFam.size() != families.size()) mismatch();
        for (std::size_t f = 0; f < families.size(); ++f) {
            const auto& individuals = families[f].Individual;
            if (aligned && (*aligned)[p].MFam[f].MIndiv.size() != individuals.size()) mismatch();
            for (std::size_t i = 0; i < individuals.size(); ++i) {
                const auto& points = individuals[i].Points;
                const Matrix* m = aligned ? &(*aligned)[p].MFam[f].MIndiv[i].Matrixpoints : nullptr;
                if (m && (m->rows() != static_cast<int>(points.size()) || m->cols() != 2)) mismatch();
                if (onCurves > points.size())
                    throw ExchangeError("individual " + shortKey(individuals[i].Key) +
                                        " has fewer landmarks than its curves hold; open the data the curves belong to");
                const std::size_t fixed = points.size() - onCurves;
                const auto point = [&](std::size_t k) {
                    const int r = static_cast<int>(k);
                    appendShortest(text, m ? (*m)(r, 0) : points[k].x);
                    text += ' ';
                    appendShortest(text, m ? (*m)(r, 1) : points[k].y);
                    text += '\n';
                };
                text += "LM=" + std::to_string(fixed) + "\n";
                std::size_t k = 0;
                for (; k < fixed; ++k) point(k);
                if (!curvePoints.empty()) {
                    text += "CURVES=" + std::to_string(curvePoints.size()) + "\n";
                    for (int n : curvePoints) {
                        text += "POINTS=" + std::to_string(n) + "\n";
                        for (int c = 0; c < n; ++c) point(k++);
                    }
                }
                text += "ID=" + shortKey(individuals[i].Key) + "\n";
            }
        }
    }
    return text;
}

std::optional<std::vector<int>> tpsCurves(const DataNotes& notes, int landmarks) {
    if (notes.curves.empty()) return std::nullopt;
    std::vector<int> sizes, interior;
    int next = notes.curves.front().points.empty() ? -1 : notes.curves.front().points.front();
    for (const LandmarkCurve& curve : notes.curves) {
        if (curve.closed || curve.points.size() < 3) return std::nullopt;
        for (std::size_t i = 0; i < curve.points.size(); ++i) {
            if (curve.points[i] != next++) return std::nullopt;
            if (i > 0 && i + 1 < curve.points.size()) interior.push_back(curve.points[i]);
        }
        sizes.push_back(static_cast<int>(curve.points.size()));
    }
    std::vector<int> sliders = notes.sliders;
    std::sort(sliders.begin(), sliders.end());
    if (next != landmarks || sliders != interior) return std::nullopt;
    return sizes;
}

std::string pointsFileText(const T_MetaPopulation& dataset) {
    std::string text = "[KERVANO-POINTS]\r\n";
    for (const T_Population& pop : dataset.Population)
        for (const T_Family& fam : pop.Family)
            for (const T_Individual2& ind : fam.Individual) {
                text += shortKey(ind.Key) + "\r\n";
                for (const T_Point2& p : ind.Points) {
                    appendShortest(text, p.x);
                    text += ' ';
                    appendShortest(text, p.y);
                    text += "\r\n";
                }
            }
    return text;
}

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

std::string axesCsv(ValueKind kind, const std::vector<double>& singularValues, std::size_t axes) {
    double total = 0.0;
    for (const double w : singularValues) total += w * w;
    std::string text = csvLine({"axis", "singular_value", "percent", "cumulative_percent"});
    double cumulative = 0.0;
    for (std::size_t m = 0; m < axes && m < singularValues.size(); ++m) {
        const double w = singularValues[m];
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
        const double vb = run.populations.Vb.at(u), h = run.populations.Heritability.at(u);
        row(u < pops.size() ? shortKey(pops[u].Key) : std::to_string(u + 1), t.Individuals, t.Families,
            {na, t.AmongFam.df, t.Within.df, na, t.AmongFam.MS, t.Within.MS, na, vb, run.populations.Verr.at(u), na,
             run.populations.FRatio.at(u), h, na},
            flag(vb < 0.0), flag(outside01(h)));
    }
    if (!run.table.Pooled) {
        row("all", individuals, families, std::vector<std::optional<double>>(13), "NA", "NA");
        return text;
    }
    const T_AnovaTable& t = run.table;
    const T_MetaPopAnova& a = run.all;
    const auto& h = run.pooledHeritability;
    row("all", individuals, families,
        {t.AmongPop.df, t.AmongFam.df, t.Within.df, t.AmongPop.MS, t.AmongFam.MS, t.Within.MS, a.VAmongPop, a.VAmongFam,
         a.VWithin, a.FAmongPop, a.FAmongFam, h, a.QST},
        flag(a.VAmongPop < 0.0 || a.VAmongFam < 0.0), flag((h && outside01(*h)) || outside01(a.QST)));
    return text;
}

std::string axesPath(const std::string& csvPath) { return besides(csvPath, ".axes.csv"); }

}  // namespace kervano::exchange
