#pragma once
// The nested design of a landmark dataset as the analysis walks it: populations, families,
// individuals (where specimens are replicate measurements), specimens.
#include <string>
#include <vector>

#include "global/global.h"
#include "procanova.h"

namespace kervano::procanova {

// Levels from the coarsest: 0 populations, 1 families and, with replicates, 2 individuals; the
// specimens are the level below the last. Specimens are numbered so that those of every unit are
// consecutive: dataset order, the replicates of one individual brought together at its first.
struct NestedDesign {
    // first[l][u]: the first specimen of unit u of level l, first[l][units] = the specimens;
    // first[levels()] numbers the specimens themselves (0, 1, ..., n).
    std::vector<std::vector<int>> first;
    // children[l][u]: the first unit of level l + 1 inside unit u of level l, l < levels().
    std::vector<std::vector<int>> children;
    // Specimen s of this order is specimen datasetIndex[s] of dataset order.
    std::vector<int> datasetIndex;

    int levels() const { return static_cast<int>(children.size()); }
    int specimens() const { return static_cast<int>(datasetIndex.size()); }
    int units(int level) const { return static_cast<int>(first[static_cast<std::size_t>(level)].size()) - 1; }
    int size(int level, int unit) const {
        const std::vector<int>& f = first[static_cast<std::size_t>(level)];
        return f[static_cast<std::size_t>(unit) + 1] - f[static_cast<std::size_t>(unit)];
    }
    // The term of level l (levels() is the residual).
    ProcAnovaTerm term(int level) const;
    // For every unit of level l + 1, the unit of level l that holds it.
    std::vector<int> parents(int level) const;
};

// The design of the dataset, with the replicate labels of ProcAnovaOptions (empty: none).
// ProcAnovaError for no specimens, a population without families, a family without specimens,
// labels that are not one per specimen.
NestedDesign nestedDesign(const T_MetaPopulation& dataset, const std::vector<std::string>& labels);

}  // namespace kervano::procanova
