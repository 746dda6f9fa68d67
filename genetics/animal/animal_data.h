#pragma once
// From a dataset and a pedigree to what the REML fits: the records joined to the animals, the
// relationship, the fixed effects and the scores.
#include <string>

#include <Eigen/Dense>

#include "animal.h"
#include "animal_reml.h"

namespace kervano::am {

// Fills data and Y (records x analysed columns) and, in results, everything but the fits: the
// dataset, the columns, the pedigree summary, the records and the fixed effects. False with why
// when the model cannot be fitted.
bool animalData(const T_MetaPhenoPop& dataset, const Pedigree& pedigree, const AnimalOptions& options,
                AnimalResults& results, AnimalData& data, Eigen::MatrixXd& Y, std::string& why);

}  // namespace kervano::am
