/*
 * Turns the tree of populations, families and specimens into flat index arrays, in which each unit
 * is a consecutive run of specimens and of units one level down. One walk over the dataset records
 * where each unit starts, and closing entries added at the end let a unit's extent be read as the
 * difference of two neighbours.
 */
#include "nested_design.h"

#include <cstddef>
#include <map>

#include "platform/platform.h"

namespace kervano::procanova {

ProcAnovaTerm NestedDesign::term(int level) const {
    // This test comes first because without replicates level 2 is the residual, not the
    // individuals.
    if (level >= levels()) return ProcAnovaTerm::Residual;
    static constexpr ProcAnovaTerm kTerms[] = {ProcAnovaTerm::Population, ProcAnovaTerm::Family,
                                               ProcAnovaTerm::Individual};
    return kTerms[level];
}

std::vector<int> NestedDesign::parents(int level) const {
    const std::vector<int>& c = children[static_cast<std::size_t>(level)];
    std::vector<int> out(static_cast<std::size_t>(units(level + 1)));
    for (int u = 0; u < units(level); ++u)
        for (int v = c[static_cast<std::size_t>(u)]; v < c[static_cast<std::size_t>(u) + 1]; ++v)
            out[static_cast<std::size_t>(v)] = u;
    return out;
}

NestedDesign nestedDesign(const T_MetaPopulation& dataset, const std::vector<std::string>& labels) {
    std::size_t specimens = 0;
    for (const T_Population& pop : dataset.Population) {
        if (pop.Family.empty()) throw ProcAnovaError("Population " + pop.Key + " has no families");
        for (const T_Family& fam : pop.Family) {
            if (fam.Individual.empty()) throw ProcAnovaError("Family " + fam.Key + " has no specimens");
            specimens += fam.Individual.size();
        }
    }
    if (specimens == 0) throw ProcAnovaError("The dataset holds no specimens");
    const bool replicates = !labels.empty();
    if (replicates && labels.size() != specimens)
        throw ProcAnovaError("The replicate labels name " + decimalText(static_cast<long long>(labels.size())) +
                             " specimens; the dataset holds " + decimalText(static_cast<long long>(specimens)));

    const int levels = replicates ? 3 : 2;
    NestedDesign d;
    d.first.assign(static_cast<std::size_t>(levels) + 1, {});
    d.children.assign(static_cast<std::size_t>(levels), {});
    // A unit's first child is the number of units opened so far one level down, so a parent must
    // be opened before its children.
    auto open = [&](int level) {
        d.first[static_cast<std::size_t>(level)].push_back(static_cast<int>(d.datasetIndex.size()));
        if (level + 1 <= levels)
            d.children[static_cast<std::size_t>(level)].push_back(
                static_cast<int>(d.first[static_cast<std::size_t>(level) + 1].size()));
    };
    auto specimen = [&](int index) {
        open(levels);
        d.datasetIndex.push_back(index);
    };
    int index = 0;
    for (const T_Population& pop : dataset.Population) {
        open(0);
        for (const T_Family& fam : pop.Family) {
            open(1);
            if (!replicates) {
                for (std::size_t i = 0; i < fam.Individual.size(); ++i) specimen(index++);
                continue;
            }
            // The family's individuals in order of their first specimen, each with its replicates.
            std::vector<std::vector<int>> individuals;
            // Made anew for each family: the same label in two families means two individuals.
            // Labels a, b, a in the first family give the order 0, 2, 1 in datasetIndex.
            std::map<std::string, std::size_t> byLabel;
            // index runs on through all families, as the labels follow dataset order.
            for (std::size_t i = 0; i < fam.Individual.size(); ++i, ++index) {
                const auto [at, added] = byLabel.emplace(labels[static_cast<std::size_t>(index)], individuals.size());
                if (added) individuals.emplace_back();
                individuals[at->second].push_back(index);
            }
            for (const std::vector<int>& replicate : individuals) {
                open(2);
                for (int j : replicate) specimen(j);
            }
        }
    }
    const int n = static_cast<int>(d.datasetIndex.size());
    // The starts are closed before the children, because units() takes the closing entry for
    // granted and would be one short without it.
    for (auto& f : d.first) f.push_back(n);
    for (int l = 0; l < levels; ++l)
        d.children[static_cast<std::size_t>(l)].push_back(d.units(l + 1));
    return d;
}

}  // namespace kervano::procanova
