#pragma once
// The mixed-model equations of one score whose residual variance is 1 and whose additive genetic
// variance is lambda (a score of the canonical scale, where the scores fitted together are
// independent):
//   [ Z'Z + A^-1 / lambda   Z'X ] [a]   [Z'y]
//   [ X'Z                   X'X ] [b] = [X'y]
// The animals are ordered once by approximate minimum degree on A^-1 and the fixed effects come
// last, so they add one dense block row and no fill among the animals; the supernodal analysis
// of that pattern then renumbers the equations in a postorder of its elimination tree. Every
// factor shares the pattern; the selected elements of the inverse on it come from the Takahashi
// equations.
#include <memory>
#include <vector>

#include <Eigen/Dense>
#include <Eigen/SparseCore>

#include "supernodal.h"

namespace kervano::am {

class MixedModel {
public:
    // ainvLower: the lower triangle of A^-1 (q x q); recordAnimal: the animal of each record;
    // X: records x fixed effects, of full column rank.
    MixedModel(const Eigen::SparseMatrix<double>& ainvLower, const std::vector<int>& recordAnimal, const Eigen::MatrixXd& X);

    int animals() const { return q_; }
    int fixed() const { return r_; }
    int records() const { return static_cast<int>(recordAnimal_.size()); }

    class Factor {
    public:
        // False when the equations are not positive definite at lambda (> 0).
        bool compute(const MixedModel& m, double lambda);
        double logDet() const { return logDet_; }  // log|C|
        // The solution for one vector of records: a (per animal, in the animals' own numbering)
        // and b; what the records are less X b and Z a is returned in residual.
        void solve(const MixedModel& m, const double* y, Eigen::VectorXd& a, Eigen::VectorXd& b, Eigen::VectorXd& residual) const;
        // The residuals of each column of Y (records x k) at once, as solve gives them.
        Eigen::MatrixXd residuals(const MixedModel& m, const Eigen::MatrixXd& Y) const;
        // tr(A^-1 C^aa), C^aa the animals' block of C^-1, from the selected inverse, which is
        // worked out in the factor's place: after it, no solve until the next compute.
        double traceAinvCaa(const MixedModel& m);
        long factorNonZeros() const { return static_cast<long>(factor_.size()); }

    private:
        std::vector<double> factor_;  // L, in the pattern's blocks
        double logDet_ = 0.0;
    };

private:
    int q_ = 0, r_ = 0;
    std::vector<int> recordAnimal_;  // the equation of each record's animal
    std::vector<int> position_;      // the equation of each animal
    std::vector<int> fixedColumn_;   // the equation of each fixed effect
    Eigen::MatrixXd X_;
    std::shared_ptr<const SupernodalPattern> pattern_;
    // C's lower triangle, entry by entry of the pattern, as base + ainv / lambda, each at its place.
    std::vector<double> base_, ainv_;
    std::vector<std::size_t> place_;
    // The entries of A^-1 as the trace weighs them (twice off the diagonal), at their places.
    std::vector<std::pair<std::size_t, double>> traceTerms_;
};

}  // namespace kervano::am
