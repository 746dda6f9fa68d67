#pragma once
// Neutral marker genotypes of a known FST, for the tests: at each biallelic locus an ancestral
// frequency p drawn uniformly in 0.1..0.9, each population's frequency from Beta(p (1 - F) / F,
// (1 - p) (1 - F) / F) (Balding & Nichols 1995), diploid individuals in Hardy-Weinberg
// proportions; as the marker reader would give them.
#include <string>

#include "data/normal_generator.h"
#include "genetics/multivariate/markers.h"

namespace kervano::testing {

inline mv::MarkerData neutralMarkers(int populations, int individuals, int loci, double fst, std::uint64_t seed) {
    sim::NormalGenerator rng(seed);
    mv::MarkerData m;
    m.file = "simulated";
    for (int i = 0; i < populations; ++i) m.populations.push_back(std::to_string(i + 1));
    const double scale = (1.0 - fst) / fst;
    for (int l = 0; l < loci; ++l) {
        m.loci.push_back("L" + std::to_string(l + 1));
        m.alleles.push_back({"A", "B"});
        mv::LocusSample s;
        const double p = 0.1 + 0.8 * rng.uniform();
        for (int i = 0; i < populations; ++i) {
            const double x = rng.gamma(p * scale), y = rng.gamma((1.0 - p) * scale), pi = x / (x + y);
            int a = 0, het = 0;
            for (int k = 0; k < individuals; ++k) {
                const int copies = (rng.uniform() < pi) + (rng.uniform() < pi);
                a += copies;
                het += copies == 1;
            }
            s.typed.push_back(individuals);
            s.copies.push_back({a, 2 * individuals - a});
            s.heterozygotes.push_back({het, het});
        }
        m.samples.push_back(std::move(s));
    }
    return m;
}

}  // namespace kervano::testing
