// Selections: deep copies of a dataset or a population, asked for by key. Nothing is trapped:
// searching a dataset array, or a population array, that has no elements is "Subscript out of
// range", as the walk over its bounds cannot start.
#include <algorithm>

#include "kervano_data.h"

namespace kervano {
namespace {

// The level of a key: the number of full stops, -1 for the empty key.
long keyLevel(const std::string& key) {
    if (key.empty()) return -1;
    return static_cast<long>(std::count(key.begin(), key.end(), '.'));
}

template <class Item>
void requireElements(const std::vector<Item>& items) {
    if (items.empty()) raise(err::Subscript);
}

// The last element whose Key equals key, or nullptr.
template <class Item>
const Item* lastMatch(const std::vector<Item>& items, const std::string& key, const Item* found) {
    for (const Item& item : items)
        if (item.Key == key) found = &item;
    return found;
}

template <class Dataset>
const Dataset* findDataset(const std::vector<Dataset>& datasets, const std::string& key) {
    requireElements(datasets);
    return lastMatch(datasets, key, static_cast<const Dataset*>(nullptr));
}

template <class Dataset>
Variant datasetSelection(const std::vector<Dataset>& datasets, const std::string& key) {
    const Dataset* found = findDataset(datasets, key);
    return found ? Variant(*found) : Variant();
}

template <class Dataset, class PopsOf>
Variant populationSelection(const std::vector<Dataset>& datasets, const std::string& key, PopsOf popsOf) {
    requireElements(datasets);
    using Pop = typename std::decay_t<decltype(popsOf(datasets[0]))>::value_type;
    const Pop* found = nullptr;
    for (const Dataset& dataset : datasets) {
        requireElements(popsOf(dataset));
        found = lastMatch(popsOf(dataset), key, found);
    }
    return found ? Variant(*found) : Variant();
}

}  // namespace

Variant KERVANO_DATA::GetAnySelection(const std::string& strKey) {
    switch (keyLevel(strKey)) {
        case 0: return datasetSelection(store_.MetaPopulation, strKey);
        case 1:
            return populationSelection(store_.MetaPopulation, strKey,
                                       [](const T_MetaPopulation& d) -> const auto& { return d.Population; });
        default: return Variant();
    }
}

IDatasetViews::~IDatasetViews() = default;
IFrontEndNotes::~IFrontEndNotes() = default;

FrontEndNotes* frontEndNotes(IKERVANO_DATA& data) {
    auto* kept = dynamic_cast<IFrontEndNotes*>(&data);
    return kept ? &kept->notes() : nullptr;
}

const T_MetaPopulation* KERVANO_DATA::DatasetView(const std::string& strKey) const {
    return keyLevel(strKey) == 0 ? findDataset(store_.MetaPopulation, strKey) : nullptr;
}

int KERVANO_DATA::LandmarkDimension(const std::string& strKey) const {
    const LandmarkDataset* space = SpaceDatasetView(strKey);
    return space && !space->Population.empty() ? 3 : 2;
}

const LandmarkDataset* KERVANO_DATA::SpaceDatasetView(const std::string& strKey) const {
    if (keyLevel(strKey) != 0 || store_.SpaceLandmarks.empty()) return nullptr;
    return lastMatch(store_.SpaceLandmarks, strKey, static_cast<const LandmarkDataset*>(nullptr));
}

Variant KERVANO_DATA::GetAnyPhenoSelection(const std::string& strKey) {
    switch (keyLevel(strKey)) {
        case 0: return datasetSelection(store_.MetaPhenoPop, strKey);
        case 1:
            return populationSelection(store_.MetaPhenoPop, strKey,
                                       [](const T_MetaPhenoPop& d) -> const auto& { return d.PhenoPop; });
        default: return Variant();
    }
}

}  // namespace kervano
