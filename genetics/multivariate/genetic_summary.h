#pragma once
// What the components of one analysis say about the genetics of the scores: G and P, the
// heritability of every score, the genetic axes (eigenvectors of G), the most heritable
// directions (eigenvectors of P^-1 G) and, with an among-population part D, QST of every score
// and in the leading genetic dimensions.
#include <string>
#include <vector>

#include "linear_algebra.h"

namespace kervano::mv {

struct GeneticSummary {
    double factor = 4.0;    // G = factor x the family component
    Matrix family, within;  // the components as estimated
    Matrix G, P;            // factor x family; family + within
    Eigen gEigen;           // of G as estimated: values below 0 are possible
    bool gPositive = true;  // no eigenvalue of G below 0
    // The family component bent to the nearest positive semi-definite matrix, and G and P of it;
    // the eigenvalues of the bent G are those of G with the negative ones set to 0.
    Matrix familyBent, Gbent, Pbent;
    std::vector<double> h2;  // factor family_cc / P_cc, as estimated
    std::vector<bool> h2Defined;  // P_cc above 0
    bool heritableDefined = false;  // P positive definite
    Eigen heritableRaw;             // of P^-1 G: h2 along each direction, as estimated
    Eigen heritable;                // of Pbent^-1 Gbent: the directions reported
};

GeneticSummary geneticSummary(const Matrix& family, const Matrix& within, double factor);

// How many leading genetic dimensions the multivariate QST uses, and why.
struct QstDimensions {
    int count = 0;
    double share = 0.0;  // of the genetic variance (trace of the bent G) they hold
    std::string why;
};
// requested > 0 asks for that many (at most the number of positive eigenvalues). Otherwise the
// fewest leading dimensions that hold 90% of the genetic variance, but none whose eigenvalue is
// no larger than the largest negative eigenvalue of G in size: such a dimension cannot be told
// from sampling noise, and dividing by its genetic variance would make QST unstable.
QstDimensions qstDimensions(const std::vector<double>& gValues, int requested);

struct DivergenceSummary {
    Matrix among;  // D as estimated
    Eigen dEigen;
    bool dPositive = true;
    Matrix amongBent;
    std::vector<double> scoreQst;  // D_cc / (D_cc + 2 G_cc), as estimated
    std::vector<bool> scoreQstDefined;
    QstDimensions dims;
    // In the leading dimensions u_1..u_m of G (genetic variances l_k): the mean ratio
    // r = (1/m) sum u_k^T D u_k / l_k, and QST = r / (r + 2), which is the univariate
    // Vpop / (Vpop + 2 VA) for one score and equals FST when D = 2 FST / (1 - FST) G (drift).
    bool qstDefined = false;
    double ratio = 0.0, qst = 0.0;
    double qstBent = 0.0;            // with the bent D
    std::vector<double> canonical;   // QST along the eigenvectors of l^-1/2 U^T D U l^-1/2
};

DivergenceSummary divergenceSummary(const Matrix& among, const GeneticSummary& genetics, int requestedDims);

// QST in the leading dims eigenvectors of a G decomposition: false when a genetic variance used
// is not above 0 or r + 2 is 0.
bool leadingQst(const Matrix& among, const Eigen& g, int dims, double& ratio, double& qst);

}  // namespace kervano::mv
