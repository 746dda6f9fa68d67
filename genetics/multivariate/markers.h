#pragma once
// Neutral marker genotypes and FST by Weir & Cockerham (1984), the reference QST is compared
// with.
//
// Per locus, per population: the individuals typed, and per allele the copies of it and the
// heterozygotes that carry it. With r populations of n_i typed individuals, allele frequencies
// p_i, heterozygote frequencies h_i, n = sum n_i / r, n_c = (r n - sum n_i^2 / (r n)) / (r - 1),
// p = sum n_i p_i / (r n), s^2 = sum n_i (p_i - p)^2 / ((r - 1) n), h = sum n_i h_i / (r n):
//   a = n / n_c [s^2 - (p (1 - p) - (r - 1) s^2 / r - h / 4) / (n - 1)]
//   b = n / (n - 1) [p (1 - p) - (r - 1) s^2 / r - (2 n - 1) h / (4 n)]
//   c = h / 2
// and FST = sum a / sum (a + b + c) over the alleles of every locus (their equation 10).
#include <string>
#include <vector>

namespace kervano::mv {

struct LocusSample {
    std::vector<int> typed;                                 // [population]
    std::vector<std::vector<int>> copies, heterozygotes;    // [population][allele]
};

struct MarkerData {
    std::string file;
    std::vector<std::string> populations;  // as the table names them
    std::vector<std::string> loci;
    std::vector<std::vector<std::string>> alleles;  // [locus]
    std::vector<LocusSample> samples;              // [locus]
};

// a, b and c of one locus summed over its alleles.
struct VarianceComponents {
    double a = 0.0, b = 0.0, c = 0.0;
};
VarianceComponents weirCockerham(const LocusSample& locus);

// FST over the loci given by index (with repeats: a resample of loci); all loci when empty.
// False when sum (a + b + c) is not above 0 (no variation at the loci).
bool weirCockerhamFst(const MarkerData& markers, double& fst, const std::vector<std::size_t>& loci = {});

}  // namespace kervano::mv
