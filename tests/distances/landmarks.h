#pragma once
// Small landmark datasets for the distance tests.
#include <initializer_list>
#include <string>
#include <vector>

#include "global/records.h"

namespace kervano::test_support {

inline T_Individual2 individual(std::string key, std::initializer_list<T_Point2> points) {
    return {std::move(key), std::vector<T_Point2>(points)};
}

// The 3-4-5 right triangle: d(0,1) = 3, d(0,2) = 4, d(1,2) = 5, centroid (1, 4/3),
// centroid size sqrt(50/3).
inline T_Individual2 triangle(std::string key = "0.1.2.3") {
    return individual(std::move(key), {{0, 0}, {3, 0}, {0, 4}});
}

// One population, one family, the given individuals.
inline T_MetaPopulation dataset(std::vector<T_Individual2> individuals) {
    T_Family family{"0.1.1", std::move(individuals)};
    T_Population population{"0.1", {std::move(family)}};
    return {"", "0", {std::move(population)}};
}

}  // namespace kervano::test_support
