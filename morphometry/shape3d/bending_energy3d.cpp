// The thin-plate spline of a three-dimensional configuration: its bending energy matrix and
// principal warps, and the checks that make them defined.
//
// With N an orthonormal basis of the vectors orthogonal to the columns of Q (the last k - 4
// columns of the Householder Q of Q), the upper-left block of L^-1 is N (N^T U N)^-1 N^T: the
// eigenvectors of the bending energy are N times those of -(N^T U N), their energies the
// reciprocals of its eigenvalues. Neither L nor a k x k eigenproblem is ever formed.
#include <cmath>
#include <string>

#include "shape3d.h"
#include "shape3d_internal.h"

namespace kervano {

namespace shape3d_detail {

namespace {

// Smaller than this share of the largest spread, a spread is rounding.
constexpr double kFlat = 1e-9;
// Nearer than this share of the consensus's size, two landmarks stand at one point.
constexpr double kCoincident = 1e-10;

// -(N^T U N), U(i, j) = the distance of landmarks i and j.
Eigen::MatrixXd negatedKernelOnComplement(const Configuration& c, const Eigen::HouseholderQR<Eigen::MatrixXd>& qr) {
    const Eigen::Index k = c.rows();
    Eigen::MatrixXd U(k, k);
    for (Eigen::Index j = 0; j < k; ++j) {
        U(j, j) = 0.0;
        for (Eigen::Index i = j + 1; i < k; ++i) U(i, j) = U(j, i) = -(c.row(i) - c.row(j)).norm();
    }
    const auto H = qr.householderQ();
    U.applyOnTheLeft(H.adjoint());
    U.applyOnTheRight(H);
    Eigen::MatrixXd M = U.bottomRightCorner(k - 4, k - 4);
    M = (0.5 * (M + M.transpose())).eval();
    requireFinite(M);
    return M;
}

Eigen::HouseholderQR<Eigen::MatrixXd> qrOfQ(const Configuration& c) {
    const Eigen::Index k = c.rows();
    Eigen::MatrixXd Q(k, 4);
    Q.col(0).setOnes();
    Q.rightCols(3) = c;
    return Eigen::HouseholderQR<Eigen::MatrixXd>(Q);
}

[[noreturn]] void notPositive() {
    refuse("The bending energy of the consensus is not positive: its landmarks are too close to one another or to "
           "one plane for the thin-plate spline.");
}

void requireFiveLandmarks(const Configuration& c) {
    if (c.rows() < 5) refuse("The thin-plate spline of three-dimensional landmarks needs at least five landmarks.");
}

}  // namespace

void requireSpread(const Configuration& consensus, bool checkCoincident) {
    const Configuration centred = consensus.rowwise() - consensus.colwise().mean();
    const Eigen::Vector3d spread = Eigen::JacobiSVD<Eigen::MatrixXd>(centred).singularValues();
    if (!(spread(0) > 0.0)) refuse("All landmarks of the consensus stand at one point.");
    if (!(spread(2) > kFlat * spread(0)))
        refuse("All landmarks of the consensus lie in one plane: the thin-plate spline and the affine directions of "
               "three dimensions need landmarks off it.");
    if (!checkCoincident) return;
    const double size = centred.norm();
    for (Eigen::Index i = 0; i < consensus.rows(); ++i)
        for (Eigen::Index j = i + 1; j < consensus.rows(); ++j)
            if (!((consensus.row(i) - consensus.row(j)).norm() > kCoincident * size))
                refuse("Landmarks " + std::to_string(i + 1) + " and " + std::to_string(j + 1) +
                       " coincide in the consensus: the thin-plate spline needs distinct landmarks.");
}

AffineBasis affineBasis(const Configuration& consensus) {
    const auto qr = qrOfQ(consensus);
    const Eigen::Index k = consensus.rows();
    Eigen::MatrixXd full = Eigen::MatrixXd::Identity(k, k);
    full.applyOnTheLeft(qr.householderQ());
    return {full.leftCols(4), full.rightCols(k - 4)};
}

Warps warpsOf(const Configuration& c) {
    const auto qr = qrOfQ(c);
    const Eigen::SelfAdjointEigenSolver<Eigen::MatrixXd> eigen(negatedKernelOnComplement(c, qr));
    if (eigen.info() != Eigen::Success) raise(err::Overflow);
    const Eigen::Index k = c.rows();
    // Increasing eigenvalues of -(N^T U N): decreasing energies.
    if (!(eigen.eigenvalues()(0) > 0.0)) notPositive();
    Warps out;
    out.energies = Eigen::VectorXd::Zero(k);
    for (Eigen::Index m = 0; m < k - 4; ++m) out.energies(m) = finite(1.0 / eigen.eigenvalues()(m));
    out.E.resize(k, k);
    out.E.leftCols(k - 4).setZero();
    out.E.bottomLeftCorner(k - 4, k - 4) = eigen.eigenvectors();
    out.E.rightCols(4) = Eigen::MatrixXd::Identity(k, 4);
    out.E.applyOnTheLeft(qr.householderQ());
    requireFinite(out.E);
    return out;
}

}  // namespace shape3d_detail

using namespace shape3d_detail;

Matrix bendingEnergyMatrix3d(const Matrix& configuration) {
    const Configuration c = configurationOf(configuration);
    requireFiveLandmarks(c);
    requireSpread(c, true);
    const auto qr = qrOfQ(c);
    const Eigen::LLT<Eigen::MatrixXd> llt(negatedKernelOnComplement(c, qr));
    if (llt.info() != Eigen::Success) notPositive();
    const Eigen::Index k = c.rows();
    Eigen::MatrixXd N = Eigen::MatrixXd::Identity(k, k);
    N.applyOnTheLeft(qr.householderQ());
    const Eigen::MatrixXd complement = N.rightCols(k - 4);
    Eigen::MatrixXd B = complement * llt.solve(complement.transpose());
    B = (0.5 * (B + B.transpose())).eval();
    requireFinite(B);
    return toMatrix(B);
}

PrincipalWarps3d principalWarps3d(const Matrix& configuration) {
    const Configuration c = configurationOf(configuration);
    requireFiveLandmarks(c);
    requireSpread(c, true);
    Warps w = warpsOf(c);
    PrincipalWarps3d out;
    out.energies.assign(w.energies.begin(), w.energies.end());
    out.warps = toMatrix(w.E);
    return out;
}

}  // namespace kervano
