#pragma once
// The results of one nested ANOVA run, handed to the report writers.
#include <vector>

namespace kervano {

// One element per population, in dataset order.
struct T_PopulationAnova {
    std::vector<double> Verr;          // within-family variance (mean square)
    std::vector<double> Vb;            // among-family variance component
    std::vector<double> FRatio;        // among-family F ratio
    std::vector<double> Heritability;  // heritability for the design
    bool operator==(const T_PopulationAnova&) const = default;
};

// All populations together; every field stays 0 when there is one population.
struct T_MetaPopAnova {
    double VWithin = 0.0;    // pooled within-family variance
    double VAmongFam = 0.0;  // among families within populations
    double VAmongPop = 0.0;  // among populations
    double FAmongFam = 0.0;
    double FAmongPop = 0.0;
    double QST = 0.0;
    bool operator==(const T_MetaPopAnova&) const = default;
};

}  // namespace kervano
