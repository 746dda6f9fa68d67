/*
 * Finds keys that link the wrong specimens, or none, and words the warnings about them. A census
 * lists the landmark individuals with their point counts; one taken before a read and one taken
 * after it show which individual grew. The same census gives the set of specimen keys that the
 * phenotype individuals are checked against. Only dataset 0 of each array is looked at, and keys
 * are reported without their leading dataset number.
 */
#include "shared_keys.h"

#include <unordered_map>
#include <unordered_set>

#include "platform/platform.h"

namespace kervano {

LandmarkCensus landmarkCensus(const T_MetaData& store) {
    LandmarkCensus census;
    if (!store.SpaceLandmarks.empty())
        for (const auto& pop : store.SpaceLandmarks[0].Population)
            for (const auto& fam : pop.Family)
                for (const auto& ind : fam.Individual)
                    census.emplace_back(ind.Key, static_cast<std::size_t>(ind.Points.rows()));
    if (!store.MetaPopulation.empty())
        for (const auto& pop : store.MetaPopulation[0].Population)
            for (const auto& fam : pop.Family)
                for (const auto& ind : fam.Individual) census.emplace_back(ind.Key, ind.Points.size());
    return census;
}

std::string firstGrownIndividual(const LandmarkCensus& before, const LandmarkCensus& after) {
    // Built from pairs, the map keeps the first count of a duplicate key.
    const std::unordered_map<std::string, std::size_t> was(before.begin(), before.end());
    for (const auto& [key, count] : after)
        if (const auto it = was.find(key); it != was.end() && count > it->second) return key.substr(key.find('.') + 1);
    return {};
}

std::string sharedKeyWarning(const std::string& file, const std::string& key) {
    return escapedText(file) + " has the key " + key +
           " of data opened before it, and the reader added its landmarks to that individual's; give the "
           "individuals of each file keys of their own";
}

std::vector<std::string> phenotypeKeysWithoutLandmarks(const T_MetaData& store) {
    std::vector<std::string> keys;
    if ((store.MetaPopulation.empty() && store.SpaceLandmarks.empty()) || store.MetaPhenoPop.empty()) return keys;
    std::unordered_set<std::string> specimens;
    for (const auto& [key, points] : landmarkCensus(store)) specimens.insert(key);
    // Without specimens every phenotype key would count as unmatched, so nothing is reported.
    if (specimens.empty()) return keys;
    for (const auto& pop : store.MetaPhenoPop[0].PhenoPop)
        for (const auto& fam : pop.PhenoFam)
            for (const auto& ind : fam.PhenoIndiv)
                if (!specimens.count(ind.Key)) keys.push_back(ind.Key.substr(ind.Key.find('.') + 1));
    return keys;
}

std::string unmatchedKeysWarning(const std::string& file, const std::vector<std::string>& keys) {
    constexpr std::size_t kShown = 5;
    std::string first;
    // Seven keys a to g come out as "a, b, c, d, e, ...", while the message still gives the full
    // count of 7.
    for (std::size_t k = 0; k < keys.size() && k < kShown; ++k) first += (k ? ", " : "") + keys[k];
    if (keys.size() > kShown) first += ", ...";
    const bool one = keys.size() == 1;
    return "after " + escapedText(file) + ", " + std::to_string(keys.size()) + (one ? " individual" : " individuals") +
           " of the phenotype data " + (one ? "has a key" : "have keys") + " that no specimen of the landmark data has (" +
           first + "); " + (one ? "it is" : "they are") +
           " analysed with the others: check that the files describe the same specimens";
}

}  // namespace kervano
