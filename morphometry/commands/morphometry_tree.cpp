#include "morphometry_commands.h"

namespace kervano {
namespace {

// At this many families in dataset 0, population nodes show their count instead of families.
constexpr i16 kListedFamiliesLimit = 100;

void loadFamilies(DatasetTree& tree, const T_Population& population) {
    const std::string parent = "D" + population.Key;
    if (population.Family.empty()) {
        tree.add(parent, "F" + parent, "Empty", picture::None);
        return;
    }
    for (const auto& family : population.Family)
        tree.add(parent, "D" + family.Key, "Family " + family.Key, picture::Family);
}

void loadPopulations(IKERVANO_DATA& data, DatasetTree& tree, const T_MetaPopulation& dataset, i16 i) {
    const std::string parent = "D" + decimalText(i);
    if (dataset.Population.empty()) {
        tree.add(parent, "P", "Empty", picture::None);
        return;
    }
    for (const auto& population : dataset.Population) {
        const std::string key = "D" + population.Key;
        if (data.PopFamiliesNumber() >= kListedFamiliesLimit) {
            tree.add(parent, key,
                     "Population " + population.Key + "(" +
                         decimalText(static_cast<long long>(population.Family.size())) + "families)",
                     picture::Population);
        } else {
            tree.add(parent, key, "Population " + population.Key, picture::Population);
            loadFamilies(tree, population);
        }
    }
}

// One copy of the store serves every node: the same tree as fetching it again per node.
bool loadLandmarkDatasets(IKERVANO_DATA& data, DatasetTree& tree) {
    const T_MetaData store = data.MetaData().take<T_MetaData>();
    if (store.MetaPopulation.empty()) {
        tree.add("M", "I", "Coordinate data not available", picture::NoData);
        return false;
    }
    const i16 last = upperBound16(store.MetaPopulation.size());
    for (i16 i = 0; i <= last; i = add16(i, 1)) {
        tree.add("M", "D" + decimalText(i), "Dataset " + decimalText(i), picture::Dataset);
        loadPopulations(data, tree, store.MetaPopulation[static_cast<std::size_t>(i)], i);
    }
    return true;
}

}  // namespace

DatasetTree morphometryTree(IKERVANO_DATA& data) {
    DatasetTree tree;
    tree.add("", "M", "KERVANO", picture::Root);
    if (loadLandmarkDatasets(data, tree)) tree.selectedKey = tree.nodes()[1].key;
    return tree;
}

}  // namespace kervano
