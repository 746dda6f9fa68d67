/*
 * Builds the tree from which a landmark dataset is picked, with datasets under the root,
 * populations under datasets and families under populations while they are few. It takes one copy
 * of the store and loads the planar datasets, turning to those in space only when there are no
 * planar ones. One template fills in the populations of both kinds; the family count comes in as a
 * callable because each kind counts in its own way. The loader's result tells morphometryTree
 * whether there is a dataset node to select.
 */
#include "morphometry_commands.h"

namespace kervano {
namespace {

// At this many families in dataset 0, population nodes show their count instead of families.
constexpr i16 kListedFamiliesLimit = 100;

template <class Dataset, class FamiliesNumber>
void loadPopulations(DatasetTree& tree, const Dataset& dataset, i16 i, FamiliesNumber familiesNumber) {
    const std::string parent = "D" + decimalText(i);
    if (dataset.Population.empty()) {
        tree.add(parent, "P", "Empty", picture::None);
        return;
    }
    for (const auto& population : dataset.Population) {
        // The count decides between two forms of the node: with its families below it and no
        // number in its text, or alone with the number of its families in the text.
        const bool listed = familiesNumber() < kListedFamiliesLimit;
        tree.add(parent, "D" + population.Key,
                 populationText(population.Key, listed ? std::nullopt : std::optional(population.Family.size())),
                 picture::Population);
        if (listed) addFamilyNodes(tree, population.Key, population.Family);
    }
}

// One copy of the store serves every node: the same tree as fetching it again per node.
bool loadLandmarkDatasets(IKERVANO_DATA& data, DatasetTree& tree) {
    const T_MetaData store = data.MetaData().take<T_MetaData>();
    if (store.MetaPopulation.empty() && !store.SpaceLandmarks.empty()) {
        // Landmarks in space: their datasets say so.
        const i16 last = upperBound16(store.SpaceLandmarks.size());
        for (i16 i = 0; i <= last; i = add16(i, 1)) {
            const LandmarkDataset& dataset = store.SpaceLandmarks[static_cast<std::size_t>(i)];
            tree.add("M", "D" + decimalText(i), "Dataset " + decimalText(i) + " (3-D)", picture::Dataset);
            loadPopulations(tree, dataset, i, [&] {
                std::size_t families = 0;
                // Dataset 0 is counted whichever dataset is being loaded, and each population adds
                // one to its families: two populations of 49 families make 100, which is no longer
                // below the limit.
                for (const auto& pop : store.SpaceLandmarks[0].Population) families += pop.Family.size() + 1;
                return families;
            });
        }
        return true;
    }
    if (store.MetaPopulation.empty()) {
        tree.add("M", "I", "Coordinate data not available", picture::NoData);
        return false;
    }
    const i16 last = upperBound16(store.MetaPopulation.size());
    for (i16 i = 0; i <= last; i = add16(i, 1)) {
        tree.add("M", "D" + decimalText(i), "Dataset " + decimalText(i), picture::Dataset);
        loadPopulations(tree, store.MetaPopulation[static_cast<std::size_t>(i)], i,
                        [&] { return data.PopFamiliesNumber(); });
    }
    return true;
}

}  // namespace

DatasetTree morphometryTree(IKERVANO_DATA& data) {
    DatasetTree tree;
    tree.add("", "M", "KERVANO", picture::Root);
    // Node 0 is the root, so node 1 is the first dataset; without datasets the "I" node stands
    // there and must not be selected.
    if (loadLandmarkDatasets(data, tree)) tree.selectedKey = tree.nodes()[1].key;
    return tree;
}

}  // namespace kervano
