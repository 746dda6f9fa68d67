/*
 * Appends a point or a phenotype value to an individual, checking the room left before the array
 * is touched.
 */
#include "tree_building.h"

namespace kervano {

void appendPoint(T_Individual2& individual, double x, double y) {
    requireRoomForOne(individual.Points.size());
    individual.Points.push_back({x, y});
}

void appendPhenotype(T_PhenoIndiv2& individual, double value) {
    requireRoomForOne(individual.Phenotypes.size());
    individual.Phenotypes.push_back({value});
}

}  // namespace kervano
