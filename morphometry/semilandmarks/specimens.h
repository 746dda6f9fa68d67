#pragma once
// The specimens of a landmark dataset as the sliding and the resampling walk them, in the plane
// and in space.
#include <string>
#include <vector>

#include "global/global.h"

namespace kervano::semilandmarks::detail {

// Every individual in dataset order.
std::vector<const T_Individual2*> individualsOf(const T_MetaPopulation& dataset);
std::vector<const LandmarkIndividual*> individualsOf(const LandmarkDataset& dataset);

// The landmarks every individual has; refused when there are none or the individuals differ.
int commonLandmarkCount(const std::vector<const T_Individual2*>& individuals);
int commonLandmarkCount(const std::vector<const LandmarkIndividual*>& individuals);

// An individual as messages name it: its key "P.F.I", as the data file writes it.
std::string specimenName(const T_Individual2& individual);
std::string specimenName(const LandmarkIndividual& individual);

}  // namespace kervano::semilandmarks::detail
