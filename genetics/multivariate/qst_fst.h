#pragma once
// QST against FST.
//
// Each value alone (Whitlock & Guillaume 2009): the distribution of QST - FST for a neutral
// trait is simulated from the design itself. With the estimated within-family and among-family
// components and VA = factor x the among-family one, a neutral trait has among-population
// variance 2 FST / (1 - FST) VA (Whitlock 1999); each simulation draws the three mean squares of
// the nested design (chi-square with their degrees of freedom about their expectations, the
// population level holding the sampling of the populations themselves), makes QST from them as
// the data's QST is made, and draws FST again from the loci resampled with replacement (FST
// given as a number is held fixed): the neutral range of QST - FST. Comparing the observed
// difference with that range alone is conservative, since the range rests on the estimated
// components (it rejected 2.6% of neutral traits at a nominal 5% with 8 populations of 20
// families). The p-values therefore come from the same simulations' chi-square draws used as
// generalised pivots of the observed mean squares (Weerahandi 1993; as for the interval of QST):
// each gives a draw of QST, its components kept at 0 or above, less the draw of FST, and p is the
// share of draws on the far side of 0.
//
// All values together (Martin, Chapuis & Goudet 2008): under neutrality D = 2 FST / (1 - FST) G
// in every direction. In the m leading genetic dimensions U, with the expectation E0 of the
// among-population mean square under that D, the statistic is
//   T = (P - 1) sum_k (l_k - log l_k - 1),  l the eigenvalues of (U^T E0 U)^-1 U^T MSpop U,
// 0 when the populations diverge as drift alone makes them; its null distribution is simulated
// with Wishart draws of the three mean-square matrices about their neutral expectations, every
// estimate (G, its axes, FST) made again on each draw.
//
// Simulation r draws with replicateSeed(seed, r); threads 0: every core.
#include <cstdint>
#include <string>
#include <vector>

#include "markers.h"
#include "nested_scores.h"

namespace kervano::mv {

struct FstInput {
    bool defined = false;
    double value = 0.0;                   // FST, given or from the markers
    const MarkerData* markers = nullptr;  // resampled over loci in the simulations when set
};

// FST from the markers (defined false when they do not vary).
FstInput fstFromMarkers(const MarkerData& markers);
FstInput fstGiven(double fst);

struct QstFstTest {
    bool defined = false;
    std::string why;  // when not
    double qst = 0.0, fst = 0.0, difference = 0.0;
    double lower = 0.0, upper = 0.0;  // 2.5 and 97.5 percentiles of the neutral differences
    // (1 + #{pivotal QST - FST <= 0}) / (1 + R): QST above FST, divergent selection; the other
    // tail, QST below FST, uniform selection; and twice the smaller, at most 1.
    double pAbove = 1.0, pBelow = 1.0, p = 1.0;
    int simulations = 0;
};

// The test of value c (an index of the scores) from the moments of the scores (residualised on
// their covariates, if any) with two populations or more.
QstFstTest qstFstTest(const Moments& m, int c, double factor, const FstInput& fst, int simulations, std::uint64_t seed,
                      unsigned threads = 0, bool progress = true);

struct NeutralityTest {
    bool defined = false;
    std::string why;
    int dims = 0;
    double ratio = 0.0;  // 2 FST / (1 - FST)
    double statistic = 0.0, p = 1.0;
    int simulations = 0;
};

// The test in dims leading genetic dimensions, at most P - 1 and the positive eigenvalues of G.
NeutralityTest neutralityTest(const Moments& m, double factor, int dims, const FstInput& fst, int simulations,
                              std::uint64_t seed, unsigned threads = 0, bool progress = true);

}  // namespace kervano::mv
