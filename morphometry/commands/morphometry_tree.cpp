#include "morphometry_commands.h"

namespace kervano {
namespace {

// At this many families in dataset 0, population nodes show their count instead of families.
constexpr i16 kListedFamiliesLimit = 100;

void loadPopulations(IKERVANO_DATA& data, DatasetTree& tree, const T_MetaPopulation& dataset, i16 i) {
    const std::string parent = "D" + decimalText(i);
    if (dataset.Population.empty()) {
        tree.add(parent, "P", "Empty", picture::None);
        return;
    }
    for (const auto& population : dataset.Population) {
        const bool listed = data.PopFamiliesNumber() < kListedFamiliesLimit;
        tree.add(parent, "D" + population.Key,
                 populationText(population.Key, listed ? std::nullopt : std::optional(population.Family.size())),
                 picture::Population);
        if (listed) addFamilyNodes(tree, population.Key, population.Family);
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
