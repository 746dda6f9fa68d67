/*
 * Computes a distance matrix, centroid and centroid size for each individual of a dataset.
 * forEachIndividual walks populations, families and individuals in order and hands over one record
 * at a time; CalculateDistancesAndCentroidSize collects them in a vector.
 */
#include "array_bounds.h"
#include "distances.h"
#include "distances_internal.h"

namespace kervano {
namespace distances_detail {

void forEachIndividual(const T_MetaPopulation& selection,
                       const std::function<void(T_DistancesAndCentroidSize&&)>& take) {
    i16 n = 0;
    // boundOf raises on an empty array, so an empty family stops the walk after earlier
    // individuals have already been handed over. The counters are int: at a bound of 32767 a
    // 16-bit one could not step past it to end the loop.
    const int ubPop = boundOf(selection.Population);
    for (int p = 0; p <= ubPop; ++p) {
        const T_Population& population = selection.Population[static_cast<std::size_t>(p)];
        const int ubFam = boundOf(population.Family);
        for (int f = 0; f <= ubFam; ++f) {
            const T_Family& family = population.Family[static_cast<std::size_t>(f)];
            const int ubInd = boundOf(family.Individual);
            for (int i = 0; i <= ubInd; ++i) {
                const T_Individual2& individual = family.Individual[static_cast<std::size_t>(i)];
                T_DistancesAndCentroidSize record;
                record.Label = individual.Key;
                record.Distances = dblDistancesMatrix(individual);
                // Their results are not used: a failure leaves the centroid at (0, 0) and the
                // partial sum as the size, as the routines document.
                blnCentroid(individual, record.Centroid);
                // Measures from the centroid just stored in the record, so it must follow
                // blnCentroid.
                blnCentroidSize(individual, record.Centroid, record.CentroidSize);
                n = add16(n, 1);
                take(std::move(record));
            }
        }
    }
}

}  // namespace distances_detail

std::vector<T_DistancesAndCentroidSize> CalculateDistancesAndCentroidSize(const T_MetaPopulation& selection) {
    std::vector<T_DistancesAndCentroidSize> results;
    distances_detail::forEachIndividual(selection, [&](T_DistancesAndCentroidSize&& record) {
        guardMemory([&] { results.push_back(std::move(record)); });
    });
    return results;
}

}  // namespace kervano
