/*
 * Flattens the nested populations, families and individuals of a dataset into one list of
 * pointers, and checks that all the specimens in it have the same number of landmarks. The planar
 * and the spatial record share the templates, which differ only in how landmarks are counted. A
 * caller first takes the list and then passes it to the count, whose refusals name the specimens
 * by their shortened keys.
 */
#include "specimens.h"

#include "platform/platform.h"
#include "semilandmarks.h"

namespace kervano::semilandmarks::detail {
namespace {

std::size_t landmarksOf(const T_Individual2& individual) { return individual.Points.size(); }
std::size_t landmarksOf(const LandmarkIndividual& individual) {
    return static_cast<std::size_t>(individual.Points.rows());
}

template <class Individual, class Dataset>
std::vector<const Individual*> inOrder(const Dataset& dataset) {
    // The pointers refer to the dataset itself, which must outlive them and keep its vectors
    // unresized.
    std::vector<const Individual*> out;
    for (const auto& pop : dataset.Population)
        for (const auto& fam : pop.Family)
            for (const Individual& ind : fam.Individual) out.push_back(&ind);
    return out;
}

template <class Individual>
int commonCount(const std::vector<const Individual*>& individuals) {
    // Must come first, as front() needs an element.
    if (individuals.empty()) throw SemilandmarkError("the landmark dataset has no configurations");
    // The first specimen sets the count, so the message names the first one that departs from it,
    // even if the odd one is the first.
    const std::size_t k = landmarksOf(*individuals.front());
    for (const Individual* ind : individuals)
        if (landmarksOf(*ind) != k)
            throw SemilandmarkError("specimen " + specimenName(*ind) + " has " + std::to_string(landmarksOf(*ind)) +
                                    " landmarks where specimen " + specimenName(*individuals.front()) + " has " +
                                    std::to_string(k) + "; every specimen needs the same landmarks and curve points");
    if (k == 0) throw SemilandmarkError("the configurations have no landmarks");
    return static_cast<int>(k);
}

std::string nameOf(const std::string& key) {
    const std::size_t dot = key.find('.');
    return escapedText(dot == std::string::npos ? key : key.substr(dot + 1));
}

}  // namespace

std::vector<const T_Individual2*> individualsOf(const T_MetaPopulation& dataset) {
    return inOrder<T_Individual2>(dataset);
}
std::vector<const LandmarkIndividual*> individualsOf(const LandmarkDataset& dataset) {
    return inOrder<LandmarkIndividual>(dataset);
}

int commonLandmarkCount(const std::vector<const T_Individual2*>& individuals) { return commonCount(individuals); }
int commonLandmarkCount(const std::vector<const LandmarkIndividual*>& individuals) { return commonCount(individuals); }

std::string specimenName(const T_Individual2& individual) { return nameOf(individual.Key); }
std::string specimenName(const LandmarkIndividual& individual) { return nameOf(individual.Key); }

}  // namespace kervano::semilandmarks::detail
