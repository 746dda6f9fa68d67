#pragma once
// Private helpers of the 3-D analyses: the configurations as one block, the fit on it, the
// checks of the consensus, the decomposition of a residual matrix, the score dataset, progress
// and the refusals.
#include <Eigen/Dense>
#include <array>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "platform/platform.h"
#include "shape3d.h"

namespace kervano::shape3d_detail {

using RowMatrix = Eigen::Matrix<double, Eigen::Dynamic, Eigen::Dynamic, Eigen::RowMajor>;
using Configuration = Eigen::Matrix<double, Eigen::Dynamic, 3, Eigen::RowMajor>;  // k x 3

// Ends an analysis: a run-time error whose description is the reason.
[[noreturn]] void refuse(const std::string& reason);

// Runs an analysis body that fills result, turning every run-time failure into the result's
// failure and clearing the rest.
template <class Result, class Body>
Result guarded(Body&& body) {
    Result result;
    try {
        body(result);
    } catch (const RuntimeError& e) {
        result = Result{};
        result.failure = e.description;
    } catch (const std::bad_alloc&) {
        result = Result{};
        result.failure = errorDescription(err::OutOfMemory);
    }
    return result;
}

// Every individual of the dataset in dataset order.
std::vector<const LandmarkIndividual*> individualsInOrder(const LandmarkDataset& dataset);

// The configurations of a 3-D dataset, checked (dimension, count of landmarks, finite values),
// one row of 3k values x0, y0, z0, x1, ... per individual in dataset order.
struct Configurations {
    RowMatrix X;  // n x 3k
    int k = 0;
    std::vector<const LandmarkIndividual*> individuals;
    int n() const { return static_cast<int>(X.rows()); }
    Eigen::Map<Configuration> at(int j) { return {X.row(j).data(), k, 3}; }
    Eigen::Map<const Configuration> at(int j) const { return {X.row(j).data(), k, 3}; }
};
Configurations configurationsOf(const LandmarkDataset& dataset);

// The proper rotation R (det R = +1) that minimises |X R - Y| for the cross-product matrix
// N = X^T Y = U S V^T: it maximises tr(R^T N), which R = U diag(1, 1, det(U V^T)) V^T does.
Eigen::Matrix3d properRotation(const Eigen::Matrix3d& N);

// The Procrustes fit in place: X holds the aligned configurations, the consensus is returned.
Configuration fitInPlace(Configurations& configs, bool scale, int& iterations);

// The fit as its result record (the aligned configurations shaped as the dataset).
ProcrustesFit3d fitResult(const LandmarkDataset& dataset, const Configurations& configs, const Configuration& consensus,
                          int iterations);

// The tree of configurations of the dataset's shape holding the rows of block (k x 3 each).
std::vector<T_MorfoPop> configurationTree(const LandmarkDataset& dataset, const RowMatrix& block, int k);

// Configurations minus consensus in place.
void subtractConsensus(Configurations& configs, const Configuration& consensus);

// The residual matrix (n x 3k) with all x, then all y, then all z of each row of configs.
Eigen::MatrixXd coordinateBlocks(const Configurations& configs);

// Global matrix <-> Eigen.
Matrix toMatrix(const Eigen::Ref<const Eigen::MatrixXd>& m);
Configuration configurationOf(const Matrix& m);

// The refusals of a consensus for the thin-plate spline and the affine directions: two
// landmarks at one point, all landmarks in one plane (or on one line).
void requireSpread(const Configuration& consensus, bool checkCoincident);

// An orthonormal basis of the columns of Q = (1, x, y, z) (k x 4) and of their complement
// (k x (k - 4)), from the Householder QR of Q.
struct AffineBasis {
    Eigen::MatrixXd affine;      // k x 4
    Eigen::MatrixXd nonAffine;   // k x (k - 4)
};
AffineBasis affineBasis(const Configuration& consensus);

// The principal warps of a consensus with at least five landmarks that requireSpread accepts:
// energies (k, decreasing, the four affine ones 0 and last) and the unit eigenvectors as the
// columns of E.
struct Warps {
    Eigen::VectorXd energies;
    Eigen::MatrixXd E;
};
Warps warpsOf(const Configuration& consensus);

// The singular value decomposition A (n x p) = P diag(w) H^T of a residual matrix: w (p values,
// decreasing, |w| <= 1e-12 as exact 0), the scores P diag(w) = A H (n x p, the columns of zero
// values exactly 0), and H (p x p, orthogonal: its first min(n, p) columns the right singular
// vectors, the others completing them) applied to a matrix. The decomposition goes through the
// Householder QR of A (n >= p) or of A^T (n < p) and the SVD of its square triangular factor.
class Decomposition {
public:
    explicit Decomposition(const Eigen::MatrixXd& A);
    const std::vector<double>& values() const { return w_; }
    Eigen::MatrixXd& scores() { return scores_; }
    bool allZero() const;
    // M H, for M with p columns.
    Eigen::MatrixXd timesH(Eigen::MatrixXd M) const;

private:
    std::vector<double> w_;
    Eigen::MatrixXd scores_;
    Eigen::MatrixXd W_;  // the right singular vectors of the triangular factor (r x r)
    bool wide_ = false;
    Eigen::HouseholderQR<Eigen::MatrixXd> wideQr_;  // of A^T, when n < p
};

// Turns every axis m (column m of L and of the scores) so that the element of largest magnitude
// of column m of L is positive, the first of equal ones.
void signAxes(Eigen::MatrixXd& L, Eigen::MatrixXd& scores);

// The score dataset: the keys of the dataset at every level, File and Tipo empty, individual of
// row r gets the row r of scores.
T_MetaPhenoPop scoreDataset3d(const LandmarkDataset& dataset, const Eigen::MatrixXd& scores);

// Overflow unless every element is finite.
template <class Derived>
void requireFinite(const Eigen::DenseBase<Derived>& m) {
    if (!m.allFinite()) raise(err::Overflow);
}

// A progress task that says "done" (-1) when it goes out of scope.
class ProgressTask {
public:
    ProgressTask(std::string task, long total) : task_(std::move(task)), total_(total) {}
    ~ProgressTask();
    ProgressTask(const ProgressTask&) = delete;
    ProgressTask& operator=(const ProgressTask&) = delete;
    void step(long done) { ui().progress(task_, done, total_); }

private:
    std::string task_;
    long total_;
};

}  // namespace kervano::shape3d_detail
