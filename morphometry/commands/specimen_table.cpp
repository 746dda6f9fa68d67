/*
 * Tabulates the specimens of a dataset with their sizes and distances from the fit, and makes
 * copies of a dataset with chosen specimens left out, with the note that reports them. Residuals
 * carry no key that is checked here: they pair with specimens by position, so both must run in the
 * same population, family and individual order.
 */
#include <cmath>
#include <unordered_set>

#include "morphometry_commands.h"

namespace kervano {
namespace {

// Square root of the sum of squared distances of the points to their centroid.
double centroidSize(const std::vector<T_Point2>& points) {
    // Without points the mean would divide by zero. For (0,0) and (6,8) the centroid is (3,4), the
    // sum 25 + 25 and the result about 7.07.
    if (points.empty()) return 0.0;
    double cx = 0.0, cy = 0.0;
    for (const T_Point2& p : points) {
        cx += p.x;
        cy += p.y;
    }
    cx /= static_cast<double>(points.size());
    cy /= static_cast<double>(points.size());
    double sum = 0.0;
    for (const T_Point2& p : points) sum += (p.x - cx) * (p.x - cx) + (p.y - cy) * (p.y - cy);
    return std::sqrt(sum);
}

}  // namespace

std::vector<SpecimenRow> specimenRows(const T_MetaPopulation& dataset, const std::vector<T_MorfoPop>* residuals) {
    std::vector<SpecimenRow> rows;
    // Pointers into the caller's residuals, in dataset order; without residuals it stays empty and
    // no row gets a distance.
    std::vector<const Matrix*> fitted;
    if (residuals)
        for (const T_MorfoPop& pop : *residuals)
            for (const T_MorfoFam& fam : pop.MFam)
                for (const T_MorfoIndiv& ind : fam.MIndiv) fitted.push_back(&ind.Matrixpoints);
    for (const T_Population& pop : dataset.Population)
        for (const T_Family& fam : pop.Family)
            for (const T_Individual2& ind : fam.Individual) {
                SpecimenRow row;
                row.key = ind.Key;
                row.populationKey = pop.Key;
                row.familyKey = fam.Key;
                row.centroidSize = centroidSize(ind.Points);
                const std::size_t at = rows.size();
                // Guards the read when residuals run short; the count check after the loop then
                // clears the distances already set. Residual entries 3 and 4 give a distance of 5.
                if (at < fitted.size()) {
                    double sum = 0.0;
                    for (double v : fitted[at]->data()) sum += v * v;
                    row.procrustesDistance = std::sqrt(sum);
                }
                rows.push_back(std::move(row));
            }
    // Residuals that do not match the dataset one to one describe other data: none is shown.
    if (fitted.size() != rows.size())
        for (SpecimenRow& row : rows) row.procrustesDistance.reset();
    return rows;
}

namespace {

// Works on a copy and prunes from the inside out, so a family emptied here goes, and then a
// population left without families. Keys that match no individual have no effect.
template <class Dataset>
Dataset without(const Dataset& dataset, const std::vector<std::string>& keys) {
    const std::unordered_set<std::string> out(keys.begin(), keys.end());
    Dataset kept = dataset;
    for (auto& pop : kept.Population) {
        for (auto& fam : pop.Family)
            std::erase_if(fam.Individual, [&out](const auto& ind) { return out.count(ind.Key) > 0; });
        std::erase_if(pop.Family, [](const auto& fam) { return fam.Individual.empty(); });
    }
    std::erase_if(kept.Population, [](const auto& pop) { return pop.Family.empty(); });
    return kept;
}

}  // namespace

T_MetaPopulation withoutSpecimens(const T_MetaPopulation& dataset, const std::vector<std::string>& keys) {
    return without(dataset, keys);
}

LandmarkDataset withoutSpecimens(const LandmarkDataset& dataset, const std::vector<std::string>& keys) {
    return without(dataset, keys);
}

std::string leftOutNote(const std::vector<std::string>& keys) {
    if (keys.empty()) return {};
    std::string text = "\r\nLeft out of this analysis: " + std::to_string(keys.size()) +
                       (keys.size() == 1 ? " specimen:" : " specimens:");
    // Drops the key up to its first dot: "1.A7" is listed as "A7". Without a dot, find gives npos
    // and adding 1 wraps to 0, so the whole key is kept.
    for (const std::string& key : keys) text += " " + key.substr(key.find('.') + 1);
    return text + "\r\n";
}

}  // namespace kervano
