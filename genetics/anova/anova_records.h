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

// One source of variation of the ANOVA table: degrees of freedom and mean square.
struct T_AnovaSource {
    double df = 0.0;
    double MS = 0.0;
    bool operator==(const T_AnovaSource&) const = default;
};

// The counts and the table of one population.
struct T_PopulationSums {
    int Individuals = 0;
    int Families = 0;
    T_AnovaSource AmongFam;  // families within the population
    T_AnovaSource Within;    // individuals within families
    bool operator==(const T_PopulationSums&) const = default;
};

// The figures behind the components of one run, for tables beyond the reports. Populations in
// dataset order; the pooled sources only when Pooled (two populations or more).
struct T_AnovaTable {
    std::vector<T_PopulationSums> Populations;
    bool Pooled = false;
    T_AnovaSource AmongPop;
    T_AnovaSource AmongFam;
    T_AnovaSource Within;
    bool operator==(const T_AnovaTable&) const = default;
};

}  // namespace kervano
