#include "mixed_model.h"

#include <algorithm>
#include <cmath>

#include <Eigen/OrderingMethods>

namespace kervano::am {

MixedModel::MixedModel(const Eigen::SparseMatrix<double>& ainvLower, const std::vector<int>& recordAnimal,
                       const Eigen::MatrixXd& X)
    : q_(static_cast<int>(ainvLower.rows())), r_(static_cast<int>(X.cols())), X_(X) {
    // The animals' elimination order, from the pattern of A^-1 (the records add only diagonals).
    Eigen::AMDOrdering<int> amd;
    Eigen::PermutationMatrix<Eigen::Dynamic, Eigen::Dynamic, int> inverse;
    amd(ainvLower, inverse);
    position_.assign(static_cast<std::size_t>(q_), 0);
    for (int k = 0; k < q_; ++k) position_[inverse.indices()[k]] = k;
    recordAnimal_.resize(recordAnimal.size());
    for (std::size_t i = 0; i < recordAnimal.size(); ++i) recordAnimal_[i] = position_[recordAnimal[i]];

    const int n = q_ + r_;
    // Both parts carry every position of the pattern (zeros where the other has a value), so the
    // two are laid out alike.
    std::vector<Eigen::Triplet<double>> b, a;
    b.reserve(static_cast<std::size_t>(ainvLower.nonZeros()) + recordAnimal.size() * static_cast<std::size_t>(r_ + 1));
    a.reserve(b.capacity());
    const auto both = [&](int i, int j, double baseValue, double ainvValue) {
        if (i > j) std::swap(i, j);
        b.emplace_back(i, j, baseValue);
        a.emplace_back(i, j, ainvValue);
    };
    for (int col = 0; col < q_; ++col)
        for (Eigen::SparseMatrix<double>::InnerIterator it(ainvLower, col); it; ++it)
            both(position_[it.row()], position_[col], 0.0, it.value());
    // Z'Z and Z'X, summed over the records of each animal; X'X.
    for (std::size_t i = 0; i < recordAnimal_.size(); ++i) {
        const int e = recordAnimal_[i];
        both(e, e, 1.0, 0.0);
        for (int c = 0; c < r_; ++c) both(e, q_ + c, X_(static_cast<Eigen::Index>(i), c), 0.0);
    }
    const Eigen::MatrixXd xtx = X_.transpose() * X_;
    for (int c = 0; c < r_; ++c)
        for (int d = 0; d <= c; ++d) both(q_ + d, q_ + c, xtx(d, c), 0.0);
    base_.resize(n, n);
    base_.setFromTriplets(b.begin(), b.end());
    Eigen::SparseMatrix<double> ainv(n, n);
    ainv.setFromTriplets(a.begin(), a.end());
    base_.makeCompressed();
    ainv.makeCompressed();
    ainv_.assign(ainv.valuePtr(), ainv.valuePtr() + ainv.nonZeros());
}

bool MixedModel::Factor::compute(const MixedModel& m, double lambda) {
    if (!(lambda > 0.0)) return false;
    if (!analysed_) {
        c_ = m.base_;
        ldlt_.analyzePattern(c_);
        analysed_ = true;
    }
    const double* base = m.base_.valuePtr();
    double* value = c_.valuePtr();
    const double inv = 1.0 / lambda;
    for (std::size_t k = 0; k < m.ainv_.size(); ++k) value[k] = base[k] + m.ainv_[k] * inv;
    ldlt_.factorize(c_);
    if (ldlt_.info() != Eigen::Success) return false;
    const Eigen::VectorXd& d = ldlt_.vectorD();
    logDet_ = 0.0;
    for (Eigen::Index k = 0; k < d.size(); ++k) {
        if (!(d[k] > 0.0) || !std::isfinite(d[k])) return false;
        logDet_ += std::log(d[k]);
    }
    return true;
}

void MixedModel::Factor::solve(const MixedModel& m, const double* y, Eigen::VectorXd& a, Eigen::VectorXd& b,
                               Eigen::VectorXd& residual) const {
    const int n = m.records();
    Eigen::VectorXd rhs = Eigen::VectorXd::Zero(m.q_ + m.r_);
    const Eigen::Map<const Eigen::VectorXd> yv(y, n);
    for (int i = 0; i < n; ++i) rhs[m.recordAnimal_[i]] += y[i];
    rhs.tail(m.r_) = m.X_.transpose() * yv;
    const Eigen::VectorXd s = ldlt_.solve(rhs);
    a.resize(m.q_);
    for (int i = 0; i < m.q_; ++i) a[i] = s[m.position_[i]];
    b = s.tail(m.r_);
    residual = yv - m.X_ * b;
    for (int i = 0; i < n; ++i) residual[i] -= s[m.recordAnimal_[i]];
}

double MixedModel::Factor::traceAinvCaa(const MixedModel& m) const {
    // The Takahashi equations for C = L D L^T: Z = D^-1 L^-1 + (I - L^T) Z, solved from the last
    // column back on the pattern of L, where each column's rows are a clique whose later rows all
    // lie in the pattern of the columns before.
    const Eigen::SparseMatrix<double>& L = ldlt_.matrixL().nestedExpression();
    const Eigen::VectorXd& D = ldlt_.vectorD();
    const int n = static_cast<int>(L.cols());
    const int* Lp = L.outerIndexPtr();
    const int* Li = L.innerIndexPtr();
    const double* Lx = L.valuePtr();
    std::vector<double> zx(static_cast<std::size_t>(L.nonZeros())), zd(static_cast<std::size_t>(n)), z(static_cast<std::size_t>(n)),
        lval(static_cast<std::size_t>(n));
    std::vector<int> mark(static_cast<std::size_t>(n), -1);
    for (int j = n - 1; j >= 0; --j) {
        for (int p = Lp[j]; p < Lp[j + 1]; ++p) {
            mark[Li[p]] = j;
            lval[Li[p]] = Lx[p];
            z[Li[p]] = 0.0;
        }
        for (int p = Lp[j]; p < Lp[j + 1]; ++p) {
            const int k = Li[p];
            const double lkj = Lx[p];
            double zk = zd[k] * lkj;
            for (int pp = Lp[k]; pp < Lp[k + 1]; ++pp) {
                const int i = Li[pp];
                if (mark[i] != j) continue;
                z[i] += zx[pp] * lkj;
                zk += zx[pp] * lval[i];
            }
            z[k] += zk;
        }
        double diag = 1.0 / D[j];
        for (int p = Lp[j]; p < Lp[j + 1]; ++p) {
            zx[p] = -z[Li[p]];
            diag -= Lx[p] * zx[p];
        }
        zd[j] = diag;
    }
    // Sum A^-1_ij Z_ij over the animals' block of the pattern of C (upper triangle, so each
    // off-diagonal pair counts twice).
    double trace = 0.0;
    const int* cp = m.base_.outerIndexPtr();
    const int* ci = m.base_.innerIndexPtr();
    for (int col = 0; col < m.q_; ++col)
        for (int k = cp[col]; k < cp[col + 1]; ++k) {
            const double w = m.ainv_[k];
            if (w == 0.0) continue;
            const int row = ci[k];
            if (row == col) {
                trace += w * zd[col];
                continue;
            }
            // Z at (col, row), col > row: column row of L, found by bisection.
            const int* first = Li + Lp[row];
            const int* last = Li + Lp[row + 1];
            const int* at = std::lower_bound(first, last, col);
            trace += 2.0 * w * zx[static_cast<std::size_t>(at - Li)];
        }
    return trace;
}

long MixedModel::Factor::factorNonZeros() const { return static_cast<long>(ldlt_.matrixL().nestedExpression().nonZeros()); }

}  // namespace kervano::am
