#pragma once
// G compared among populations, and what a G says of evolution along directions:
// - random skewers (Cheverud & Marroig 2007): the mean over random unit selection gradients b
//   of the cosine of the responses G1 b and G2 b (1 for matrices that respond alike), with a
//   permutation null that exchanges whole families between the two populations;
// - Krzanowski's common subspace (Krzanowski 1979; Blows, Chenoweth & Hine 2004): H = sum of
//   A_i A_i^T over the matrices, A_i the k leading eigenvectors of G_i; an eigenvalue of H equal
//   to the number of matrices is a direction all the subspaces share;
// - evolvability, respondability and conditional evolvability (Hansen & Houle 2008) along a
//   unit direction b: e = b^T G b, r = |G b|, c = (b^T G^-1 b)^-1 and the autonomy c / e, and
//   their means over random directions;
// - the response to a selection gradient, dz = G beta (Lande 1979).
#include <cstdint>
#include <vector>

#include "nested_scores.h"

namespace kervano::mv {

// count unit vectors of p elements, uniform on the sphere: normal deviates drawn with a
// generator seeded with replicateSeed(seed, i) for vector i, each normalised.
std::vector<std::vector<double>> randomDirections(int p, int count, std::uint64_t seed);

// The mean cosine of the responses g1 b and g2 b over the skewers (a response of length 0
// counts 0).
double randomSkewers(const Matrix& g1, const Matrix& g2, const std::vector<std::vector<double>>& skewers);

struct CommonSubspace {
    int k = 0;                           // leading eigenvectors of each matrix
    int asked = 0;                       // k before the matrices limited it
    int limitedBy = -1;                  // the first matrix that varies in only k directions
                                         // (k < asked), -1 none; k 0: no subspace
    std::vector<double> values;          // of H, decreasing, from 0 to the number of matrices
    Matrix vectors;                      // of H, one column each
    std::vector<std::vector<double>> angles;  // [matrix][direction of H]: degrees between the
                                              // direction and its projection on the subspace
};
// k at most half the order (Krzanowski's condition; 0: floor(p / 2)), and at most the number of
// directions each matrix varies in (eigenvalues above 1e-12 of its largest): beyond those, a
// bent G's eigenvectors are any basis of the space it does not vary in.
CommonSubspace commonSubspace(const std::vector<Matrix>& gs, int k = 0);

struct Evolvability {
    double evolvability = 0.0, respondability = 0.0;
    bool conditionalDefined = false;  // G positive definite (its smallest eigenvalue above 1e-12 of its largest)
    double conditional = 0.0, autonomy = 0.0;
};
// Along direction (normalised here).
Evolvability evolvabilityAlong(const Matrix& g, const std::vector<double>& direction);
// The means over the directions.
Evolvability meanEvolvability(const Matrix& g, const std::vector<std::vector<double>>& directions);

// The permutation test of random skewers between populations a and b of scores: the families of
// both, each centred on its own population's mean, dealt out again at random to two groups of
// the two populations' sizes; G of each (the among-family component times factor, bent to the
// nearest positive semi-definite matrix) and the statistic again. p = (1 + #{RS* <= RS}) / (1 +
// permutations): small when the two Gs respond less alike than families dealt at random make
// them. Permutation i draws with replicateSeed(seed, i); threads 0: every core.
struct SkewersTest {
    double statistic = 0.0, p = 1.0;
    int permutations = 0;
};
SkewersTest skewersPermutationTest(const NestedScores& scores, int a, int b, double factor,
                                   const std::vector<std::vector<double>>& skewers, int permutations, std::uint64_t seed,
                                   unsigned threads = 0, bool progress = true);

// G of one population of scores: factor times its among-family component, bent.
Matrix populationG(const NestedMoments& m, double factor);

}  // namespace kervano::mv
