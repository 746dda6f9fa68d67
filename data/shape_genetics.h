#pragma once
// The pieces of shape genetics the simulation draws with.
#include <vector>

#include "normal_generator.h"
#include "simulator.h"

namespace kervano::sim {

// l (q x q, lower, row-major) with a = l l^T for a positive semi-definite a: a zero pivot leaves
// its column 0. rank counts the others. False when a is not positive semi-definite.
bool semidefiniteFactor(const std::vector<double>& a, int q, std::vector<double>& l, int& rank);

// l z for the lower factor l.
std::vector<double> factorTimes(const std::vector<double>& l, int q, const std::vector<double>& z);

// The fixed population effects (one q-vector per population): mean 0 and cross-products
// divided by populations - 1 exactly D. Draws one normal deviate per population and per
// non-zero pivot of D's factor.
std::vector<std::vector<double>> exactPopulationEffects(const ShapeGenetics& genetics, int populations,
                                                        NormalGenerator& rng);

// Population effects drawn from N(0, D): q normal deviates per population.
std::vector<std::vector<double>> randomPopulationEffects(const ShapeGenetics& genetics, int populations,
                                                         NormalGenerator& rng);

}  // namespace kervano::sim
