#include "shared_keys.h"

#include <unordered_map>

#include "platform/platform.h"

namespace kervano {

LandmarkCensus landmarkCensus(const T_MetaData& store) {
    LandmarkCensus census;
    if (!store.MetaPopulation.empty())
        for (const auto& pop : store.MetaPopulation[0].Population)
            for (const auto& fam : pop.Family)
                for (const auto& ind : fam.Individual) census.emplace_back(ind.Key, ind.Points.size());
    return census;
}

std::string firstGrownIndividual(const LandmarkCensus& before, const LandmarkCensus& after) {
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

}  // namespace kervano
