#pragma once
// Designs of the simulator with shape genetics of a chosen G, E and D, and the shape modes of
// their specimens as a phenotype dataset, one value per mode: what the statistical checks of G
// analyse.
#include <cstdint>
#include <vector>

#include "data/simulator.h"
#include "tests/multivariate/multivariate_test_support.h"

namespace kervano::testing {

// q modes (G, E and D row-major q x q) of a populations x families x individuals half-sib design
// on 4 landmarks, the population effects drawn at random or fixed.
inline sim::SimulationSettings shapeDesign(const std::vector<double>& G, const std::vector<double>& E, const std::vector<double>& D,
                                           int populations, int families, int individuals, std::uint64_t seed,
                                           bool randomPopulations) {
    sim::SimulationSettings s;
    s.populations = populations;
    s.families = families;
    s.individuals = individuals;
    s.landmarks = 4;
    s.seed = seed;
    s.randomPopulations = randomPopulations;
    int q = 0;
    while (static_cast<std::size_t>(q * q) < G.size()) ++q;
    s.shapeGenetics.modes = q;
    s.shapeGenetics.G = G;
    s.shapeGenetics.E = E;
    s.shapeGenetics.D = D;
    return s;
}

inline T_MetaPhenoPop modesOf(const sim::Simulation& s) {
    Values v;
    for (const sim::Specimen& sp : s.specimens) {
        if (sp.family == 1 && sp.individual == 1) v.emplace_back();
        if (sp.individual == 1) v.back().emplace_back();
        v.back().back().push_back(sp.modes);
    }
    return datasetOf(v);
}

}  // namespace kervano::testing
