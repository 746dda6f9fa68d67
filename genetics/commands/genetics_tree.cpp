/*
 * Builds the phenotype tree from the top down: the root, a node per dataset, then populations and,
 * when there are few enough, families. geneticsTree reads the store once and loadPopulations hangs
 * each branch under the key it is given, so a parent is added before its children.
 */
#include "genetics_commands.h"

namespace kervano {
namespace {

// Above this many families in the first phenotype dataset, population nodes show their count
// instead of families.
constexpr i16 kListedFamiliesMaximum = 99;

std::string rootText(const T_MetaData& store) {
    if (store.MetaPopulation.empty()) return "PHENOTYPES (LOADED)";
    return store.MetaPhenoPop.empty() ? "PHENOTYPES" : "PHENOTYPES (CALCULATED)";
}

void loadPopulations(IKERVANO_DATA& data, DatasetTree& tree, const T_MetaPhenoPop& dataset,
                     const std::string& parent) {
    if (dataset.PhenoPop.empty()) {
        tree.add(parent, "P", "Empty", picture::None);
        return;
    }
    for (const auto& population : dataset.PhenoPop) {
        // The count comes from data and not from the dataset being loaded, so the choice is the
        // same throughout the tree: 99 families are listed, 100 turn into counts.
        const bool listed = data.PhenoPopFamiliesNumber() <= kListedFamiliesMaximum;
        tree.add(parent, "D" + population.Key,
                 populationText(population.Key, listed ? std::nullopt : std::optional(population.PhenoFam.size())),
                 picture::Population);
        if (listed) addFamilyNodes(tree, population.Key, population.PhenoFam);
    }
}

}  // namespace

DatasetTree geneticsTree(IKERVANO_DATA& data) {
    const T_MetaData store = data.MetaData().take<T_MetaData>();
    DatasetTree tree;
    tree.add("", "M", rootText(store), picture::Root);
    if (store.MetaPhenoPop.empty()) {
        tree.add("M", "I", "Phenotypes data not available", picture::NoData);
        return tree;
    }
    // An empty store has already returned, so index 0 exists and its dataset gets the key "D0".
    const i16 last = upperBound16(store.MetaPhenoPop.size());
    for (i16 d = 0; d <= last; d = add16(d, 1)) {
        const std::string key = "D" + decimalText(d);
        tree.add("M", key, store.FileName, picture::Dataset);
        loadPopulations(data, tree, store.MetaPhenoPop[static_cast<std::size_t>(d)], key);
    }
    // Node 0 is the root and node 1 the first dataset, which holds as long as nothing is added
    // between them.
    tree.selectedKey = tree.nodes()[1].key;
    return tree;
}

}  // namespace kervano
