#pragma once
// The numerator relationship matrix A of a pedigree, never formed: the inbreeding coefficients
// (Meuwissen & Luo 1992), A^-1 built directly from the parents and the Mendelian sampling
// variances (Henderson 1976, with inbreeding as Quaas 1976), log|A|, and A x in linear time.
//
// With P the matrix of 1/2 at each known parent, A = T D T^T, T = (I - P)^-1, and D the
// Mendelian sampling variances: 1 without known parents, 3/4 - F_p/4 with one known parent p,
// 1/2 - (F_s + F_d)/4 with both. So A^-1 = (I - P)^T D^-1 (I - P) and log|A| = sum log D.
#include <vector>

#include <Eigen/SparseCore>

namespace kervano::am {

// The animals as the numerical code needs them: parents (-1 unknown) and an order in which every
// animal comes after its parents.
struct Genealogy {
    std::vector<int> sire, dam, order;
    int animals() const { return static_cast<int>(sire.size()); }
};

struct Relationship {
    std::vector<double> inbreeding;  // F of each animal
    std::vector<double> mendelian;   // D of each animal
    double logDet = 0.0;             // log|A|
};

Relationship relationship(const Genealogy& g);

// The lower triangle (row >= column) of A^-1, in the animals' own numbering.
Eigen::SparseMatrix<double> inverseRelationship(const Genealogy& g, const Relationship& r);

// y = A x for vectors of one value per animal.
void relationshipTimes(const Genealogy& g, const Relationship& r, const double* x, double* y);

}  // namespace kervano::am
