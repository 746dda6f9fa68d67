// The singular value decomposition of a residual matrix and the sign of its axes.
//
// A tall A (n >= p) is A = Q_A R with R p x p; R = U S W^T gives A = (Q_A U) S W^T, H = W. A wide A
// has A^T = Q_T [R; 0]; R^T = U S W^T gives A = U [S 0] (Q_T diag(W, I))^T, H = Q_T diag(W, I),
// whose last p - n columns are the directions A does not reach. H is never formed for a wide A:
// M H is M Q_T (the reflectors applied in blocks) with its first n columns turned by W.
#include <cmath>

#include "shape3d_internal.h"

namespace kervano::shape3d_detail {

namespace {

constexpr double kZeroValue = 1e-12;

}  // namespace

Decomposition::Decomposition(const Eigen::MatrixXd& A) {
    const Eigen::Index n = A.rows(), p = A.cols();
    requireFinite(A);
    wide_ = n < p;
    Eigen::MatrixXd R;
    if (wide_) {
        wideQr_.compute(A.transpose());
        R = wideQr_.matrixQR().topRows(n).triangularView<Eigen::Upper>().transpose();
    } else {
        const Eigen::HouseholderQR<Eigen::MatrixXd> qr(A);
        R = qr.matrixQR().topRows(p).triangularView<Eigen::Upper>();
    }
    const Eigen::BDCSVD<Eigen::MatrixXd> svd(R, Eigen::ComputeFullU | Eigen::ComputeFullV);
    if (svd.info() != Eigen::Success) raise(err::Overflow);
    W_ = svd.matrixV();
    const Eigen::Index r = W_.cols();
    w_.assign(static_cast<std::size_t>(p), 0.0);
    for (Eigen::Index m = 0; m < r; ++m) {
        const double v = svd.singularValues()(m);
        w_[static_cast<std::size_t>(m)] = std::fabs(v) > kZeroValue ? v : 0.0;
    }
    scores_ = Eigen::MatrixXd::Zero(n, p);
    scores_.leftCols(r) = wide_ ? Eigen::MatrixXd(R * W_) : Eigen::MatrixXd(A * W_);
    for (Eigen::Index m = 0; m < r; ++m)
        if (w_[static_cast<std::size_t>(m)] == 0.0) scores_.col(m).setZero();
    requireFinite(scores_);
    requireFinite(W_);
}

bool Decomposition::allZero() const {
    for (double v : w_)
        if (v != 0.0) return false;
    return true;
}

Eigen::MatrixXd Decomposition::timesH(Eigen::MatrixXd M) const {
    if (!wide_) return M * W_;
    // M Q_T = (Q_T^T M^T)^T, the form in which the reflectors go in blocks.
    Eigen::MatrixXd T = M.transpose();
    M.resize(0, 0);
    T.applyOnTheLeft(wideQr_.householderQ().transpose());
    Eigen::MatrixXd out = T.transpose();
    T.resize(0, 0);
    const Eigen::Index r = W_.cols();
    out.leftCols(r) = (out.leftCols(r) * W_).eval();
    requireFinite(out);
    return out;
}

void signAxes(Eigen::MatrixXd& L, Eigen::MatrixXd& scores) {
    for (Eigen::Index m = 0; m < L.cols(); ++m) {
        Eigen::Index largest = 0;
        for (Eigen::Index i = 1; i < L.rows(); ++i)
            if (std::fabs(L(i, m)) > std::fabs(L(largest, m))) largest = i;
        if (L(largest, m) < 0.0) {
            L.col(m) = -L.col(m);
            scores.col(m) = -scores.col(m);
        }
    }
}

}  // namespace kervano::shape3d_detail
