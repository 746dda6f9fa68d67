#include "specimens.h"

#include "platform/platform.h"
#include "semilandmarks.h"

namespace kervano::semilandmarks::detail {

std::vector<const T_Individual2*> individualsOf(const T_MetaPopulation& dataset) {
    std::vector<const T_Individual2*> out;
    for (const T_Population& pop : dataset.Population)
        for (const T_Family& fam : pop.Family)
            for (const T_Individual2& ind : fam.Individual) out.push_back(&ind);
    return out;
}

int commonLandmarkCount(const std::vector<const T_Individual2*>& individuals) {
    if (individuals.empty()) throw SemilandmarkError("the landmark dataset has no configurations");
    const std::size_t k = individuals.front()->Points.size();
    for (const T_Individual2* ind : individuals)
        if (ind->Points.size() != k)
            throw SemilandmarkError("specimen " + specimenName(*ind) + " has " + std::to_string(ind->Points.size()) +
                                    " landmarks where specimen " + specimenName(*individuals.front()) + " has " +
                                    std::to_string(k) + "; every specimen needs the same landmarks and curve points");
    if (k == 0) throw SemilandmarkError("the configurations have no landmarks");
    return static_cast<int>(k);
}

std::string specimenName(const T_Individual2& individual) {
    const std::size_t dot = individual.Key.find('.');
    return escapedText(dot == std::string::npos ? individual.Key : individual.Key.substr(dot + 1));
}

}  // namespace kervano::semilandmarks::detail
